#pragma once
// The pictures' cache on disk: one file a reference, named from the reference's hash, holding the picture's
// bytes as downloaded (checked before they were kept). Files are written to a temporary name and renamed,
// so a file is whole or absent; a damaged one (the checks fail when it is read) is removed by the reader.
//
// A file older than `maxAge` is stale: the picture is fetched again, and the stale file serves only when
// that fails. Main thread only; every failure is logged and leaves the cache usable.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace wb::online {

class AvatarCache {
public:
    // `folder` empty: no cache (nothing is read or written).
    explicit AvatarCache(std::filesystem::path folder, std::size_t maxBytes = 1u << 20,
                         std::chrono::hours maxAge = std::chrono::hours(24 * 7));

    bool enabled() const { return !folder_.empty(); }
    std::filesystem::path fileOf(const std::string& reference) const;

    struct Entry {
        std::string bytes;
        bool stale = false;
    };
    // The kept bytes of a reference; nothing when there is no file, it is over the byte limit or unreadable.
    std::optional<Entry> read(const std::string& reference) const;
    bool write(const std::string& reference, const std::string& bytes) const;
    void remove(const std::string& reference) const;

private:
    std::filesystem::path folder_;
    std::size_t maxBytes_;
    std::chrono::hours maxAge_;
};

// The player's cache folder of the game: $XDG_CACHE_HOME/wumbleton, else ~/.cache/wumbleton; empty when
// neither is known.
std::filesystem::path defaultCacheFolder();

}  // namespace wb::online
