// Leaderboards (positions over the whole board, ties, windows around a player), friends through the
// Facebook stand-in, and the Graph subset the game reads.
#include <httplib.h>

#include "server/database.h"
#include "server_support.h"

namespace {

using wbtest::Player;
using wbtest::Reply;
using wbtest::ServerTest;

// Drives a running server with small groups of signed-in devices and checks the places, friend
// lists, tokens and pictures it answers with. SocialTest adds a prepared ten-player board and a
// reader of positions; FriendsTest links development accounts to two devices before its tests and
// also fetches Graph paths straight over HTTP. A player's ticket tells the server who is asking,
// so the same body can get different answers for different players. Boards also depend on the test
// clock: moving it between posts gives equal scores a definite order.
class SocialTest : public ServerTest {
protected:
    // Ten players on "Level_4" with scores 900, 800, 800, 700 ... 100; the two 800s were reached one second
    // apart.
    std::vector<Player> fillBoard() {
        // The list is in descending order, so a player's index is also the expected place:
        // players[5] holds 500 and stands at position 5. The expected lists in the tests rely on
        // this.
        const int scores[] = {900, 800, 800, 700, 600, 500, 400, 300, 200, 100};
        std::vector<Player> players;
        for (int i = 0; i < 10; ++i) {
            players.push_back(device("board-" + std::to_string(i)));
            post("UpdateUserTitleDisplayName", {{"DisplayName", "Player" + std::to_string(i)}},
                 players.back().ticket);
            // Without a step before each post, both 800s could carry the same time and their order
            // would no longer follow from who got there first.
            advanceSeconds(1);
            auto reply = post("UpdatePlayerStatistics",
                              {{"Statistics", {{{"StatisticName", "Level_4"}, {"Value", scores[i]}}}}},
                              players.back().ticket);
            EXPECT_EQ(reply.status, 200);
        }
        return players;
    }

    // Keeps the order of the reply, so comparing the result checks the sequence of the entries as
    // well as which places were returned.
    static std::vector<int64_t> positions(const Reply& reply) {
        std::vector<int64_t> out;
        for (const auto& entry : reply.data()["Leaderboard"]) out.push_back(entry["Position"]);
        return out;
    }
};

TEST_P(SocialTest, TheWindowAroundAPlayerStaysFullNearTheTopAndTheBottom) {
    auto players = fillBoard();
    auto outsider = device("no-score");
    // An empty about means that the window is centred on the asker. The asker pointers refer to
    // players and outsider, which outlive the table.
    struct Case {
        const char* what;
        const Player* asker;
        std::optional<std::string> about;
        int count;
        std::vector<int64_t> positions;
    };
    // A window that would run over an end is shifted, not cut. Five places around position 5 are 3
    // to 7; around position 0 they would start at -2 and become 0 to 4; around position 9 they
    // would end at 11 and become 5 to 9. With an even count the spare place goes below the player:
    // four around 5 are 4 to 7. An asker without a score gets the top of the board.
    const Case cases[] = {
        {"in the middle", &players[5], std::nullopt, 5, {3, 4, 5, 6, 7}},
        {"at the top", &players[0], std::nullopt, 5, {0, 1, 2, 3, 4}},
        {"second of the top", &players[1], std::nullopt, 5, {0, 1, 2, 3, 4}},
        {"at the bottom", &players[9], std::nullopt, 5, {5, 6, 7, 8, 9}},
        {"an even window", &players[5], std::nullopt, 4, {4, 5, 6, 7}},
        {"more asked than there are", &players[5], std::nullopt, 20, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"more than the cap of 100", &players[5], std::nullopt, 500, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"without a score", &outsider, std::nullopt, 3, {0, 1, 2}},
        {"about another player", &outsider, players[8].id, 3, {7, 8, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::json body = {{"StatisticName", "Level_4"}, {"MaxResultsCount", c.count}};
        // The field is left out when there is no other player to look at, so those cases also
        // check that the ticket alone picks the centre.
        if (c.about) body["PlayFabId"] = *c.about;
        auto reply = post("GetLeaderboardAroundPlayer", body, c.asker->ticket);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        EXPECT_EQ(positions(reply), c.positions);
    }
    // The player without a score is not on the board.
    auto top = post("GetLeaderboardAroundPlayer", {{"StatisticName", "Level_4"}}, outsider.ticket);
    for (const auto& entry : top.data()["Leaderboard"]) EXPECT_NE(entry["PlayFabId"], outsider.id);
    EXPECT_EQ(top.data()["Leaderboard"].size(), 10u);  // ten by default
}

TEST_P(SocialTest, EqualScoresKeepTheOrderInWhichTheyWereReached) {
    auto players = fillBoard();
    auto page = post("GetLeaderboard",
                     {{"StatisticName", "Level_4"},
                      {"StartPosition", 0},
                      {"MaxResultsCount", 3},
                      {"ProfileConstraints", {{"ShowDisplayName", true}, {"ShowAvatarUrl", true}}}},
                     players[0].ticket);
    ASSERT_EQ(page.status, 200);
    const auto& board = page.data()["Leaderboard"];
    ASSERT_EQ(board.size(), 3u);
    EXPECT_EQ(board[1]["PlayFabId"], players[1].id);
    EXPECT_EQ(board[2]["PlayFabId"], players[2].id);
    EXPECT_EQ(board[1]["StatValue"], 800);
    EXPECT_EQ(board[1]["DisplayName"], "Player1");
    // The name is expected twice: in the entry itself and in the Profile that ProfileConstraints
    // asked for.
    EXPECT_EQ(board[1]["Profile"]["DisplayName"], "Player1");
    EXPECT_EQ(page.data()["Version"], 0);

    // Sending the same score again keeps the earlier place; a new higher score moves up.
    advanceSeconds(5);
    // The clock is now past the time of players[2]. If the repeated 800 took a new time,
    // players[1] would drop behind and position 1 would go to players[2].
    post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_4"}, {"Value", 800}}}}},
         players[1].ticket);
    // A page of one entry starting at 1 reads just the place in dispute. Position counts from the
    // top of the board, so it is 1 although the entry is the first of its page.
    auto again =
        post("GetLeaderboard", {{"StatisticName", "Level_4"}, {"StartPosition", 1}, {"MaxResultsCount", 1}},
             players[0].ticket);
    EXPECT_EQ(again.data()["Leaderboard"][0]["PlayFabId"], players[1].id);
    EXPECT_EQ(again.data()["Leaderboard"][0]["Position"], 1);
    // This lifts the last player from 100 to 950, past the 900 at the top.
    post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_4"}, {"Value", 950}}}}},
         players[9].ticket);
    auto top =
        post("GetLeaderboard", {{"StatisticName", "Level_4"}, {"StartPosition", 0}, {"MaxResultsCount", 1}},
             players[0].ticket);
    EXPECT_EQ(top.data()["Leaderboard"][0]["PlayFabId"], players[9].id);

    // Five places from 8 would reach 12, but the board still has ten entries, because the new
    // scores replaced old ones. The page is cut to 8 and 9 and, unlike a window around a player,
    // is not shifted.
    auto tail =
        post("GetLeaderboard", {{"StatisticName", "Level_4"}, {"StartPosition", 8}, {"MaxResultsCount", 5}},
             players[0].ticket);
    EXPECT_EQ(positions(tail), (std::vector<int64_t>{8, 9}));
    // A start past the end gives an empty list, and so does a statistic that has no scores yet.
    auto beyond =
        post("GetLeaderboard", {{"StatisticName", "Level_4"}, {"StartPosition", 20}}, players[0].ticket);
    EXPECT_TRUE(beyond.data()["Leaderboard"].empty());
    auto empty =
        post("GetLeaderboard", {{"StatisticName", "Level_5"}, {"StartPosition", 0}}, players[0].ticket);
    EXPECT_TRUE(empty.data()["Leaderboard"].empty());
    EXPECT_EQ(post("GetLeaderboard", {{"StatisticName", "Level_4"}}, players[0].ticket).errorCode(),
              1000);  // no start
}

// Places come from counts kept per band of values: they must match a plain count of the board whatever the
// values (negative, at the bands' edges, at the 32-bit ends) and however the values move, also after a
// store whose counts are missing is opened again.
TEST_P(SocialTest, PlacesMatchTheBoardAsValuesMoveAcrossBands) {
    // player is an index into players, values and reached alike.
    struct Move {
        int player;
        int64_t value;
    };
    // The neighbours -1025 and -1024, -1 and 0, and 1023 and 1024 lie on either side of a multiple
    // of 1024. Players 6 and 7 start in a tie at 1024.
    const std::vector<int64_t> start = {-2147483648LL, -1025, -1024, -1, 0, 1023, 1024, 1024, 5000, 2147483647LL};
    // The empty first round checks the starting board. After the last round the order from the top
    // is players 0, 2, 8, 5, 4, 6, 3, 1, 7, 9: player 5 was first to reach 1023 and so leads that
    // tie at position 3, with 4 and 6 behind.
    const std::vector<std::vector<Move>> rounds = {
        {},
        {{0, 2147483647LL}, {4, 1023}},       // up to the top; into a tie at a band's edge
        {{9, -2147483648LL}, {6, 1023}},      // down to the bottom; down one band into the tie
        {{5, 1023}, {2, 999999}, {7, -3000}}, // the same value again keeps its place
    };
    std::vector<Player> players;
    // values and reached are the test's own copy of the board. They must change together with
    // every post, since the expected places are counted from them.
    std::vector<int64_t> values = start;
    std::vector<int64_t> reached(start.size());
    for (size_t i = 0; i < start.size(); ++i) {
        players.push_back(device("bands-" + std::to_string(i)));
        advanceSeconds(1);
        // Read after the clock step and before the post, so that it is the time at which the
        // server receives the score.
        reached[i] = now_.load();
        post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_9"}, {"Value", start[i]}}}}},
             players[i].ticket);
    }
    // Captures by reference, so each call counts from the values as they stand at that moment. A
    // failed ASSERT inside leaves the lambda, not the test.
    auto expectPlaces = [&](const std::string& when) {
        for (size_t i = 0; i < players.size(); ++i) {
            int64_t above = 0;
            for (size_t j = 0; j < players.size(); ++j) {
                // The higher value comes first, then the earlier time, then the smaller player id.
                // The id makes the order complete even when two times are equal.
                const bool before = values[j] > values[i] ||
                                    (values[j] == values[i] &&
                                     (reached[j] < reached[i] || (reached[j] == reached[i] && players[j].id < players[i].id)));
                above += j != i && before;
            }
            // A window of one holds just the asker, so the first entry's Position is the place to
            // compare.
            auto reply = post("GetLeaderboardAroundPlayer", {{"StatisticName", "Level_9"}, {"MaxResultsCount", 1}},
                              players[i].ticket);
            ASSERT_EQ(reply.status, 200) << reply.body.dump();
            EXPECT_EQ(reply.data()["Leaderboard"][0]["Position"], above) << when << ", player " << i;
        }
    };
    for (size_t r = 0; r < rounds.size(); ++r) {
        advanceSeconds(10);
        for (const Move& m : rounds[r]) {
            advanceSeconds(1);
            // This has to come before the value is overwritten. Player 5 sends 1023 again in the
            // last round; the values are equal, so the old time stays and with it the lead over
            // players 4 and 6.
            if (values[m.player] != m.value) reached[m.player] = now_.load();
            values[m.player] = m.value;
            post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level_9"}, {"Value", m.value}}}}},
                 players[m.player].ticket);
        }
        expectPlaces("round " + std::to_string(r));
    }
    // A store written before the counts existed: they are counted when a server opens it.
    std::string error;
    // Opens the same database beside the server in order to remove the counts while leaving the
    // scores in place.
    auto db = wbserver::openDatabase(config_.database, &error);
    ASSERT_TRUE(db) << error;
    db->transaction([](wbserver::Sql& sql) { sql.execute("DELETE FROM board_bands"); });
    server_ = startAnother();
    ASSERT_TRUE(server_);
    // The copy of the board has not changed, so the same places must come back. The players still
    // use the tickets they got before the new server was started.
    expectPlaces("counted again");
}

// Ana and Bob are development friends who both play; Cyd is Ana's friend but never signed in.
class FriendsTest : public ServerTest {
protected:
    // The order matters: an account must exist before a token is asked for it, and linking needs
    // both the token and a signed-in device.
    void SetUp() override {
        ServerTest::SetUp();
        // A skip or a fatal failure in the base set-up returns from that function only, so it has
        // to be checked here before server_ is used.
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(server_->addDevAccount({"ana", "ana-secret", "Ana", {}}, &error)) << error;
        // The friendship is given on Bob's side alone, yet the tests look for Bob from Ana's side,
        // so it has to hold in both directions.
        ASSERT_TRUE(server_->addDevAccount({"bob", "bob-secret", "Bob", {"ana"}}, &error)) << error;
        ASSERT_TRUE(server_->addDevAccount({"cyd", "cyd-secret", "Cyd", {}}, &error)) << error;
        ASSERT_TRUE(server_->addDevFriends("cyd", "ana", &error)) << error;
        anaToken = devToken("ana");
        bobToken = devToken("bob");
        ana = device("ana-phone");
        bob = device("bob-phone");
        ASSERT_EQ(post("LinkFacebookAccount", {{"AccessToken", anaToken}}, ana.ticket).status, 200);
        ASSERT_EQ(post("LinkFacebookAccount", {{"AccessToken", bobToken}}, bob.ticket).status, 200);
        // Differs from the Facebook name Bob, so the tests can tell the game's display name from
        // the Facebook one.
        post("UpdateUserTitleDisplayName", {{"DisplayName", "Bobby"}}, bob.ticket);
    }

    // Sends no ticket; a token, where one is needed, is part of the path. The result is empty when
    // no reply arrived, which is why it is tested before use.
    httplib::Result graph(const std::string& path) {
        httplib::Client client("127.0.0.1", server_->port());
        return client.Get(path.c_str());
    }

    std::string anaToken, bobToken;
    Player ana, bob;
};

TEST_P(FriendsTest, FriendsWhoPlayAreListedWithTheirFacebookIds) {
    // Bob's id as his own token reports it, to be compared with the one shown in Ana's friend
    // list.
    auto me = graph("/graph/v19.0/me?fields=id,first_name&access_token=" + bobToken);
    ASSERT_TRUE(me);
    auto bobGraph = nlohmann::json::parse(me->body);
    // Three ways to ask for Facebook friends: the platform by name, the older flag, and a
    // comma-separated list that also names another platform. Each must find Bob alone.
    for (const nlohmann::json& request :
         {nlohmann::json{{"ExternalPlatformFriends", "Facebook"}},
          nlohmann::json{{"IncludeFacebookFriends", true}},
          nlohmann::json{{"ExternalPlatformFriends", "Facebook, Xbox"},
                         {"ProfileConstraints", {{"ShowDisplayName", true}}}}}) {
        SCOPED_TRACE(request.dump());
        auto reply = post("GetFriendsList", request, ana.ticket);
        ASSERT_EQ(reply.status, 200) << reply.body.dump();
        const auto& friends = reply.data()["Friends"];
        ASSERT_EQ(friends.size(), 1u);
        EXPECT_EQ(friends[0]["FriendPlayFabId"], bob.id);
        EXPECT_EQ(friends[0]["TitleDisplayName"], "Bobby");
        EXPECT_EQ(friends[0]["FacebookInfo"]["FacebookId"], bobGraph["id"]);
        EXPECT_EQ(friends[0]["FacebookInfo"]["FullName"], "Bob");
        // A Profile may appear only where constraints were sent, which is the third request.
        EXPECT_EQ(friends[0].contains("Profile"), request.contains("ProfileConstraints"));
    }
    // Ana's account is linked, but without a word about Facebook the list stays empty. A player
    // with no linked account gets an empty list too, not an error.
    EXPECT_TRUE(post("GetFriendsList", nlohmann::json::object(), ana.ticket).data()["Friends"].empty());
    auto loner = device("loner");
    EXPECT_TRUE(
        post("GetFriendsList", {{"IncludeFacebookFriends", true}}, loner.ticket).data()["Friends"].empty());
}

TEST_P(FriendsTest, TheFriendLeaderboardShowsPlacesOnTheWholeBoard) {
    // The stranger's 30 takes position 0, so Bob's 12 is at 1 and Ana's 7 at 2. Positions counted
    // among friends alone would be 0 and 1. The asker is part of her own friend board.
    auto stranger = device("stranger");
    post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level"}, {"Value", 30}}}}},
         stranger.ticket);
    post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level"}, {"Value", 12}}}}},
         bob.ticket);
    post("UpdatePlayerStatistics", {{"Statistics", {{{"StatisticName", "Level"}, {"Value", 7}}}}},
         ana.ticket);
    auto reply = post("GetFriendLeaderboard",
                      {{"StatisticName", "Level"}, {"StartPosition", 0}, {"IncludeFacebookFriends", true}},
                      ana.ticket);
    ASSERT_EQ(reply.status, 200) << reply.body.dump();
    const auto& board = reply.data()["Leaderboard"];
    ASSERT_EQ(board.size(), 2u);
    EXPECT_EQ(board[0]["PlayFabId"], bob.id);
    EXPECT_EQ(board[0]["StatValue"], 12);
    EXPECT_EQ(board[0]["Position"], 1);
    EXPECT_EQ(board[1]["PlayFabId"], ana.id);
    EXPECT_EQ(board[1]["Position"], 2);
}

TEST_P(FriendsTest, TheGraphSubsetAnswersForValidTokensOnly) {
    auto me = graph("/graph/v19.0/me?fields=id,first_name&access_token=" + anaToken);
    ASSERT_TRUE(me);
    EXPECT_EQ(me->status, 200);
    auto body = nlohmann::json::parse(me->body);
    EXPECT_EQ(body["first_name"], "Ana");
    EXPECT_EQ(body["id"].get<std::string>().size(), 15u);

    auto friends = nlohmann::json::parse(graph("/graph/me/friends?access_token=" + anaToken)->body);
    ASSERT_EQ(friends["data"].size(), 1u);  // Cyd does not play
    EXPECT_EQ(friends["data"][0]["name"], "Bob");
    // The total counts Cyd as well, while the data above lists just the friends who play.
    EXPECT_EQ(friends["summary"]["total_count"], 2);

    // A made-up token, no token at all, and a real one without its first character.
    const std::string refusedPaths[] = {"/graph/me?access_token=wrong", "/graph/v19.0/me/friends",
                                        "/graph/me?access_token=" + bobToken.substr(1)};
    for (const auto& path : refusedPaths) {
        SCOPED_TRACE(path);
        auto refused = graph(path);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 400);
        EXPECT_EQ(nlohmann::json::parse(refused->body)["error"]["code"], 190);
    }
    // The token is valid here and the field is not served, so the code must differ from the one
    // for a refused token.
    EXPECT_EQ(nlohmann::json::parse(
                  graph("/graph/me?fields=birthday&access_token=" + anaToken)->body)["error"]["code"],
              100);

    std::string id = body["id"];
    // No token is sent, and the bare g without a value must not disturb the other parameters. With
    // redirect=false the answer is JSON that describes the picture.
    auto picture = graph("/graph/" + id + "/picture?g&width=128&height=128&redirect=false&type=normal");
    ASSERT_TRUE(picture);
    auto data = nlohmann::json::parse(picture->body)["data"];
    EXPECT_EQ(data["width"], 128);
    EXPECT_FALSE(data["is_silhouette"].get<bool>());
    std::string url = data["url"];
    // graph() takes a path on this server, so the base address is cut off below; this check makes
    // sure that the address really begins with it.
    ASSERT_TRUE(url.starts_with(server_->baseUrl())) << url;
    auto image = graph(url.substr(server_->baseUrl().size()));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->get_header_value("Content-Type"), "image/png");
    EXPECT_TRUE(image->body.starts_with("\x89PNG\r\n\x1a\n"));
    // 128 * 128 * 3 is 49,152 bytes, the size of the bare pixels at three bytes each; the file
    // must be larger than that.
    EXPECT_GT(image->body.size(), 128u * 128u * 3u);

    // Without redirect=false the answer points to the picture. The client does not follow
    // redirects by default, so the 302 itself can be seen.
    auto redirect = graph("/graph/" + id + "/picture");
    ASSERT_TRUE(redirect);
    EXPECT_EQ(redirect->status, 302);
    EXPECT_EQ(nlohmann::json::parse(graph("/graph/123456789/picture?redirect=false")->body)["error"]["code"],
              100);
}

TEST_P(FriendsTest, TheTokenEndpointChecksTheDevelopmentPassword) {
    httplib::Client client("127.0.0.1", server_->port());
    auto good =
        client.Post("/dev/token", R"({"provider": "google", "name": "ana", "password": "ana-secret"})",
                    "application/json");
    ASSERT_TRUE(good);
    EXPECT_EQ(good->status, 200);
    // The token from this endpoint serves as the sign-in code below and then as the access token
    // for the profile, so signing in must not use it up.
    std::string code = nlohmann::json::parse(good->body)["access_token"];
    auto signedIn = post("LoginWithGoogleAccount",
                         {{"TitleId", "WUMB"}, {"ServerAuthCode", code}, {"CreateAccount", true}});
    EXPECT_EQ(signedIn.status, 200);
    // The Google stand-in's signed-in user, for the name and picture the game shows.
    auto googleMe = client.Get(("/dev/me?provider=google&access_token=" + code).c_str());
    ASSERT_TRUE(googleMe);
    auto who = nlohmann::json::parse(googleMe->body);
    // name is the account's sign-in name, while first_name is the display name it was added with.
    EXPECT_EQ(who["name"], "ana");
    EXPECT_EQ(who["first_name"], "Ana");
    EXPECT_EQ(who["id"].get<std::string>().size(), 21u);
    EXPECT_TRUE(who["image_url"].get<std::string>().starts_with(server_->baseUrl() + "/graph/pictures/"));
    // Ana's token for the Facebook side must not open the Google side, although the account name
    // is the same.
    auto crossed = client.Get(("/dev/me?provider=google&access_token=" + anaToken).c_str());
    ASSERT_TRUE(crossed);
    EXPECT_EQ(crossed->status, 400);
    auto bad = client.Post("/dev/token", R"({"provider": "google", "name": "ana", "password": "guess"})",
                           "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);
    EXPECT_FALSE(nlohmann::json::parse(bad->body).contains("access_token"));
}

// Parameterised tests run only when their suite is instantiated, so each fixture needs its own
// line.
WB_ON_EVERY_STORE(SocialTest);
WB_ON_EVERY_STORE(FriendsTest);

}  // namespace
