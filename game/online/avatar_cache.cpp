/*
 * Keeps picture bytes on disk, one file for a reference. read, write and remove all get their path
 * from fileOf, so a reference leads each of them to the same file, and they do nothing when the
 * folder is empty. There is no index in memory: the files themselves decide what is cached and how
 * old it is.
 */
#include "game/online/avatar_cache.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "engine/log.h"
#include "game/online/avatar_references.h"

namespace wb::online {

namespace fs = std::filesystem;

AvatarCache::AvatarCache(fs::path folder, std::size_t maxBytes, std::chrono::hours maxAge)
    : folder_(std::move(folder)), maxBytes_(maxBytes), maxAge_(maxAge) {}

fs::path AvatarCache::fileOf(const std::string& reference) const {
    // The hash gives 16 hex digits whatever the reference holds, so slashes or great length in it
    // do not shape the path.
    return folder_ / (hex64(fnv1a64(reference)) + ".picture");
}

std::optional<AvatarCache::Entry> AvatarCache::read(const std::string& reference) const {
    if (!enabled()) return std::nullopt;
    const fs::path file = fileOf(reference);
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    // The size is tested before the buffer is made, so an oversized file is never loaded into
    // memory.
    if (size > maxBytes_) {
        logWarning(str("avatars: ", file.string(), " is larger than a picture may be; fetching it again"));
        remove(reference);
        return std::nullopt;
    }
    const auto written = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    Entry e;
    e.bytes.resize(static_cast<std::size_t>(size));
    if (!in.read(e.bytes.data(), static_cast<std::streamsize>(size))) {
        logWarning(str("avatars: cannot read ", file.string()));
        return std::nullopt;
    }
    // Age counts from the last write. With the default of 168 hours, a file written 169 hours ago
    // is marked stale, yet its bytes are still returned.
    e.stale = fs::file_time_type::clock::now() - written > maxAge_;
    return e;
}

bool AvatarCache::write(const std::string& reference, const std::string& bytes) const {
    if (!enabled()) return false;
    static std::atomic<unsigned> serial{0};
    const fs::path file = fileOf(reference);
    fs::path temp = file;
    // The process id keeps two running games apart, and the counter keeps two writes of one
    // process apart.
    temp += str(".tmp-", ::getpid(), "-", serial++);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        // The flush before this test brings out late errors such as a full disk, so a cut-off file
        // is not renamed into place.
        if (!out) {
            out.close();
            fs::remove(temp, ec);
            logWarning(str("avatars: cannot write a picture into ", folder_.string()));
            return false;
        }
    }
    // The temporary file lies in the same folder as its target, so the rename stays on one file
    // system and replaces an older picture in one step.
    fs::rename(temp, file, ec);
    if (ec) {
        fs::remove(temp, ec);
        logWarning(str("avatars: cannot keep a picture in ", folder_.string()));
        return false;
    }
    return true;
}

void AvatarCache::remove(const std::string& reference) const {
    if (!enabled()) return;
    std::error_code ec;
    fs::remove(fileOf(reference), ec);
}

fs::path defaultCacheFolder() {
    // Only an absolute path is taken; a relative one would make the cache depend on the working
    // directory.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/')
        return fs::path(xdg) / "wumbleton";
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return fs::path(home) / ".cache" / "wumbleton";
    return {};
}

}  // namespace wb::online
