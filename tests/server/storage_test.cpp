// The picture storage: the nine default avatars by metadata and by download, in the configured bucket only;
// every other object is a 404 with the storage service's error body. (No table is touched: one store is
// enough.)
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "engine/image.h"
#include "server/default_avatars.h"
#include "server/server.h"
#include "support/temp_dir.h"

namespace {

// Starts a server on a temporary database and fetches avatars over HTTP, as a client would. For
// each number it reads the metadata and then the bytes, and checks one against the other and
// against the image constants. Paths that must not resolve follow, and last the avatar function is
// called directly with numbers just outside its range.
TEST(PictureStorage, ServesTheDefaultAvatarsAndNothingElse) {
    wbtest::TempDir dir("wb_storage_");
    wbserver::ServerConfig config;
    config.database = (dir.path() / "cloud.db").string();
    config.storageBucket = "test-bucket";
    std::string error;
    auto server = wbserver::Server::start(config, &error);
    ASSERT_TRUE(server) << error;
    httplib::Client http("127.0.0.1", server->port());

    std::string first;
    for (int n = 1; n <= wbserver::kDefaultAvatarCount; ++n) {
        SCOPED_TRACE(n);
        // The slash in the object name is sent as %2F so that the whole name stays one path
        // segment.
        const std::string object = "avatars%2Favatar_" + std::to_string(n) + ".png";
        auto meta = http.Get("/v0/b/test-bucket/o/" + object);
        ASSERT_TRUE(meta);
        ASSERT_EQ(meta->status, 200);
        auto body = nlohmann::json::parse(meta->body);
        EXPECT_EQ(body["name"], "avatars/avatar_" + std::to_string(n) + ".png");
        EXPECT_EQ(body["bucket"], "test-bucket");
        EXPECT_EQ(body["contentType"], "image/png");
        // alt=media asks for the bytes; without it the same path gives the metadata.
        auto media = http.Get("/v0/b/test-bucket/o/" + object + "?alt=media");
        ASSERT_TRUE(media);
        ASSERT_EQ(media->status, 200);
        EXPECT_EQ(media->get_header_value("Content-Type"), "image/png");
        // The metadata carries the size as decimal text, not as a number.
        EXPECT_EQ(body["size"], std::to_string(media->body.size()));
        auto header = wb::readImageHeader(media->body);
        ASSERT_TRUE(header.ok()) << header.error();
        EXPECT_EQ(header->width, wbserver::kDefaultAvatarPixels);
        EXPECT_EQ(header->height, wbserver::kDefaultAvatarPixels);
        // Each one decodes, and no two faces are the same.
        EXPECT_TRUE(wb::registerImage("storage_test_avatar_" + std::to_string(n), media->body).ok());
        if (n == 1) {
            first = media->body;
        } else {
            EXPECT_NE(media->body, first);
        }
    }
    // Numbers on either side of the range, another bucket, an unknown object, a climb towards the
    // database file, and a doubly escaped slash: %252F decodes once to %2F, and a second decoding
    // would wrongly find avatar_1.
    for (const char* path :
         {"/v0/b/test-bucket/o/avatars%2Favatar_0.png", "/v0/b/test-bucket/o/avatars%2Favatar_10.png",
          "/v0/b/wumbleton-avatars/o/avatars%2Favatar_1.png", "/v0/b/test-bucket/o/secret.txt",
          "/v0/b/test-bucket/o/avatars%2F..%2F..%2Fcloud.db",
          "/v0/b/test-bucket/o/avatars%252Favatar_1.png"}) {
        SCOPED_TRACE(path);
        auto missing = http.Get(path);
        ASSERT_TRUE(missing);
        EXPECT_EQ(missing->status, 404);
        // With exceptions off, a body that is not JSON becomes a discarded value, and the next
        // check reports it.
        auto body = nlohmann::json::parse(missing->body, nullptr, false);
        ASSERT_TRUE(body.is_object());
        EXPECT_EQ(body["error"]["code"], 404);
    }
    EXPECT_TRUE(wbserver::defaultAvatarPng(0).empty());
    EXPECT_TRUE(wbserver::defaultAvatarPng(10).empty());
    server->stop();
}

TEST(PictureStorage, ADrawnAvatarIsKeptInItsFolderAndADamagedCopyIsDrawnAgain) {
    wbtest::TempDir dir("wb_pictures_");
    const std::string folder = (dir.path() / "pictures").string();
    const std::string drawn = wbserver::defaultAvatarPng(1);
    auto file = [&] { return dir.path() / "pictures" / "avatar_1.png"; };
    auto write = [&](const std::string& bytes) { std::ofstream(file(), std::ios::binary | std::ios::trunc) << bytes; };
    auto read = [&] {
        std::ifstream in(file(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    struct Case {
        const char* what;
        std::function<void()> before;
        std::string expected;  // what is served, and what the folder holds afterwards
    };
    const std::string another = wbserver::defaultAvatarPng(2);  // a good 128 x 128 PNG, told apart from avatar 1
    const Case cases[] = {
        {"nothing kept yet: drawn and kept", [] {}, drawn},
        {"a good copy is read, not drawn", [&] { write(another); }, another},
        {"a cut copy is drawn again", [&] { write(another.substr(0, another.size() / 2)); }, drawn},
        {"a picture of another size is drawn again", [&] { write(wbserver::defaultAvatarPng(1, 64)); }, drawn},
        {"an empty file is drawn again", [&] { write(""); }, drawn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        EXPECT_EQ(wbserver::keptDefaultAvatar(1, folder), c.expected);
        EXPECT_EQ(read(), c.expected);
    }
    EXPECT_EQ(wbserver::keptDefaultAvatar(1, ""), drawn);  // no folder: drawn every time
}

}  // namespace
