// The backend client: the envelope of every answer is checked before any of it is used, and login calls
// differ from the others in exactly the title id and the ticket.
#include <gtest/gtest.h>

#include "game/online/playfab_client.h"
#include "fake_server_support.h"

namespace {

using wb::online::HttpAnswer;
using wb::online::PlayFabClient;
using wb::online::PlayFabError;

// Feeds hand-built answers straight to the static readAnswer, so no server or client object is
// needed. The table covers answers that arrived, the loop after it requests that brought none.
TEST(PlayFabClient, ReadsEnvelopesAndRefusesEverythingElse) {
    struct Case {
        const char* what;
        int status;
        std::string body;
        bool success;
        int errorCode;  // expected when not a success
    };
    // Neither the HTTP status nor the envelope is enough alone: a 200 whose envelope says 400 with
    // errorCode 1000 must fail with 1000. An envelope that breaks the expected shape gives
    // JsonParseError instead, so errorCode as the string "1012" is not read as the number 1012.
    const Case cases[] = {
        {"a success", 200, R"({"code":200,"status":"OK","data":{"A":1}})", true, 0},
        {"an empty success", 200, R"({"code":200,"status":"OK","data":{}})", true, 0},
        {"a backend error", 400,
         R"({"code":400,"status":"BadRequest","error":"LinkedAccountAlreadyClaimed","errorCode":1012,"errorMessage":"taken"})",
         false, 1012},
        {"a missing ticket", 401, R"({"code":401,"status":"Unauthorized","error":"NotAuthenticated","errorCode":1074})",
         false, 1074},
        {"not JSON", 200, "<html>hello</html>", false, wb::online::errc::JsonParseError},
        {"JSON but not an object", 200, "[1,2,3]", false, wb::online::errc::JsonParseError},
        {"a success without data", 200, R"({"code":200,"status":"OK"})", false, wb::online::errc::JsonParseError},
        {"data that is not an object", 200, R"({"code":200,"status":"OK","data":"x"})", false,
         wb::online::errc::JsonParseError},
        {"an error without a code", 500, R"({"code":500,"status":"Oops"})", false, wb::online::errc::JsonParseError},
        {"an error code of the wrong type", 400, R"({"code":400,"errorCode":"1012"})", false,
         wb::online::errc::JsonParseError},
        {"a 200 whose envelope says otherwise", 200, R"({"code":400,"errorCode":1000,"error":"InvalidParams"})",
         false, 1000},
        {"truncated JSON", 200, R"({"code":200,"status":"OK","data":{"PlayFabId":"AB)", false,
         wb::online::errc::JsonParseError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpAnswer a;
        a.outcome = HttpAnswer::Outcome::answered;
        a.status = c.status;
        a.body = c.body;
        // Fresh for each case, so a result left by the previous case cannot satisfy the checks.
        nlohmann::json data;
        PlayFabError error;
        bool ok = PlayFabClient::readAnswer(a, data, error);
        EXPECT_EQ(ok, c.success);
        if (c.success) {
            EXPECT_TRUE(data.is_object());
        } else {
            EXPECT_EQ(error.ErrorCode, c.errorCode);
        }
    }
    // In these outcomes there is no body to judge, so all four must give ConnectionError, which
    // keeps a failed request apart from an answer that could not be read.
    for (auto o : {HttpAnswer::Outcome::refused, HttpAnswer::Outcome::timedOut, HttpAnswer::Outcome::tooLarge,
                   HttpAnswer::Outcome::failed}) {
        HttpAnswer a;
        a.outcome = o;
        nlohmann::json data;
        PlayFabError error;
        EXPECT_FALSE(PlayFabClient::readAnswer(a, data, error));
        EXPECT_EQ(error.ErrorCode, wb::online::errc::ConnectionError);
    }
}

TEST(PlayFabClient, LoginsCarryTheTitleAndOtherCallsTheTicket) {
    wbtest::FakeHttp fake;
    std::vector<std::pair<std::string, std::string>> seen;  // body's TitleId, X-Authorization
    // One route takes both calls and notes them in order of arrival. A body without TitleId is
    // recorded as "-", while a missing X-Authorization header reads as an empty string.
    fake.server.Post(R"(/Client/(\w+))", [&](const httplib::Request& req, httplib::Response& res) {
        auto body = nlohmann::json::parse(req.body);
        seen.emplace_back(body.value("TitleId", "-"), req.get_header_value("X-Authorization"));
        EXPECT_EQ(req.get_header_value("Content-Type"), "application/json");
        res.set_content(R"({"code":200,"status":"OK","data":{}})", "application/json");
    });
    fake.start();
    wb::online::HttpClient http(fake.url());
    PlayFabClient client(http, "WUMB");
    int ok = 0;
    // Both calls are handed the same ticket "T1" and neither passes a title, so any difference in
    // what the server saw comes from the client.
    client.call("LoginWithCustomID", {{"CustomId", "c"}}, "T1", [&](const nlohmann::json&) { ++ok; }, nullptr);
    client.call("UpdateUserData", {{"Data", nlohmann::json::object()}}, "T1", [&](const nlohmann::json&) { ++ok; },
                nullptr);
    // Both requests must be finished and their callbacks run before ok and seen are read.
    http.settle();
    http.deliver();
    EXPECT_EQ(ok, 2);
    ASSERT_EQ(seen.size(), 2u);
    // The login has the title and no ticket although one was passed; the other call has the ticket
    // and no title.
    EXPECT_EQ(seen[0], (std::pair<std::string, std::string>{"WUMB", ""}));
    EXPECT_EQ(seen[1], (std::pair<std::string, std::string>{"-", "T1"}));
}

}  // namespace
