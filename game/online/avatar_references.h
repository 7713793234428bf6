#pragma once
// Avatar references: what a player's avatar address (the backend profile's AvatarUrl) names, and where the
// picture is fetched from.
//
//   "fb://<id>"              a social account's picture: the Graph picture request of <id> (digits) on the
//                            game's server, whose answer gives the picture's address
//   "gs://<bucket>/<object>" a picture in the picture storage (the default avatars are
//                            "gs://<bucket>/avatars/avatar_<1..9>.png"): its metadata request on the game's
//                            server, then the object itself
//   "http://..." "https://..." a picture's address, fetched as it is
//   anything else            no picture: the default avatar
//
// The default avatar shown for a player without a picture, or whose picture cannot be had, is the art
// "avatar_<n>": the number of a default-avatar reference, else one picked from the player's id, so that a
// player keeps the same face from run to run. Pure functions; no request is made here.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wb::online {

inline constexpr int kDefaultAvatarCount = 9;
inline constexpr const char* kDefaultStorageBucket = "wumbleton-avatars";

enum class AvatarKind { none, facebook, storage, address };

struct AvatarReference {
    AvatarKind kind = AvatarKind::none;
    std::string id;      // facebook: the account id
    std::string bucket;  // storage
    std::string object;  // storage: "avatars/avatar_3.png"
};

AvatarReference parseAvatarReference(std::string_view reference);

// An absolute http(s) address cut into its origin ("https://host[:port]") and its path with the query
// ("/a/b.png?x=1", "/" when there is none). Nothing for other schemes, a missing or odd host, spaces or
// control characters.
struct WebAddress {
    std::string origin;
    std::string path;
};
std::optional<WebAddress> splitWebAddress(std::string_view address);

// The Location of a redirect answered by `from`, made absolute ("/x", "//host/x" and "https://..." forms;
// other relative forms are taken from the directory of `from`'s path).
std::optional<WebAddress> redirectTarget(const WebAddress& from, std::string_view location);

// The Graph picture request of an account id, on the game's server.
std::string facebookPicturePath(const std::string& id);
// The storage service's metadata request of an object and the download of the object itself.
std::string storageMetadataPath(const std::string& bucket, const std::string& object);
std::string storageMediaPath(const std::string& bucket, const std::string& object);

// "gs://<bucket>/avatars/avatar_<number>.png".
std::string defaultAvatarReference(const std::string& bucket, int number);
// A default avatar reference with a number drawn uniformly from 1 to 9.
std::string randomDefaultAvatarReference(const std::string& bucket);

// The art of the default avatar for a player: see above.
std::string defaultAvatarArt(std::string_view reference, std::string_view userID);

// 64-bit FNV-1a: the cache file's name of a reference, the art name of a picture's bytes.
uint64_t fnv1a64(std::string_view bytes);
std::string hex64(uint64_t v);

// A content type naming a PNG or a JPEG picture ("image/png", "image/jpeg; charset=..." and the like).
bool isPictureContentType(std::string_view contentType);

}  // namespace wb::online
