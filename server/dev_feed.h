// The development identity provider's feed: the Graph subset's POST /me/feed, where the game shares a
// score. A post needs a good Facebook-style access token of a development account; its fields are checked
// (kinds, lengths, addresses), each account may post only so often, and the posts are kept so that the
// server command `posts` can list them.
//
//   POST /graph[/vNN.N]/me/feed   message, link, name, caption, description, picture, ref
//                                 as a JSON object or form fields; the token as access_token or
//                                 "Authorization: Bearer"
//                                 -> {"id": "<user id>_<post number>"} or the Graph error envelope
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "server/database.h"
#include "server/server.h"

namespace wbserver::http {
class Router;
struct Request;
struct Response;
}  // namespace wbserver::http

namespace wbserver {

class DevIdentity;

class DevFeed {
public:
    DevFeed(Database& db, const ServerConfig& config, DevIdentity& identities)
        : db_(db), config_(config), identities_(identities) {}

    void installRoutes(http::Router& http);

    // Limits of one post (characters of UTF-8 text).
    static constexpr size_t kMaxMessage = 2000;
    static constexpr size_t kMaxShortText = 255;  // name and caption
    static constexpr size_t kMaxDescription = 1000;
    static constexpr size_t kMaxAddress = 1024;  // link and picture
    static constexpr int64_t kLimitWindowMs = 3600 * 1000;

private:
    Database& db_;
    const ServerConfig& config_;
    DevIdentity& identities_;
};

// Every kept post, oldest first.
std::vector<DevPost> devPosts(Database& db);

}  // namespace wbserver
