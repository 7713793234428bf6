#include "server/default_avatars.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "server/http_transport.h"

#include "server/png_writer.h"

namespace wbserver {

namespace {

struct Palette {
    uint32_t badge, body;
};

// The same colours as the game's art avatar_1.svg to avatar_9.svg.
constexpr Palette kPalettes[kDefaultAvatarCount] = {
    {0x7fd3ff, 0x2f7fd6}, {0xffd27f, 0xe07a1f}, {0xb6f08a, 0x3f9e3a},
    {0xffb3c7, 0xd2406a}, {0xd9c2ff, 0x7a4fd0}, {0xfff1a1, 0xd6b01e},
    {0xa8f0e6, 0x1f9e8e}, {0xffc2a8, 0xc8502a}, {0xcfd8e3, 0x56657a},
};
constexpr uint32_t kInk = 0x2a1a40;
constexpr double kPi = 3.14159265358979323846;

bool inCircle(double x, double y, double cx, double cy, double r) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
}

// The face in a 100 x 100 box (y down), as the SVG art draws it: a round badge, a body, two eyes and a
// smile along a circle of radius 15 around (50, 58) from 35 to 145 degrees, with round ends.
// Returns the colour at a point and whether anything covers it.
bool faceAt(const Palette& p, double x, double y, uint32_t& colour) {
    if (!inCircle(x, y, 50, 50, 50)) return false;
    colour = p.badge;
    if (inCircle(x, y, 50, 58, 34)) colour = p.body;
    if (inCircle(x, y, 38, 50, 9) || inCircle(x, y, 62, 50, 9)) colour = 0xffffff;
    if (inCircle(x, y, 39.5, 52, 4.5) || inCircle(x, y, 63.5, 52, 4.5)) colour = kInk;
    const double d = std::hypot(x - 50, y - 58);
    const double a = std::atan2(y - 58, x - 50) * 180.0 / kPi;
    const double e1x = 50 + 15 * std::cos(35 * kPi / 180), e1y = 58 + 15 * std::sin(35 * kPi / 180);
    const double e2x = 50 + 15 * std::cos(145 * kPi / 180), e2y = 58 + 15 * std::sin(145 * kPi / 180);
    if ((std::abs(d - 15) <= 2 && a >= 35 && a <= 145) || inCircle(x, y, e1x, e1y, 2) ||
        inCircle(x, y, e2x, e2y, 2)) {
        colour = kInk;
    }
    return true;
}

std::string notFound(http::Response& res) {
    res.status = 404;
    res.set_content(nlohmann::json{{"error", {{"code", 404}, {"message", "Not Found."}}}}.dump(),
                    "application/json");
    return {};
}

}  // namespace

std::string defaultAvatarPng(int number, int size) {
    if (number < 1 || number > kDefaultAvatarCount || size < 1 || size > 1024) return {};
    const Palette& p = kPalettes[number - 1];
    constexpr int kSamples = 4;  // 4 x 4 samples a pixel smooth the edges
    std::vector<unsigned char> rgba;
    rgba.reserve(static_cast<size_t>(size) * size * 4);
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double x = (px + (sx + 0.5) / kSamples) * 100.0 / size;
                    const double y = (py + (sy + 0.5) / kSamples) * 100.0 / size;
                    uint32_t c = 0;
                    if (!faceAt(p, x, y, c)) continue;
                    r += (c >> 16) & 0xff;
                    g += (c >> 8) & 0xff;
                    b += c & 0xff;
                    covered += 1;
                }
            }
            const double n = kSamples * kSamples;
            // Colour averaged over the covered samples (straight alpha), coverage as alpha.
            const double k = covered > 0 ? 1.0 / covered : 0.0;
            rgba.push_back(static_cast<unsigned char>(std::lround(r * k)));
            rgba.push_back(static_cast<unsigned char>(std::lround(g * k)));
            rgba.push_back(static_cast<unsigned char>(std::lround(b * k)));
            rgba.push_back(static_cast<unsigned char>(std::lround(255.0 * covered / n)));
        }
    }
    return encodePng(size, size, rgba, true);
}

std::string keptDefaultAvatar(int number, const std::string& folder) {
    if (folder.empty()) return defaultAvatarPng(number);
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder) / ("avatar_" + std::to_string(number) + ".png");
    {
        std::ifstream in(path, std::ios::binary);
        std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A PNG of the right size whose header names 128 x 128; anything else is drawn again.
        static const char signature[] = "\x89PNG\r\n\x1a\n";
        auto bigEndian = [&](size_t at) {
            return (static_cast<unsigned char>(kept[at]) << 24) | (static_cast<unsigned char>(kept[at + 1]) << 16) |
                   (static_cast<unsigned char>(kept[at + 2]) << 8) | static_cast<unsigned char>(kept[at + 3]);
        };
        if (kept.size() > 33 && kept.size() < (1u << 20) && kept.compare(0, 8, signature, 8) == 0 &&
            kept.compare(12, 4, "IHDR") == 0 && bigEndian(16) == kDefaultAvatarPixels &&
            bigEndian(20) == kDefaultAvatarPixels && kept.compare(kept.size() - 8, 4, "IEND") == 0)
            return kept;
    }
    std::string png = defaultAvatarPng(number);
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    const fs::path part = path.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(png.data(), static_cast<std::streamsize>(png.size()));
        if (!out) return png;  // served all the same; kept another time
    }
    fs::rename(part, path, ignored);
    return png;
}

void installStorageRoutes(http::Router& http, const std::string& bucket, const std::string& folder) {
    // Each picture is made once, when first asked for, and served from memory afterwards.
    struct Pictures {
        std::array<std::once_flag, kDefaultAvatarCount> made;
        std::array<std::string, kDefaultAvatarCount> png;
    };
    auto pictures = std::make_shared<Pictures>();
    http.Get(R"(/v0/b/([A-Za-z0-9._-]{1,222})/o/([A-Za-z0-9._%/-]{1,256}))",
             [bucket, pictures, folder](const http::Request& req, http::Response& res) {
                 // The library has decoded the path already; an object name sent encoded twice is not found.
                 const std::string object = req.matches[2];
                 int number = 0;
                 if (req.matches[1] != bucket || !object.starts_with("avatars/avatar_") ||
                     !object.ends_with(".png") ||
                     object.size() != std::string("avatars/avatar_1.png").size()) {
                     return (void)notFound(res);
                 }
                 const char digit = object[15];
                 if (digit < '1' || digit > '0' + kDefaultAvatarCount) return (void)notFound(res);
                 number = digit - '0';
                 const auto index = static_cast<size_t>(number - 1);
                 std::call_once(pictures->made[index], [&] { pictures->png[index] = keptDefaultAvatar(number, folder); });
                 const std::string& png = pictures->png[index];
                 if (req.has_param("alt") && req.get_param_value("alt") == "media") {
                     res.set_header("Cache-Control", "public, max-age=86400");
                     res.set_content(png, "image/png");
                     return;
                 }
                 res.set_content(nlohmann::json{{"name", object},
                                                {"bucket", bucket},
                                                {"contentType", "image/png"},
                                                {"size", std::to_string(png.size())}}
                                     .dump(),
                                 "application/json");
             });
}

}  // namespace wbserver
