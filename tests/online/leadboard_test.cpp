// The level leaderboard: the strip's layout of the rows (places, "YOU", rows without a score, the scroll
// position that brings the player's own entry into view), the front's merging of an answer, and end to end
// against the real server the board around a signed-in player, with ties and a player with no score yet.
#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

#include "engine/engine.h"
#include "engine/ui.h"
#include "game/online/avatar_references.h"
#include "game/online/data_manager.h"
#include "game/online/friends_manager.h"
#include "game/online/leadboard_strip.h"
#include "game/online/network_data_manager.h"
#include "game/online/network_friends_manager.h"
#include "game/online/network_manager.h"
#include "game/online/online_hooks.h"
#include "game/ui/menu_manager.h"
#include "game/ui/ui_kit.h"
#include "game_server_support.h"
#include "support/temp_dir.h"

namespace {

using wb::online::LeadboardManager;
using wb::online::LeadboardObject;
using wb::online::LeadboardPlayerData;
using wb::online::NetworkManager;

std::vector<LeadboardPlayerData> tenRows(const std::string& playerAt500) {
    std::vector<LeadboardPlayerData> rows;
    for (int i = 0; i < 10; ++i) {
        const int score = 900 - 100 * i;
        std::string id = score == 500 && !playerAt500.empty() ? playerAt500 : "P" + std::to_string(i);
        // Handed over out of order: the strip sorts.
        rows.insert(i % 2 ? rows.end() : rows.begin(),
                    {"name" + std::to_string(i), id, "", i, score, "", ""});
    }
    return rows;
}

// The readers of the board and the friends' levels take only numbers that can be true: a score and a
// place not negative and below the bounds, a level the game has; a list far longer than asked for is read
// up to a bound.
TEST(LeadboardAnswers, NumbersOutOfRangeAreLeftOutAndLongListsCut) {
    wb::online::onlineHooks().levelCount = [] { return 30; };
    auto row = [](const std::string& id, long long value, long long position) {
        return nlohmann::json{{"PlayFabId", id}, {"StatValue", value}, {"Position", position}};
    };
    nlohmann::json board = {{"Leaderboard",
                             {row("ok", 500, 0), row("negative", -5, 1), row("huge", 2147483647, 2),
                              row("bad-place", 10, -1), row("far-place", 10, 2147483647), row("last", 0, 3)}}};
    std::vector<std::string> kept;
    for (const auto& r : wb::online::PlayFabFriendsManager::readLeadboard(board)) kept.push_back(r.userID);
    EXPECT_EQ(kept, (std::vector<std::string>{"ok", "last"}));

    nlohmann::json levels = {{"Leaderboard",
                              {row("a", 12, 0), row("zero", 0, 1), row("negative", -5, 2), row("above", 31, 3),
                               row("huge", 2147483647, 4), row("last", 30, 5)}}};
    const auto read = wb::online::PlayFabFriendsManager::readLevels(levels);
    EXPECT_EQ(read, (std::map<std::string, int>{{"a", 12}, {"last", 30}}));

    nlohmann::json many = {{"Leaderboard", nlohmann::json::array()}};
    for (int i = 0; i < 5000; ++i) many["Leaderboard"].push_back(row("P" + std::to_string(i), 100, i));
    EXPECT_EQ(wb::online::PlayFabFriendsManager::readLeadboard(many).size(), 1000u);
    wb::online::onlineHooks() = {};
}

struct StripCase {
    const char* what;
    std::vector<LeadboardPlayerData> rows;
    std::size_t entries;
    float scroll;
    int youAt;  // entry showing "YOU", -1: none
    std::string note = "";  // the strip's own line
};

TEST(LeadboardStrip, LaysOutRowsBestFirstAndScrollsToThePlayer) {
    const std::vector<StripCase> cases = {
        {"ten rows, the player at 500", tenRows("ME"), 9, 4.f / 9.f, 4},
        {"the player not on the board", tenRows(""), 9, 5.f / 9.f, -1},
        {"a single row", {{"solo", "ME", "", 0, 40, "", ""}}, 1, 0.f, 0},
        {"only rows without a score",
         {{"a", "A", "", 0, 0, "", ""}, {"b", "B", "", 1, 0, "", ""}},
         0,
         1.f,
         -1,
         wb::online::kNoScoresYet},
        {"nobody on the board yet", {}, 0, 0.f, -1, wb::online::kNoScoresYet},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.what);
        NetworkManager::resetStatics();
        NetworkManager::userID = "ME";
        wb::Engine engine;
        wb::Object& canvas = engine.createObject("Canvas");
        canvas.addComponent<wb::Canvas>();
        wb::Object& popup = wb::ui::popupRoot(canvas, "MenuPlay");
        wb::Object& strip = wb::online::buildLeadboardStrip(popup);
        auto* manager = strip.getComponent<LeadboardManager>();
        ASSERT_NE(manager, nullptr);
        // Opening the menu twice shows the fresh list each time, never a doubled one.
        for (int opening = 0; opening < 2; ++opening) {
            popup.setActive(true);
            EXPECT_TRUE(NetworkManager::leadboardList.empty())
                << "opening the menu drops the last level's rows";
            NetworkManager::leadboardList = c.rows;
            NetworkManager::OnLevelLeadboardLoaded.raise();
            ASSERT_EQ(manager->playerIconsList.size(), c.entries);
            EXPECT_EQ(strip.findChild("Slot")->findChild("Score")->getComponent<wb::UiText>()->text(), c.note);
            EXPECT_FLOAT_EQ(manager->scrollPosition, c.scroll);
            int previous = INT32_MAX;
            for (std::size_t i = 0; i < c.entries; ++i) {
                LeadboardObject& e = *manager->playerIconsList[i];
                EXPECT_EQ(e.place->text(), std::to_string(i + 1)) << "places are shown from 1";
                EXPECT_LE(e.playerData.score, previous);
                previous = e.playerData.score;
                const bool you = static_cast<int>(i) == c.youAt;
                EXPECT_EQ(e.playerName->text() == "YOU", you) << "entry " << i;
                if (!you) {
                    EXPECT_EQ(e.playerName->text(), e.playerData.Name);
                }
            }
            popup.setActive(false);
            engine.frame(1.f / 60.f);
            EXPECT_TRUE(manager->playerIconsList.empty());
        }
    }
    NetworkManager::resetStatics();
}

TEST(LeadboardStrip, SignedOutShowsTheLocalBestScore) {
    NetworkManager::resetStatics();
    wbtest::TempDir dir;
    auto store = wb::SettingsStore::open(dir.path());
    store->setInt("OpenLevel", 7);
    store->setInt("Score7", 1234);
    wb::Engine engine;
    engine.setSettings(store.get());
    wb::Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<wb::Canvas>();
    wb::Object& popup = wb::ui::popupRoot(canvas, "MenuPlay");
    wb::Object& strip = wb::online::buildLeadboardStrip(popup);
    popup.setActive(true);
    auto* label = strip.findChild("Slot/Score")->getComponent<wb::UiText>();
    EXPECT_NE(label->text().find("1234"), std::string::npos) << label->text();
    popup.setActive(false);
    EXPECT_EQ(label->text(), "");
}

// The picture column: a row whose player's picture is known shows it; the others show their default
// avatar until the picture arrives, then the picture.
TEST(LeadboardStrip, EntriesShowThePlayersPictures) {
    NetworkManager::resetStatics();
    NetworkManager::userID = "ME";
    using wb::online::NetworkFriendsManager;
    NetworkFriendsManager::AddProfilePicData({"ME", "gs://b/avatars/avatar_2.png", "picture/mine"});
    NetworkFriendsManager::AddProfilePicData({"A", "fb://1", ""});
    wb::Engine engine;
    wb::Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<wb::Canvas>();
    wb::Object& popup = wb::ui::popupRoot(canvas, "MenuPlay");
    auto* manager = wb::online::buildLeadboardStrip(popup).getComponent<LeadboardManager>();
    popup.setActive(true);
    NetworkManager::leadboardList = {{"me", "ME", "gs://b/avatars/avatar_2.png", 1, 50, "", "", ""},
                                     {"ana", "A", "fb://1", 0, 90, "", "", ""},
                                     {"bob", "B", "", 2, 10, "", "", ""}};
    NetworkManager::OnLevelLeadboardLoaded.raise();
    ASSERT_EQ(manager->playerIconsList.size(), 3u);
    auto icon = [&](std::size_t i) { return manager->playerIconsList[i]->icon->sprite(); };
    EXPECT_EQ(icon(0), wb::online::defaultAvatarArt("fb://1", "A")) << "not known yet";
    EXPECT_EQ(icon(1), "picture/mine");
    EXPECT_EQ(icon(2), wb::online::defaultAvatarArt("", "B"));
    NetworkFriendsManager::findPicture("A")->picture = "picture/ana";
    NetworkManager::OnPictureLoaded.raise("A");
    EXPECT_EQ(icon(0), "picture/ana");
    EXPECT_EQ(manager->playerIconsList[0]->playerData.picture, "picture/ana");
    EXPECT_EQ(icon(2), wb::online::defaultAvatarArt("", "B")) << "another player's picture changes nothing here";
    NetworkManager::resetStatics();
}

class NoStore : public wb::online::IFriendsManager {
public:
    void GetFriends(std::function<void(const std::vector<wb::online::FriendEntry>&)>) override {}
    void PlaceFriendsPositionsOnMap(std::function<void(const std::map<std::string, int>&)>) override {}
    void GetLeadboardOnLevel(int, std::function<void(const std::vector<LeadboardPlayerData>&)>) override {}
    void Logout() override {}
};

TEST(LeadboardFront, KeepsTheFirstRowOfAPlayerAndRecordsEveryPicture) {
    NetworkManager::resetStatics();
    wb::online::NetworkFriendsManager front(std::make_unique<NoStore>());
    front.OnLeadboardLoaded({{"ana", "A", "fb://1", 0, 90, "", ""},
                             {"bob", "B", "gs://bucket/avatars/avatar_2.png", 1, 80, "", ""},
                             {"ana again", "A", "", 2, 70, "", ""}});
    ASSERT_EQ(NetworkManager::leadboardList.size(), 2u);
    EXPECT_EQ(NetworkManager::leadboardList[0].Name, "ana");
    ASSERT_NE(front.findPicture("B"), nullptr);
    EXPECT_EQ(front.findPicture("B")->imageUrl, "gs://bucket/avatars/avatar_2.png");
    EXPECT_EQ(wb::online::NetworkFriendsManager::profilePicsList.size(), 2u);

    // A new best score of the player shows in its own row at once, and only there.
    NetworkManager::userID = "B";
    wb::online::PlayFabDataManager().SetPlayerScore(3, 999);
    EXPECT_EQ(NetworkManager::leadboardList[1].score, 999);
    EXPECT_EQ(NetworkManager::leadboardList[0].score, 90);
    NetworkManager::resetStatics();
}

// ---- end to end

TEST(LeadboardEndToEnd, TheBoardAroundTheSignedInPlayer) {
    wbtest::TempDir serverDir{"wb_board_server_"};
    wbtest::ServerProcess server((serverDir.path() / "cloud.db").string());
    server.start({"--no-run-checks"});  // the boards are filled by plain statistics
    wbtest::TempDir dir;
    wbtest::Device d(dir.path(), server.url(), 3);
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
    // The score the player will win level 3 with, and fourteen players around it: seven above, two tied
    // just above, five below, and one with no score yet.
    const int won = 5000;
    for (int i = 0; i < 14; ++i) {
        const int score = won + (i == 8 ? 50 : 750 - 100 * i);
        wbtest::boardPlayer(server.url(), "player" + std::to_string(i), {{"Level_3", score}});
    }
    wbtest::boardPlayer(server.url(), "noscore", {});

    // Without a score of its own the player sees the top of the board.
    wb::MenuManager::OnMenuLeadboard.raise();
    ASSERT_TRUE(d.framesUntil([] { return !NetworkManager::leadboardList.empty(); }));
    ASSERT_EQ(NetworkManager::leadboardList.size(), 10u);
    EXPECT_EQ(NetworkManager::leadboardList[0].Name, "player0");
    EXPECT_EQ(NetworkManager::leadboardList[0].score, won + 750);
    EXPECT_EQ(NetworkManager::leadboardList[0].position, 0);

    // The player's best score goes up as after a won level: it lands after the two players tied just above;
    // the next menu asks for the board again, now around the player.
    NetworkManager::dataManager->dataManager->SetPlayerScore(3, won);
    d.frames(2);
    wb::MenuManager::OnMenuLeadboard.raise();
    ASSERT_TRUE(d.framesUntil([] {
        for (const auto& r : NetworkManager::leadboardList)
            if (NetworkManager::IsYou(r.userID)) return true;
        return false;
    }));
    const auto& rows = NetworkManager::leadboardList;
    ASSERT_EQ(rows.size(), 10u);
    int own = -1, tied = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (NetworkManager::IsYou(rows[i].userID)) own = static_cast<int>(i);
        if (rows[i].score == won + 50) ++tied;
        if (i > 0) {
            EXPECT_EQ(rows[i].position, rows[i - 1].position + 1) << "places follow each other";
        }
    }
    ASSERT_GE(own, 0);
    EXPECT_EQ(rows[static_cast<std::size_t>(own)].score, won);
    EXPECT_EQ(rows[static_cast<std::size_t>(own)].position, 9) << "after the seven above and the two tied";
    EXPECT_EQ(own, 4) << "the window keeps the player in its middle";
    EXPECT_EQ(tied, 2);
    for (const auto& r : rows) EXPECT_NE(r.Name, "noscore") << "a player without a score is not on the board";

    // Every row gets a picture: the player, a guest, has a stored default avatar given at the first
    // sign-in; the others have no avatar and show their default avatar.
    ASSERT_TRUE(d.framesUntil([&] {
        for (const auto& r : rows) {
            const auto* p = wb::online::NetworkFriendsManager::findPicture(r.userID);
            if (!p || p->picture.empty()) return false;
        }
        return true;
    }));
    const auto& mine = rows[static_cast<std::size_t>(own)];
    ASSERT_TRUE(mine.imageUrl.starts_with("gs://wumbleton-avatars/avatars/avatar_")) << mine.imageUrl;
    httplib::Client direct(server.url());
    auto stored = direct.Get(wb::online::storageMediaPath("wumbleton-avatars", mine.imageUrl.substr(23)));
    ASSERT_TRUE(stored && stored->status == 200);
    EXPECT_EQ(wb::online::NetworkFriendsManager::findPicture(mine.userID)->picture,
              "picture/" + wb::online::hex64(wb::online::fnv1a64(stored->body)));
    EXPECT_EQ(wb::online::NetworkFriendsManager::profilePic,
              wb::online::NetworkFriendsManager::findPicture(mine.userID)->picture);
    for (const auto& r : rows) {
        if (NetworkManager::IsYou(r.userID)) continue;
        EXPECT_EQ(wb::online::NetworkFriendsManager::findPicture(r.userID)->picture,
                  wb::online::defaultAvatarArt("", r.userID));
    }
}

// The entries of the strip under `menu`, as the player sees them: place, name and score.
struct ShownEntry {
    std::string place, name, score;
};
std::vector<ShownEntry> stripOf(wb::Engine& engine, const char* menu) {
    std::vector<ShownEntry> out;
    wb::Object* popup = engine.find(menu, true);
    wb::Object* strip = popup ? popup->findChild("Leadboard") : nullptr;
    auto* manager = strip ? strip->getComponent<LeadboardManager>() : nullptr;
    if (!manager) return out;
    for (const auto& e : manager->playerIconsList) {
        if (e) out.push_back({e->place->text(), e->playerName->text(), e->score->text()});
    }
    return out;
}

// Signed in on a level nobody has scored on, the pre-level menu shows no empty band over the map; the band
// comes with the first board that has a row.
TEST(LeadboardEndToEnd, ABoardNobodyScoredOnShowsNoEmptyBand) {
    wbtest::TempDir serverDir{"wb_board_server_"};
    wbtest::ServerProcess server((serverDir.path() / "cloud.db").string());
    server.start({"--no-run-checks"});  // the boards are filled by plain statistics
    wbtest::TempDir dir;
    wbtest::Device d(dir.path(), server.url(), 3, "map");
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
    wb::Object* menu = d.engine().find("MenuPlay", true);
    ASSERT_NE(menu, nullptr);
    menu->setActive(true);
    wb::MenuManager::OnMenuLeadboard.raise();
    d.frames(120);  // the board's empty answer is in
    wb::Object* back = menu->findChild("Leadboard")->findChild("Back");
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->activeSelf()) << "an empty board shows no band";

    wbtest::boardPlayer(server.url(), "ana", {{"Level_3", 700}});
    wb::MenuManager::OnMenuLeadboard.raise();
    ASSERT_TRUE(d.framesUntil([&] { return stripOf(d.engine(), "MenuPlay").size() == 1; }));
    EXPECT_TRUE(back->activeSelf());
}

TEST(LeadboardEndToEnd, TheWinMenuShowsTheNewBestAndTheFailMenuTheBoard) {
    wbtest::TempDir serverDir{"wb_board_server_"};
    wbtest::ServerProcess server((serverDir.path() / "cloud.db").string());
    server.start({"--no-run-checks"});  // the boards are filled by plain statistics
    for (int score : {90000, 1, 2}) wbtest::boardPlayer(server.url(), "p" + std::to_string(score), {{"Level_3", score}});
    wbtest::TempDir dir;
    wbtest::Device d(dir.path(), server.url(), 3);
    ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));

    // The first score of the player on this level: the win menu's board has it, second after the 90000.
    ASSERT_TRUE(d.win(3000));
    const std::string won = std::to_string(wb::mainscript::score);
    ASSERT_TRUE(d.framesUntil([&] { return stripOf(d.engine(), "MenuWin").size() == 4; }));
    auto shown = stripOf(d.engine(), "MenuWin");
    EXPECT_EQ(shown[0].score, "90000");
    EXPECT_EQ(shown[1].place, "2");
    EXPECT_EQ(shown[1].name, "YOU");
    EXPECT_EQ(shown[1].score, won);
    EXPECT_EQ(shown[3].place, "4");

    // The fail menu shows the board too (the player's best from the win).
    wb::GameEvent::changeStatus(wb::GameState::GameOver);
    ASSERT_TRUE(d.framesUntil([&] { return stripOf(d.engine(), "MenuFailed").size() == 4; }));
    shown = stripOf(d.engine(), "MenuFailed");
    EXPECT_EQ(shown[1].name, "YOU");
    EXPECT_EQ(shown[1].score, won);
}

TEST(LeadboardStrip, OfflineTheMenusShowTheLocalBestBelowTheirPanels) {
    wbtest::TempDir dir;
    wbtest::Device d(dir.path(), "", 3);
    ASSERT_TRUE(d.win(2000));
    d.frames(5);
    const int best = d.store().getInt(wb::keys::score(3), 0);
    ASSERT_GT(best, 0);
    wb::Object* win = d.engine().find("MenuWin", true);
    ASSERT_NE(win, nullptr);
    wb::Object* label = win->findChild("Leadboard/Slot/Score");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getComponent<wb::UiText>()->text(), "Your best: " + std::to_string(best));

    // Each strip sits below its menu's panel and on the screen (1920 reference pixels high).
    for (const char* menu : {"MenuWin", "MenuFailed"}) {
        SCOPED_TRACE(menu);
        wb::Object* popup = d.engine().find(menu, true);
        ASSERT_NE(popup, nullptr);
        auto* panel = popup->findChild("Panel")->getComponent<wb::RectTransform>();
        auto* strip = popup->findChild("Leadboard")->getComponent<wb::RectTransform>();
        const float panelBottom = panel->position().y - panel->size().y / 2;
        EXPECT_LT(strip->position().y + strip->size().y / 2, panelBottom);
        EXPECT_GT(strip->position().y - strip->size().y / 2, -960.f);
    }
}

}  // namespace
