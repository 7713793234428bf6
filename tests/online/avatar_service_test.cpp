// The avatar service: every bad picture ends as the player's default avatar within a bounded number of
// frames, good ones as pictures drawn from their bytes; the disk cache spares requests and heals a damaged
// file; "gs://" and "fb://" references resolve on the real server.
#include "game/online/avatar_service.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "engine/engine.h"
#include "engine/graphics.h"
#include "engine/image.h"
#include "fake_server_support.h"
#include "server/default_avatars.h"
#include "server/png_writer.h"
#include "server/server.h"
#include "support/temp_dir.h"

namespace {

using wb::online::AvatarConfig;
using wb::online::AvatarService;

// What the callback delivered for one request. The counter stands beside the flag so that a second
// answer to the same request shows up as calls == 2 instead of passing unnoticed.
struct Got {
    bool called = false;
    int calls = 0;
    std::string art;
    bool downloaded = false;
};

AvatarConfig quickConfig(const std::string& server, const std::filesystem::path& cache = {}) {
    AvatarConfig c;
    c.serverUrl = server;
    c.cacheFolder = cache;
    c.limits.connectSeconds = 1.0;
    c.limits.readSeconds = 0.4;
    c.limits.writeSeconds = 0.4;
    return c;
}

// One engine with the service; requests run frame by frame, each frame's downloads settled.
class Avatars {
public:
    // The engine owns the module and the fixture keeps just a reference, so engine must stay
    // declared before service: members are built in declaration order, and this initializer
    // already uses the engine.
    explicit Avatars(AvatarConfig config) : service(engine.addModule<AvatarService>(std::move(config))) {}

    // The callback writes through a raw pointer, so each Got has its own heap allocation; got_ may
    // grow on later asks without moving the ones already handed out. The returned pointer is good
    // as long as this object lives.
    Got* ask(const std::string& reference, const std::string& userID = "U") {
        got_.push_back(std::make_unique<Got>());
        Got* g = got_.back().get();
        service.request(reference, userID, [g](const std::string& art, bool downloaded) {
            g->called = true;
            ++g->calls;
            g->art = art;
            g->downloaded = downloaded;
        });
        return g;
    }
    // Frames until every answer is in; false when that takes more than `limit` frames.
    bool run(int limit = 12) {
        for (int i = 0; i < limit; ++i) {
            engine.frame(1.f / 60.f);
            service.settle();
            bool all = true;
            // got_ is never emptied, so a second run() also looks at the earlier requests; those
            // are already answered, and the loop in effect waits for the new ones.
            for (const auto& g : got_) all = all && g->called;
            if (all) return true;
        }
        return false;
    }

    wb::Engine engine;
    AvatarService& service;

private:
    std::vector<std::unique_ptr<Got>> got_;
};

// The expected art name of a downloaded picture. It is built from a 64-bit FNV-1a hash of the
// bytes, so comparing names checks that the art came from exactly the bytes that were served.
std::string pictureArt(const std::string& bytes) {
    return "picture/" + wb::online::hex64(wb::online::fnv1a64(bytes));
}

// Builds the start of a PNG that claims w x h pixels with hardly any data behind it: 8 signature
// bytes, the 4-byte chunk length 13, "IHDR", then the two sizes. The explicit length 16 is needed
// because the literal holds zero bytes, at which a plain C string would end.
std::string pngHeaderClaiming(uint32_t w, uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h}) {
        // PNG stores sizes with the high byte first: 20000 is 0x4E20 and goes out as 00 00 4E 20.
        for (int shift = 24; shift >= 0; shift -= 8) b += static_cast<char>((v >> shift) & 0xff);
    }
    // The zeros only fill up the header. With 16 + 8 + 64 = 88 bytes in all, the body is tiny, so
    // only the claimed 400 million pixels make it huge.
    return b + std::string(64, '\0');
}

// A picture host with one route per kind of trouble.
struct PictureHost {
    PictureHost() {
        auto& s = fake.server;
        s.Get("/ok.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(good, "image/png");
        });
        s.Get("/text.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("certainly a picture", "image/png");
        });
        // The first half still begins with the real PNG signature, so a look at the first bytes is
        // not enough to refuse it.
        s.Get("/truncated.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(good.substr(0, good.size() / 2), "image/png");
        });
        s.Get("/huge-size.png", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(pngHeaderClaiming(20000, 20000), "image/png");
        });
        // A whole valid picture followed by 3 MiB of zeros, so a refusal has to come from the byte
        // count and not from bytes that fail to decode.
        s.Get("/huge-bytes.png", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(good + std::string(3u << 20, '\0'), "image/png");
        });
        s.Get("/huge-stream.png", [this](const httplib::Request&, httplib::Response& res) {
            // No length given: the download is cut once it passes the limit.
            res.set_chunked_content_provider("image/png", [this](size_t offset, httplib::DataSink& sink) {
                // A stop for a client that never hangs up: with blocks of 64 KiB the stream ends
                // after a little over 4 MiB. Returning false makes httplib abort the answer.
                if (offset > (4u << 20)) return false;
                std::string block = offset == 0 ? good : std::string(64 * 1024, '\0');
                sink.write(block.data(), block.size());
                return true;
            });
        });
        // The bytes are those of the good picture, which leaves the content type as the only
        // reason to refuse.
        s.Get("/wrong-type", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(good, "text/html");
        });
        s.Get("/slow.png", [this](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(900));
            res.set_content(good, "image/png");
        });
        s.Get("/missing.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        s.Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
        // The first hop gives a relative target and the second an absolute one, so following /hop1
        // to its end needs both forms resolved.
        s.Get("/hop1", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("hop2"); });
        s.Get("/hop2", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(fake.url() + "/ok.png");
        });
        fake.start();
    }
    // Initialised before the constructor body, and declared before fake so that it is destroyed
    // after it: the handlers read it on the server thread, which fake joins in its destructor.
    std::string good = wbserver::defaultAvatarPng(4, 64);
    wbtest::FakeHttp fake;
};

TEST(AvatarService, EveryBadPictureGetsTheDefaultAvatar) {
    PictureHost host;
    wbtest::RawServer garbage("this is not HTTP at all\r\n\r\n");
    const std::string h = host.fake.url();
    struct Case {
        const char* what;
        std::string reference;
        // Also the expected value of the downloaded flag.
        bool picture;  // a picture is had; else the default avatar
    };
    const std::vector<Case> cases = {
        {"a good picture", h + "/ok.png", true},
        {"two redirects to a good picture", h + "/hop1", true},
        {"not a picture", h + "/text.png", false},
        {"a truncated PNG", h + "/truncated.png", false},
        {"huge by its size", h + "/huge-size.png", false},
        {"huge by bytes", h + "/huge-bytes.png", false},
        {"huge by bytes, length not given", h + "/huge-stream.png", false},
        {"a wrong content type", h + "/wrong-type", false},
        {"a slow address", h + "/slow.png", false},
        {"a dead address", wbtest::closedPortUrl() + "/x.png", false},
        {"an answer that is not HTTP", garbage.url() + "/x.png", false},
        {"a missing picture", h + "/missing.png", false},
        {"a redirect loop", h + "/loop", false},
        {"no picture", "", false},
        {"an address of another kind", "file:///etc/passwd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine and service for each case, so requestsSent() below counts this case alone
        // and nothing is remembered from the one before.
        Avatars avatars(quickConfig(h));
        Got* got = avatars.ask(c.reference, "player-7");
        ASSERT_TRUE(avatars.run()) << "nothing hangs";
        EXPECT_EQ(got->calls, 1);
        EXPECT_EQ(got->downloaded, c.picture);
        if (c.picture) {
            EXPECT_EQ(got->art, pictureArt(host.good));
            EXPECT_TRUE(wb::hasImage(got->art));
        } else {
            EXPECT_EQ(got->art, wb::online::defaultAvatarArt(c.reference, "player-7"));
            EXPECT_TRUE(wb::hasArt(got->art)) << "the default avatars are the game's own art";
        }
        // One request for the address itself plus one for each redirect that may be followed. The
        // loop case would go on forever without this bound; cases that send nothing meet it too.
        EXPECT_LE(avatars.service.requestsSent(), 1u + wb::online::AvatarService::kMaxRedirects);
    }
}

// Covers both ways of sharing: A and B ask before the first frame and share one download, while C
// asks after it has finished and is answered from what the service remembers.
TEST(AvatarService, OneReferenceIsFetchedOnceAndAnsweredToEveryone) {
    PictureHost host;
    Avatars avatars(quickConfig(host.fake.url()));
    Got* a = avatars.ask(host.fake.url() + "/ok.png", "A");
    Got* b = avatars.ask(host.fake.url() + "/ok.png", "B");
    ASSERT_TRUE(avatars.run());
    Got* later = avatars.ask(host.fake.url() + "/ok.png", "C");
    Got* failed = avatars.ask(host.fake.url() + "/missing.png", "D");
    Got* failedAgain = avatars.ask(host.fake.url() + "/missing.png", "E");
    ASSERT_TRUE(avatars.run());
    // Five requests name two references, and the failed one counts once as well: D and E share a
    // single try at /missing.png.
    EXPECT_EQ(avatars.service.requestsSent(), 2u) << "one download of each reference in a run";
    EXPECT_EQ(a->art, b->art);
    EXPECT_EQ(a->art, later->art);
    // The expected value is computed from an empty reference although D asked for an http address:
    // such an address has no say in the default, which then follows from the player's ID.
    EXPECT_EQ(failed->art, wb::online::defaultAvatarArt("", "D"))
        << "each player keeps a default of their own";
    EXPECT_EQ(failedAgain->art, wb::online::defaultAvatarArt("", "E"));
}

// Reads in binary mode so the bytes compare exactly; a file that can't be opened gives an empty
// string.
std::string fileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each block below is a new start of the game with its own engine and service. Only the cache
// folder carries over, so the blocks depend on the file as the previous one left it and can't be
// reordered.
TEST(AvatarService, TheDiskCacheSparesRequestsAndHealsADamagedFile) {
    PictureHost host;
    wbtest::TempDir cache("wb_avatar_cache_");
    const std::string reference = host.fake.url() + "/ok.png";
    std::filesystem::path file;
    {
        Avatars first(quickConfig(host.fake.url(), cache.path()));
        Got* got = first.ask(reference);
        ASSERT_TRUE(first.run());
        EXPECT_TRUE(got->downloaded);
        EXPECT_EQ(first.service.requestsSent(), 1u);
        // This second cache object serves only to work out the file's path; the service keeps its
        // files in the "avatars" folder below the configured one.
        file = wb::online::AvatarCache(cache.path() / "avatars").fileOf(reference);
        EXPECT_EQ(fileText(file), host.good) << "the picture is kept as it came";
        int others = 0;
        for (const auto& e : std::filesystem::directory_iterator(cache.path() / "avatars"))
            others += e.path() != file;
        EXPECT_EQ(others, 0) << "no temporary file is left";
    }
    {
        // A second start reads the picture from the disk without a request.
        Avatars second(quickConfig(host.fake.url(), cache.path()));
        Got* got = second.ask(reference);
        ASSERT_TRUE(second.run());
        EXPECT_EQ(got->art, pictureArt(host.good));
        EXPECT_EQ(second.service.requestsSent(), 0u);
        EXPECT_EQ(second.service.cacheHits(), 1u);
    }
    {
        // A damaged file is fetched again and replaced.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << "\x89PNG\r\n\x1a\n damaged beyond repair";
        // The damaged file still starts with the PNG signature, so noticing the damage takes more
        // than checking the first bytes. The stream that wrote it was a temporary, closed at the
        // end of its statement, so the bytes are on disk before this start.
        Avatars third(quickConfig(host.fake.url(), cache.path()));
        Got* got = third.ask(reference);
        ASSERT_TRUE(third.run());
        EXPECT_TRUE(got->downloaded);
        EXPECT_EQ(third.service.requestsSent(), 1u);
        EXPECT_EQ(fileText(file), host.good);
    }
    {
        // A stale file is fetched again; when that fails, it still serves.
        std::filesystem::last_write_time(
            file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 30));
        Avatars stale(quickConfig(wbtest::closedPortUrl(), cache.path()));
        Got* got = stale.ask(reference);
        ASSERT_TRUE(stale.run());
        EXPECT_EQ(stale.service.requestsSent(), 1u);
        EXPECT_TRUE(got->downloaded);
        EXPECT_EQ(got->art, pictureArt(host.good));
    }
    {
        // Offline, the cache still serves and nothing is sent.
        Avatars offline(quickConfig("", cache.path()));
        Got* kept = offline.ask(reference);
        Got* unknown = offline.ask("fb://42", "F");
        ASSERT_TRUE(offline.run());
        EXPECT_EQ(kept->art, pictureArt(host.good));
        EXPECT_EQ(unknown->art, wb::online::defaultAvatarArt("fb://42", "F"));
        EXPECT_EQ(offline.service.requestsSent(), 0u);
    }
}

TEST(AvatarService, SocialAndStoredReferencesResolveOnTheServer) {
    // Declared before the server so that it outlives it: the server's database lies in this
    // folder.
    wbtest::TempDir dir("wb_avatar_server_");
    wbserver::ServerConfig sc;
    sc.database = (dir.path() / "cloud.db").string();
    sc.passwordCost = wbserver::PasswordCost::minimum;
    std::string error;
    auto server = wbserver::Server::start(sc, &error);
    ASSERT_TRUE(server) << error;
    ASSERT_TRUE(server->addDevAccount({"ana", "ana-secret", "Ana", {}}, &error)) << error;
    wbserver::DevToken token;
    ASSERT_TRUE(server->issueDevToken("facebook", "ana", "ana-secret", &token, &error)) << error;

    httplib::Client direct(server->baseUrl());
    auto anaPicture = direct.Get("/graph/pictures/" + token.userId + ".png?size=128");
    ASSERT_TRUE(anaPicture);
    const std::string defaultThree = wbserver::defaultAvatarPng(3);

    struct Case {
        std::string reference;
        std::string art;  // empty: the default avatar
    };
    const std::vector<Case> cases = {
        {"fb://" + token.userId, pictureArt(anaPicture->body)},
        {"gs://wumbleton-avatars/avatars/avatar_3.png", pictureArt(defaultThree)},
        {"fb://99999999", ""},                                 // no such account
        {"gs://wumbleton-avatars/avatars/avatar_10.png", ""},  // no such object
        {"gs://another-bucket/avatars/avatar_3.png", ""},
    };
    {
        Avatars avatars(quickConfig(server->baseUrl()));
        std::vector<Got*> got;
        for (const Case& c : cases) got.push_back(avatars.ask(c.reference, "P"));
        // All five references are under way at once in one service, hence more frames than the
        // usual 12.
        ASSERT_TRUE(avatars.run(30));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].reference);
            EXPECT_EQ(got[i]->art, cases[i].art.empty()
                                       ? wb::online::defaultAvatarArt(cases[i].reference, "P")
                                       : cases[i].art);
        }
    }  // its kept connection closes before the server stops
    // The stored default avatars are 128 x 128 pictures.
    auto header = wb::readImageHeader(defaultThree);
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->width, 128);
    // A stored-avatar reference with a number outside the set counts like no reference at all, so
    // the same player gets the same default either way.
    EXPECT_EQ(wb::online::defaultAvatarArt("gs://wumbleton-avatars/avatars/avatar_10.png", "P"),
              wb::online::defaultAvatarArt("", "P"));
    server->stop();
}

}  // namespace
