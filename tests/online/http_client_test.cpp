// The HTTP seam: answers reach their callbacks only when the main thread asks, in posting order; every
// kind of failure ends as one answer with its outcome, and nothing secret reaches the log.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/engine.h"
#include "engine/log.h"
#include "game/online/http_client.h"
#include "game/online/playfab_client.h"
#include "fake_server_support.h"

namespace {

using wb::online::HttpAnswer;
using wb::online::HttpClient;
using wb::online::HttpLimits;
using wb::online::HttpRequest;

// The read limit of 0.3 s lies below the 900 ms handler and above the 200 ms one used further
// down, and 4096 bytes lies below both oversized answers. Moving a limit across one of those
// numbers changes which outcome a test sees.
HttpLimits quickLimits() {
    HttpLimits l;
    l.connectSeconds = 1.0;
    l.readSeconds = 0.3;
    l.writeSeconds = 0.3;
    l.maxAnswerBytes = 4096;
    return l;
}

// Leaves the method at its default, which reaches handlers registered with Post; a test that wants
// GET builds its request itself.
HttpRequest post(std::string path, std::string body = "{}") {
    HttpRequest r;
    r.path = std::move(path);
    r.body = std::move(body);
    return r;
}

TEST(HttpClient, AnswersWaitForTheMainThreadAndKeepPostingOrder) {
    wbtest::FakeHttp fake;
    // The answer joins the number from the path with the body, so request 1 with body "b1" comes
    // back as "1:b1" and a mix-up of either part shows in the comparison.
    fake.server.Post(R"(/echo/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(req.matches[1].str() + ":" + req.body, "application/json");
    });
    fake.start();
    HttpClient http(fake.url(), quickLimits());
    std::vector<std::string> got;
    for (int i = 0; i < 3; ++i) {
        http.send(post("/echo/" + std::to_string(i), "b" + std::to_string(i)),
                  [&](const HttpAnswer& a) { got.push_back(a.body); });
    }
    // Waits until the requests have finished but runs no callback, so the checks below see answers
    // that have arrived and are still held back.
    http.settle();
    EXPECT_TRUE(got.empty()) << "no callback may run on the worker or before deliver()";
    // A request counts as pending until its answer is handed out, not merely until the network is
    // done with it.
    EXPECT_EQ(http.pending(), 3u);
    http.deliver();
    EXPECT_EQ(got, (std::vector<std::string>{"0:b0", "1:b1", "2:b2"}));
    EXPECT_EQ(http.pending(), 0u);
}

TEST(HttpClient, TheEngineHandsAnswersOutAtTheInputStage) {
    wbtest::FakeHttp fake;
    fake.server.Post("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("{}", "application/json"); });
    fake.start();
    wb::Engine engine;
    auto& http = engine.addModule<HttpClient>(fake.url(), quickLimits());
    int answers = 0;
    // Adds one only for status 200, so a failed request would leave the count at 0 and the last
    // check would catch it.
    http.send(post("/x"), [&](const HttpAnswer& a) { answers += a.status == 200; });
    http.settle();
    EXPECT_EQ(answers, 0);
    // Nothing here calls deliver(): the client was added as an engine module, and the frame alone
    // hands the answer out.
    engine.frame(1.f / 60.f);
    EXPECT_EQ(answers, 1);
}

// Every way a server can fail the game ends as one answer with its outcome; the game never waits longer
// than the limits.
TEST(HttpClient, FailuresEndAsOneAnswerWithTheirOutcome) {
    wbtest::FakeHttp slow;
    slow.server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        res.set_content("{}", "application/json");
    });
    slow.server.Post("/huge", [](const httplib::Request&, httplib::Response& res) {
        // The whole body is given at once, so its length of 100000 goes out in the headers, ahead
        // of the content.
        res.set_content(std::string(100000, 'x'), "application/json");
    });
    slow.server.Post("/huge-chunked", [](const httplib::Request&, httplib::Response& res) {
        // A chunked answer announces no total length, so the client has to count what arrives:
        // 1000-byte blocks pass the 4096 limit in the fifth of the 50.
        res.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            std::string block(1000, 'y');
            for (int i = 0; i < 50; ++i) {
                // A write fails once the client has dropped the connection; returning false ends
                // the answer there.
                if (!sink.write(block.data(), block.size())) return false;
            }
            sink.done();
            return true;
        });
    });
    slow.start();
    wbtest::RawServer hangsUp("");
    wbtest::RawServer garbage("this is not http at all\r\n\r\n");

    struct Case {
        const char* what;
        std::string base;
        std::string path;
        HttpAnswer::Outcome expected;
    };
    const Case cases[] = {
        {"nothing listens", wbtest::closedPortUrl(), "/x", HttpAnswer::Outcome::refused},
        {"the answer is slower than the read limit", slow.url(), "/slow", HttpAnswer::Outcome::timedOut},
        {"the answer says it is too large", slow.url(), "/huge", HttpAnswer::Outcome::tooLarge},
        {"the answer grows too large", slow.url(), "/huge-chunked", HttpAnswer::Outcome::tooLarge},
        {"the server hangs up mid-request", hangsUp.url(), "/x", HttpAnswer::Outcome::failed},
        {"the server answers garbage", garbage.url(), "/x", HttpAnswer::Outcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient http(c.base, quickLimits());
        std::vector<HttpAnswer> got;
        http.send(post(c.path), [&](const HttpAnswer& a) { got.push_back(a); });
        http.settle();
        // Capture starts after settle() and before deliver(), so the log line looked for below has
        // to be written while answers are handed out.
        wb::LogCapture log;
        http.deliver();
        // Stops the test when no answer came, since the lines below read got[0].
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].outcome, c.expected) << wb::online::outcomeName(got[0].outcome);
        // Holds for the chunked case too, where part of the body had already arrived: a failed
        // answer carries no partial content.
        EXPECT_TRUE(got[0].body.empty());
        EXPECT_TRUE(log.contains(c.path)) << log.text();
    }
}

// A frame never waits for the network: handing out answers while a request hangs returns at once.
TEST(HttpClient, AHangingRequestNeverHoldsTheMainThread) {
    wbtest::FakeHttp hangs;
    // Atomic because the test thread sets it while the handler polls it on a server thread.
    std::atomic<bool> release{false};
    hangs.server.Post("/hang", [&](const httplib::Request&, httplib::Response& res) {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        res.set_content("{}", "application/json");
    });
    hangs.start();
    HttpLimits generous;
    // Long enough that the read limit cannot end the request during the loop; the count of 0 then
    // comes from the hanging handler alone.
    generous.readSeconds = 30.0;
    HttpClient http(hangs.url(), generous);
    int answers = 0;
    http.send(post("/hang"), [&](const HttpAnswer&) { ++answers; });
    for (int frame = 0; frame < 100; ++frame) http.deliver();
    EXPECT_EQ(answers, 0);
    EXPECT_EQ(http.pending(), 1u);
    // Has to come before settle(), which waits for the request and would otherwise sit there until
    // the 30 s limit.
    release = true;
    http.settle();
    http.deliver();
    EXPECT_EQ(answers, 1);
}

TEST(HttpClient, LogsNeitherQueriesNorHeadersNorBodies) {
    HttpClient http(wbtest::closedPortUrl(), quickLimits());
    HttpRequest r = post("/me?access_token=TOKEN-123", R"({"SessionTicket":"TICKET-456"})");
    r.headers.emplace_back("X-Authorization", "TICKET-789");
    // A request may be sent without a callback; its failure is still logged on delivery.
    http.send(r, nullptr);
    http.settle();
    wb::LogCapture log;
    http.deliver();
    // Proves that the request was logged at all; without it the two checks below would also pass
    // on an empty log.
    EXPECT_TRUE(log.contains("/me")) << log.text();
    EXPECT_FALSE(log.contains("TOKEN")) << log.text();
    EXPECT_FALSE(log.contains("TICKET")) << log.text();
}

TEST(HttpClient, AnEndedClientDropsWhatIsStillOnTheWay) {
    wbtest::FakeHttp slow;
    slow.server.Post("/slow", [](const httplib::Request&, httplib::Response& res) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        res.set_content("{}", "application/json");
    });
    slow.start();
    int called = 0;
    {
        // The inner scope ends the client right after posting. Each handler needs only 200 ms,
        // less than the read limit, so these requests would have succeeded had the client lived
        // on.
        HttpClient http(slow.url(), quickLimits());
        for (int i = 0; i < 3; ++i) http.send(post("/slow"), [&](const HttpAnswer&) { ++called; });
    }
    EXPECT_EQ(called, 0);
}

// A request may name another server for itself alone; redirects come back with their Location, unfollowed.
TEST(HttpClient, ARequestToAnotherServerGoesThereAndRedirectsAreNotFollowed) {
    wbtest::FakeHttp own, other;
    own.server.Get("/where", [](const httplib::Request&, httplib::Response& res) { res.set_content("own", "text/plain"); });
    other.server.Get("/where", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("other", "text/plain");
    });
    other.server.Get("/moved", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/where"); });
    own.start();
    other.start();
    HttpClient http(own.url(), quickLimits());
    std::vector<HttpAnswer> got;
    // An empty origin means the client's own base address, so the expected bodies are "own",
    // "other", "own"; the third shows that naming another server did not stick.
    for (const std::string& origin : {std::string(), other.url(), own.url()}) {
        HttpRequest r;
        r.origin = origin;
        r.method = "GET";
        r.path = "/where";
        http.send(r, [&](const HttpAnswer& a) { got.push_back(a); });
    }
    HttpRequest moved;
    moved.origin = other.url();
    moved.method = "GET";
    moved.path = "/moved";
    http.send(moved, [&](const HttpAnswer& a) { got.push_back(a); });
    http.settle();
    http.deliver();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].body, "own");
    EXPECT_EQ(got[1].body, "other");
    EXPECT_EQ(got[2].body, "own");
    // Had the redirect been followed, this would be status 200 with the body "other".
    EXPECT_EQ(got[3].status, 302);
    EXPECT_EQ(got[3].location, "/where");
}

}  // namespace
