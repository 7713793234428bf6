// The development provider's feed: a post needs a good Facebook-style token, its fields are checked, an
// account may post only so often, and what was posted is kept for the posts listing.
#include <httplib.h>

#include "server_support.h"

namespace {

using wbtest::ServerTest;

// Posts scores to the development feed over HTTP and compares the replies with what the store
// kept. Setup makes two accounts and a token for the first; the helpers then send a post, turn its
// reply into a single code, and read the kept posts through the server configuration instead of
// HTTP. Time limits are tested by moving the test's clock, so no test waits.
class FeedTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // A skip or fatal failure in the base setup only returns from that function, so it has to
        // be checked here before accounts are made.
        if (IsSkipped() || HasFatalFailure()) return;
        addDevAccount("ana");
        addDevAccount("bob");
        anaToken = devToken("ana");
    }

    httplib::Result share(const std::string& body, const std::string& token,
                          const std::string& contentType = "application/json") {
        httplib::Client client("127.0.0.1", server_->port());
        httplib::Headers headers;
        // An empty token sends no Authorization header at all, which is how the missing token case
        // is made.
        if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
        return client.Post("/graph/v19.0/me/feed", headers, body, contentType.c_str());
    }

    // The Graph error code of a refused post, 0 when it was kept.
    int refusal(const httplib::Result& r) {
        // Negative results mark replies of the wrong shape, so they match no expected code: -1 is
        // no reply, -2 a 200 without an id, -3 an error without a code, -4 no error object.
        // Parsing without exceptions lets a broken body end up here too.
        if (!r) return -1;
        auto body = nlohmann::json::parse(r->body, nullptr, false);
        if (r->status == 200) return body.contains("id") ? 0 : -2;
        return body.is_object() && body.contains("error") ? body["error"].value("code", -3) : -4;
    }

    std::vector<wbserver::DevPost> posts() {
        std::string error;
        auto kept = wbserver::devPosts(config_, &error);
        EXPECT_TRUE(kept) << error;
        // A failed read has already been reported by the check above; the empty list just lets the
        // test go on.
        return kept.value_or(std::vector<wbserver::DevPost>{});
    }

    static nlohmann::json scorePost() {
        return {{"link", "https://wumbleton.example/get"},
                {"name", "Wumbleton"},
                {"caption", "I just scored 4200 points! Try to beat me!"},
                {"description", "Wumbleton"},
                {"picture", "https://wumbleton.example/share.png"},
                {"ref", "level_7"}};
    }

    std::string anaToken;
};

TEST_P(FeedTest, AScoreSharedWithAGoodTokenIsKept) {
    auto reply = share(scorePost().dump(), anaToken);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->status, 200) << reply->body;
    auto me = get("/graph/me?access_token=" + anaToken).body;
    // The post id is the account's id, an underscore and the post's number, so the first post ends
    // in _1.
    EXPECT_EQ(nlohmann::json::parse(reply->body)["id"], me["id"].get<std::string>() + "_1");

    // Form fields and the token as a parameter, as the Graph API takes them too.
    httplib::Params form = {{"message", "second line\nof a message"}, {"access_token", devToken("bob")}};
    httplib::Client client("127.0.0.1", server_->port());
    auto formReply = client.Post("/graph/me/feed", form);
    ASSERT_TRUE(formReply);
    EXPECT_EQ(formReply->status, 200) << formReply->body;

    auto kept = posts();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].id, 1);
    EXPECT_EQ(kept[0].account, "ana");
    EXPECT_EQ(kept[0].caption, "I just scored 4200 points! Try to beat me!");
    EXPECT_EQ(kept[0].ref, "level_7");
    EXPECT_EQ(kept[0].link, "https://wumbleton.example/get");
    EXPECT_EQ(kept[0].name, "Wumbleton");
    EXPECT_EQ(kept[0].picture, "https://wumbleton.example/share.png");
    // The clock is not advanced in this test, so the post carries the current test time exactly.
    EXPECT_EQ(kept[0].created, now_.load());
    EXPECT_EQ(kept[1].account, "bob");
    EXPECT_EQ(kept[1].message, "second line\nof a message");
}

TEST_P(FeedTest, BadPostsAreRefusedAndNothingIsKept) {
    // Changes one field of an otherwise good post, so a refusal can only come from that field.
    auto with = [](const char* field, nlohmann::json value) {
        auto body = scorePost();
        body[field] = std::move(value);
        return body.dump();
    };
    struct Case {
        const char* what;
        std::string body;
        std::string token;
        std::string contentType;
        int code;
    };
    const std::string google = devToken("ana", "google");
    // Code 190 means the token was refused, 100 that the body was. The wrong token drops one
    // character and adds another, so it has the right length and fails on its value.
    const Case cases[] = {
        {"no token", scorePost().dump(), "", "application/json", 190},
        {"a wrong token", scorePost().dump(), anaToken.substr(1) + "0", "application/json", 190},
        {"the Google stand-in's token", scorePost().dump(), google, "application/json", 190},
        {"not a JSON object", "[1, 2]", anaToken, "application/json", 100},
        {"broken JSON", "{\"link\": ", anaToken, "application/json", 100},
        {"a caption that is a number", with("caption", 4200), anaToken, "application/json", 100},
        {"a caption too long", with("caption", std::string(256, 'x')), anaToken, "application/json", 100},
        {"a message too long", with("message", std::string(2001, 'x')), anaToken, "application/json", 100},
        {"a control character", with("caption", "I just\x1b[2J scored"), anaToken, "application/json", 100},
        {"text that is not UTF-8", "{\"caption\": \"\xff\xfe\"}", anaToken, "application/json", 100},
        {"a link that is not a web address", with("link", "javascript:alert(1)"), anaToken,
         "application/json", 100},
        {"a picture address with a space", with("picture", "https://a.example/x y.png"), anaToken,
         "application/json", 100},
        {"a ref with a space", with("ref", "level 7"), anaToken, "application/json", 100},
        {"six refs", with("ref", "a,b,c,d,e,f"), anaToken, "application/json", 100},
        {"nothing to post", R"({"name": "Wumbleton", "picture": "https://a.example/p.png"})", anaToken,
         "application/json", 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(refusal(share(c.body, c.token, c.contentType)), c.code);
    }
    EXPECT_TRUE(posts().empty());
}

TEST_P(FeedTest, AnAccountMayPostTenTimesAnHour) {
    // With a limit of ten, posts go in at 0, 60 and so on to 540 seconds, and the refused one is
    // tried at 600. The limit must stay below sixty, or the first post would be an hour old by
    // then.
    for (int i = 0; i < config_.feedPostsPerHour; ++i) {
        ASSERT_EQ(refusal(share(scorePost().dump(), anaToken)), 0) << "post " << i;
        advanceSeconds(60);
    }
    EXPECT_EQ(refusal(share(scorePost().dump(), anaToken)), 17);
    EXPECT_EQ(refusal(share(scorePost().dump(), devToken("bob"))), 0) << "another account is not held up";
    // An hour after the first post the account may post again.
    advanceSeconds(3600 - 60 * config_.feedPostsPerHour + 61);
    // The clock now stands at 3661 seconds whatever the limit is, because the advance takes back
    // the 60 seconds spent per post. The posts made at 0 and 60 seconds are therefore more than an
    // hour old.
    EXPECT_EQ(refusal(share(scorePost().dump(), anaToken)), 0);
    // The two extra posts are bob's and the last one; the refused attempt was not kept.
    EXPECT_EQ(posts().size(), static_cast<size_t>(config_.feedPostsPerHour) + 2);
}

WB_ON_EVERY_STORE(FeedTest);

}  // namespace
