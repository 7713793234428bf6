// Avatar references: which kind each names, where its picture is asked for, how redirects are followed and
// which default avatar a player gets.
#include "game/online/avatar_references.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace wb::online;

// A reference that fails any rule becomes kind none rather than an error. The scheme may be in
// capitals, but a user name before the host, an empty host, a port above 65535 such as 99999, or a
// line break inside the address each refuse the whole reference.
TEST(AvatarReferences, EachFormNamesItsKind) {
    struct Case {
        std::string reference;
        AvatarKind kind;
        // Compared only for Facebook and storage references; for the other kinds the empty text is
        // just a filler.
        std::string idOrObject;
    };
    const std::vector<Case> cases = {
        {"fb://1234567890", AvatarKind::facebook, "1234567890"},
        {"gs://wumbleton-avatars/avatars/avatar_3.png", AvatarKind::storage, "avatars/avatar_3.png"},
        {"https://pictures.example/a/b.jpg?size=128", AvatarKind::address, ""},
        {"HTTP://127.0.0.1:8080/p.png", AvatarKind::address, ""},
        {"", AvatarKind::none, ""},
        {"fb://", AvatarKind::none, ""},
        {"fb://12ab", AvatarKind::none, ""},  // ids are digits: nothing else reaches a path
        {"fb://1/../../Client", AvatarKind::none, ""},
        {"gs://bucket", AvatarKind::none, ""},           // no object
        {"gs://bu/cket/x y.png", AvatarKind::none, ""},  // spaces
        {"file:///etc/passwd", AvatarKind::none, ""},    // never a local file
        {"ftp://host/p.png", AvatarKind::none, ""},
        {"https://user@host/p.png", AvatarKind::none, ""},
        {"https:///p.png", AvatarKind::none, ""},
        {"https://host:99999/p.png", AvatarKind::none, ""},
        {"https://host/p\n.png", AvatarKind::none, ""},
        {"just words", AvatarKind::none, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        AvatarReference r = parseAvatarReference(c.reference);
        EXPECT_EQ(r.kind, c.kind);
        if (c.kind == AvatarKind::facebook) {
            EXPECT_EQ(r.id, c.idOrObject);
        }
        if (c.kind == AvatarKind::storage) {
            // The bucket can be fixed here because the table has a single valid storage reference.
            EXPECT_EQ(r.bucket, "wumbleton-avatars");
            EXPECT_EQ(r.object, c.idOrObject);
        }
    }
}

TEST(AvatarReferences, RequestsGoToTheirPaths) {
    // A ten-digit Facebook id asks the Graph picture of exactly those digits.
    EXPECT_EQ(facebookPicturePath("1234567890"),
              "/graph/1234567890/picture?g&width=128&height=128&redirect=false&type=normal");
    EXPECT_EQ(storageMetadataPath("wumbleton-avatars", "avatars/avatar_3.png"),
              "/v0/b/wumbleton-avatars/o/avatars%2Favatar_3.png");
    // The object name has to stay one path segment, so its slash becomes %2F. A bare question mark
    // would start the query early and cut the name short, hence %3F.
    EXPECT_EQ(storageMediaPath("b", "a b/c?.png"), "/v0/b/b/o/a%20b%2Fc%3F.png?alt=media");
    // The host is lowered and the port kept in the origin, the query stays with the path, and the
    // fragment "#top" is dropped because it is not part of a request.
    auto a = splitWebAddress("https://Pictures.Example:8443/a/b.jpg?size=128#top");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->origin, "https://pictures.example:8443");
    EXPECT_EQ(a->path, "/a/b.jpg?size=128");
    // With no path before the query, a "/" is put in. The brackets stay, as they mark an IPv6
    // host.
    auto bare = splitWebAddress("http://[::1]?x=1");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->origin, "http://[::1]");
    EXPECT_EQ(bare->path, "/?x=1");
}

// A relative location replaces what follows the last slash of the current path, without its query:
// from "/pics/1/p.png?x=1", "other.png" gives "/pics/1/other.png". A location starting with "//"
// keeps only the scheme. Schemes other than http and https are not followed but read as relative
// text, so they stay on the same host.
TEST(AvatarReferences, RedirectsAreMadeAbsolute) {
    const WebAddress from{"https://a.example", "/pics/1/p.png?x=1"};
    struct Case {
        const char* location;
        const char* origin;  // nullptr: refused
        const char* path;
    };
    const Case cases[] = {
        {"https://b.example/q.png", "https://b.example", "/q.png"},
        {"//c.example/r.png", "https://c.example", "/r.png"},
        {"/root.png", "https://a.example", "/root.png"},
        {"other.png", "https://a.example", "/pics/1/other.png"},
        {"file:///etc/passwd", "https://a.example",
         "/pics/1/file:///etc/passwd"},  // only a path on the same host
        {"", nullptr, nullptr},
        {"https://bad host/x.png", nullptr, nullptr},
        {"ftp://b.example/x.png", "https://a.example", "/pics/1/ftp://b.example/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        auto to = redirectTarget(from, c.location);
        // A refused redirect has no address to look into, so the round ends here.
        if (!c.origin) {
            EXPECT_FALSE(to);
            continue;
        }
        ASSERT_TRUE(to);
        EXPECT_EQ(to->origin, c.origin);
        EXPECT_EQ(to->path, c.path);
    }
}

TEST(AvatarReferences, DefaultAvatarsAreStablePerPlayer) {
    // A default-avatar reference shows its own number; anything else a number picked from the player's id.
    EXPECT_EQ(defaultAvatarArt("gs://any/avatars/avatar_7.png", "P1"), "avatar_7");
    // Number 0 lies outside the faces 1 to 9, so the reference is treated like an empty one and
    // the player's id decides.
    EXPECT_EQ(defaultAvatarArt("gs://any/avatars/avatar_0.png", "P1"), defaultAvatarArt("", "P1"));
    // Two unrelated references give the same face for one player, so their text has no part in the
    // pick.
    EXPECT_EQ(defaultAvatarArt("fb://55", "P1"), defaultAvatarArt("https://x/y.png", "P1"));
    std::set<std::string> faces;
    for (int i = 0; i < 200; ++i) {
        const std::string art = defaultAvatarArt("", "player" + std::to_string(i));
        ASSERT_EQ(art.rfind("avatar_", 0), 0u);
        // "avatar_" is seven characters long, so "avatar_3" leaves "3". The prefix check above
        // must be fatal, since stoi throws on text that is not a number.
        const int n = std::stoi(art.substr(7));
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 9);
        faces.insert(art);
    }
    EXPECT_EQ(faces.size(), 9u) << "players spread over all nine faces";
    std::set<std::string> drawn;
    // These draws are random, unlike the picks by id above. With nine equally likely faces, the
    // chance that 500 draws miss one is about 9 * (8/9)^500, far below one in a billion billion,
    // so the test does not fail by bad luck.
    for (int i = 0; i < 500; ++i) drawn.insert(randomDefaultAvatarReference("b"));
    EXPECT_EQ(drawn.size(), 9u);
    EXPECT_TRUE(drawn.count("gs://b/avatars/avatar_1.png") && drawn.count("gs://b/avatars/avatar_9.png"));
}

TEST(AvatarReferences, OnlyPictureContentTypesCount) {
    // Letter case, surrounding spaces and parameters after the semicolon do not count.
    for (const char* yes :
         {"image/png", "image/jpeg", "IMAGE/PNG", "image/jpeg; charset=binary", " image/jpg "})
        EXPECT_TRUE(isPictureContentType(yes)) << yes;
    // The type must match as a whole, so "image/pngx" fails although it begins like PNG, and being
    // some kind of image is not enough: SVG and GIF are refused.
    for (const char* no :
         {"", "text/html", "image/svg+xml", "application/octet-stream", "image/pngx", "image/gif"})
        EXPECT_FALSE(isPictureContentType(no)) << no;
}

}  // namespace
