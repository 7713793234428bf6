#include "game/online/avatar_references.h"

#include <algorithm>
#include <cctype>
#include <random>

namespace wb::online {

namespace {

constexpr std::size_t kMaxAddress = 2048;

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, which a plain char above 0x7f can
    // be, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Only `s` is lowered, so the prefix must be given in lower case.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && lower(s.substr(0, prefix.size())) == prefix;
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Printable ASCII without spaces: what an address may hold unencoded.
bool plainAddressText(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

bool bucketName(std::string_view s) {
    return !s.empty() && s.size() <= 222 && std::all_of(s.begin(), s.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}

bool hostName(std::string_view h) {
    if (h.empty() || h.size() > 253) return false;
    if (h.front() == '[') {  // an IPv6 literal
        return h.size() > 2 && h.back() == ']' && std::all_of(h.begin() + 1, h.end() - 1, [](char c) {
                   return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
               });
    }
    return std::all_of(
               h.begin(), h.end(),
               [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }) &&
           h.front() != '.' && h.front() != '-';
}

std::string percentEncode(std::string_view s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            // The high and low four bits each become a hex digit: '/' is 0x2f, giving "%2F". An
            // object "avatars/avatar_3.png" becomes "avatars%2Favatar_3.png" and so stays a single
            // path segment.
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

// "avatars/avatar_<n>.png" with n from 1 to 9: n, else 0.
int defaultAvatarNumber(std::string_view object) {
    constexpr std::string_view prefix = "avatars/avatar_", suffix = ".png";
    // The length leaves room for exactly one character between prefix and suffix: 15 + 1 + 4 = 20.
    // "avatars/avatar_10.png" has 21 and gives 0.
    if (object.size() != prefix.size() + 1 + suffix.size() || !object.starts_with(prefix) ||
        !object.ends_with(suffix)) {
        return 0;
    }
    const char d = object[prefix.size()];
    return d >= '1' && d < '1' + kDefaultAvatarCount ? d - '0' : 0;
}

}  // namespace

AvatarReference parseAvatarReference(std::string_view reference) {
    AvatarReference r;
    if (reference.size() > kMaxAddress) return r;
    if (reference.starts_with("fb://")) {
        std::string_view id = reference.substr(5);
        // `r` changes only when the id passes; otherwise it goes back with its default kind, none.
        if (allDigits(id) && id.size() <= 32) r = {AvatarKind::facebook, std::string(id), {}, {}};
        return r;
    }
    if (reference.starts_with("gs://")) {
        std::string_view rest = reference.substr(5);
        const std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return r;
        std::string_view bucket = rest.substr(0, slash), object = rest.substr(slash + 1);
        if (bucketName(bucket) && !object.empty() && object.size() <= 256 && plainAddressText(object))
            r = {AvatarKind::storage, {}, std::string(bucket), std::string(object)};
        return r;
    }
    if (splitWebAddress(reference)) r.kind = AvatarKind::address;
    return r;
}

std::optional<WebAddress> splitWebAddress(std::string_view address) {
    // Refusing spaces, line breaks and other control characters before any cutting keeps them out
    // of both the origin and the path.
    if (address.size() > kMaxAddress || !plainAddressText(address)) return std::nullopt;
    std::size_t schemeEnd = 0;
    std::string scheme;
    if (startsWithNoCase(address, "http://")) {
        schemeEnd = 7;
        scheme = "http://";
    } else if (startsWithNoCase(address, "https://")) {
        schemeEnd = 8;
        scheme = "https://";
    } else {
        return std::nullopt;
    }
    std::string_view rest = address.substr(schemeEnd);
    // An address that ends with its host gives npos here. The minimum turns that into the full
    // length, which the later substr(hostEnd) needs, as it throws for a start past the end.
    const std::size_t hostEnd = std::min(rest.find_first_of("/?#"), rest.size());
    std::string_view authority = rest.substr(0, hostEnd);
    if (authority.find('@') != std::string_view::npos) return std::nullopt;  // no user names in addresses
    std::string_view host = authority, port;
    const std::size_t colon = authority.rfind(':');
    // A colon with a "]" after it lies inside an IPv6 literal and starts no port: "[::1]" has
    // none, while "[::1]:80" has port 80.
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        // Five digits at most keep stoi within int, so "99999" converts and is then refused by the
        // range test.
        if (!allDigits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
            std::stoi(std::string(port)) > 65535) {
            return std::nullopt;
        }
    }
    if (!hostName(host)) return std::nullopt;
    std::string path(rest.substr(hostEnd));
    // A fragment is meant for the client and is not part of an HTTP request, so it is cut off.
    if (const std::size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
    if (path.empty() || path.front() != '/') path.insert(0, "/");
    // Scheme and host ignore case, so the origin is lowered to one form; the path can be
    // case-sensitive and stays as given.
    return WebAddress{scheme + lower(authority), path};
}

std::optional<WebAddress> redirectTarget(const WebAddress& from, std::string_view location) {
    if (location.empty() || location.size() > kMaxAddress) return std::nullopt;
    if (startsWithNoCase(location, "http://") || startsWithNoCase(location, "https://"))
        return splitWebAddress(location);
    const std::string scheme = from.origin.substr(0, from.origin.find("://") + 3);
    // This form must be tested before the single slash, which it also begins with. It takes over
    // only the scheme of `from`.
    if (location.starts_with("//")) return splitWebAddress(scheme + std::string(location.substr(2)));
    if (location.front() == '/') return splitWebAddress(from.origin + std::string(location));
    // The query goes first, since it may hold slashes of its own. From "/a/b.png?x=/y", the
    // location "c.png" then gives "/a/" and finally "/a/c.png".
    std::string dir = from.path.substr(0, from.path.find('?'));
    dir.resize(dir.rfind('/') + 1);
    return splitWebAddress(from.origin + dir + std::string(location));
}

std::string facebookPicturePath(const std::string& id) {
    return "/graph/" + id + "/picture?g&width=128&height=128&redirect=false&type=normal";
}

std::string storageMetadataPath(const std::string& bucket, const std::string& object) {
    return "/v0/b/" + percentEncode(bucket) + "/o/" + percentEncode(object);
}

std::string storageMediaPath(const std::string& bucket, const std::string& object) {
    return storageMetadataPath(bucket, object) + "?alt=media";
}

std::string defaultAvatarReference(const std::string& bucket, int number) {
    return "gs://" + bucket + "/avatars/avatar_" + std::to_string(number) + ".png";
}

std::string randomDefaultAvatarReference(const std::string& bucket) {
    // Its own generator: a sign-in never moves the game's seeded random stream.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<int> pick(1, kDefaultAvatarCount);
    return defaultAvatarReference(bucket, pick(generator));
}

std::string defaultAvatarArt(std::string_view reference, std::string_view userID) {
    const AvatarReference r = parseAvatarReference(reference);
    int number = r.kind == AvatarKind::storage ? defaultAvatarNumber(r.object) : 0;
    // Without a number in the reference, the hash picks one: the remainder by 9 is 0 to 8, and
    // adding 1 gives 1 to 9. The user id comes first, so a player's face does not change with a
    // reference that names no default; the reference serves only when the id is empty.
    if (number == 0) {
        const std::string_view key = userID.empty() ? reference : userID;
        number = 1 + static_cast<int>(fnv1a64(key) % kDefaultAvatarCount);
    }
    return "avatar_" + std::to_string(number);
}

// The multiplication is meant to wrap modulo 2^64. The result names cache files and picks default
// faces, so a change here would lose track of kept pictures and give players other faces.
uint64_t fnv1a64(std::string_view bytes) {
    uint64_t h = 14695981039346656037ull;
    for (char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

std::string hex64(uint64_t v) {
    static const char* digits = "0123456789abcdef";
    std::string out(16, '0');
    // Filled from the last digit backwards, so small values keep their leading zeros: 255 gives
    // fourteen zeros and then "ff".
    for (int i = 15; i >= 0; --i, v >>= 4) out[static_cast<std::size_t>(i)] = digits[v & 15];
    return out;
}

bool isPictureContentType(std::string_view contentType) {
    // Parameters and case do not matter: "Image/PNG ; q=1" is cut to "Image/PNG ", lowered and
    // trimmed to "image/png".
    std::string t = lower(contentType.substr(0, contentType.find(';')));
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(t.begin());
    return t == "image/png" || t == "image/jpeg" || t == "image/jpg";
}

}  // namespace wb::online
