// The default avatars: nine round creature faces the server keeps in its picture storage, for players who
// have no picture of their own. The game ships the same faces as art ("avatar_1" to "avatar_9"), drawn
// from the same shapes and colours, for the moments it cannot download one.
//
// Storage routes, after the storage service the game's avatar references ("gs://<bucket>/<object>") name:
//   GET /v0/b/<bucket>/o/<object>            the object's metadata (JSON: name, bucket, contentType, size);
//                                            <object> is URL-encoded ("avatars%2Favatar_3.png")
//   GET /v0/b/<bucket>/o/<object>?alt=media  the picture itself (a 128 x 128 PNG)
// The bucket is the configured one; the objects are "avatars/avatar_1.png" to "avatars/avatar_9.png".
// Anything else is answered 404 with the storage service's error body.
#pragma once

#include <string>

namespace wbserver::http {
class Router;
struct Request;
struct Response;
}  // namespace wbserver::http

namespace wbserver {

inline constexpr int kDefaultAvatarCount = 9;
inline constexpr int kDefaultAvatarPixels = 128;

// Default avatar `number` (1 to 9) as a size x size RGBA PNG; empty for another number.
std::string defaultAvatarPng(int number, int size = kDefaultAvatarPixels);

// `folder`, when given, keeps each picture once drawn ("avatar_<n>.png"), so that a later start reads it
// instead of drawing it again; a missing or damaged file is drawn anew.
void installStorageRoutes(http::Router& http, const std::string& bucket, const std::string& folder = {});

// Picture `number` from `folder` when a good copy is there, else drawn (and kept there when it can be).
std::string keptDefaultAvatar(int number, const std::string& folder);

}  // namespace wbserver
