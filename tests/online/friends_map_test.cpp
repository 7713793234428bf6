// Friends on the map, end to end against the real server: three development accounts who are friends each
// reach a level; each of them then sees the other two beside the markers of their levels with their own
// pictures, never itself, and their own picture in the top strip; signing in again adds no one twice.
#include <gtest/gtest.h>
#include <httplib.h>

#include "game/online/avatar_references.h"
#include "game/online/facebook_manager.h"
#include "game/online/friend_avatars.h"
#include "game/online/network_data_manager.h"
#include "game/online/network_friends_manager.h"
#include "game/online/network_manager.h"
#include "game/online/player_avatar.h"
#include "game/scenes/map_scene.h"
#include "game/ui/level_map.h"
#include "game_server_support.h"
#include "support/temp_dir.h"

namespace {

using wb::online::NetworkFriendsManager;
using wb::online::NetworkManager;

struct Player {
    const char* name;
    int level;
};

// A friend's avatar shows the shared picture record's picture, whether it was known before the avatar was
// made or arrives afterwards; until then the friend's default avatar.
TEST(FriendsOnMap, AvatarsShowThePictureWheneverItArrives) {
    NetworkManager::resetStatics();
    NetworkManager::userID = "ME";
    for (const char* id : {"F1", "F2"}) {
        wb::online::FriendData f;
        f.FacebookID = std::string("1") + id;
        f.name = id;
        f.profilePicData = {id, "fb://1", ""};
        NetworkFriendsManager::AddFriend(f);
    }
    NetworkFriendsManager::findPicture("F1")->picture = "picture/known-before";
    wb::Engine engine;
    auto& manager = engine.createObject("FriendAvatars").addComponent<wb::online::AvatarManager>();
    ASSERT_EQ(manager.avatars.size(), 2u);
    EXPECT_EQ(manager.avatars[0]->image->sprite(), "picture/known-before");
    EXPECT_EQ(manager.avatars[1]->image->sprite(), wb::online::defaultAvatarArt("fb://1", "F2"));
    NetworkFriendsManager::findPicture("F2")->picture = "picture/arrived";
    NetworkManager::OnPictureLoaded.raise("F2");
    EXPECT_EQ(manager.avatars[1]->image->sprite(), "picture/arrived");
    EXPECT_EQ(manager.avatars[0]->image->sprite(), "picture/known-before");
    NetworkManager::resetStatics();
}

// Friends who reached the same level fan out from its marker, so that each face shows.
TEST(FriendsOnMap, FriendsAtOneLevelFanOut) {
    NetworkManager::resetStatics();
    NetworkManager::userID = "ME";
    wbtest::TempDir dir;
    auto store = wb::SettingsStore::open(dir.path());
    wb::Engine engine;
    engine.setSettings(store.get());
    wb::Object& canvas = engine.createObject("Canvas");
    canvas.addComponent<wb::Canvas>();
    wb::LevelMap& map = wb::buildLevelMap(canvas, 12, 170.f);
    for (int i = 0; i < 7; ++i) {
        wb::online::FriendData f;
        f.FacebookID = std::to_string(100 + i);
        f.name = "F" + std::to_string(i);
        f.level = i < 6 ? 5 : 9;  // six at level 5, one at level 9
        f.profilePicData = {"F" + std::to_string(i), "", ""};
        NetworkFriendsManager::AddFriend(f);
    }
    auto& manager = map.content->object().addComponent<wb::online::AvatarManager>();
    ASSERT_EQ(manager.avatars.size(), 7u);
    auto at = [&](std::size_t i) { return manager.avatars[i]->object().getComponent<wb::RectTransform>()->position(); };
    const wb::Vec2 five = wb::LevelMap::markerPosition(5), nine = wb::LevelMap::markerPosition(9);
    EXPECT_FLOAT_EQ(at(0).x, five.x + wb::online::kAvatarOffset);
    EXPECT_FLOAT_EQ(at(0).y, five.y + wb::online::kAvatarOffset);
    for (std::size_t i = 1; i < 6; ++i) {
        const float steps = static_cast<float>(std::min<std::size_t>(i, wb::online::kAvatarFanMax));
        EXPECT_FLOAT_EQ(at(i).x, at(0).x - steps * wb::online::kAvatarFanStep.x) << i;
        EXPECT_FLOAT_EQ(at(i).y, at(0).y + steps * wb::online::kAvatarFanStep.y) << i;
    }
    EXPECT_FLOAT_EQ(at(6).x, nine.x + wb::online::kAvatarOffset) << "alone at its level";
    // Placing again (the next map state) keeps every avatar where it was.
    const wb::Vec2 before = at(3);
    manager.placeFriends();
    EXPECT_FLOAT_EQ(at(3).x, before.x);
    NetworkManager::resetStatics();
}

// A store whose friends list is empty and answers at once.
class NoFriends : public wb::online::IFriendsManager {
public:
    void GetFriends(std::function<void(const std::vector<wb::online::FriendEntry>&)> cb) override { cb({}); }
    void PlaceFriendsPositionsOnMap(std::function<void(const std::map<std::string, int>&)>) override {}
    void GetLeadboardOnLevel(int, std::function<void(const std::vector<wb::online::LeadboardPlayerData>&)>) override {}
    void Logout() override {}
};

// The player's own picture is known at every login: again after a logout, and anew when the avatar changed.
TEST(FriendsOnMap, ThePlayersOwnPictureComesWithEveryLogin) {
    NetworkManager::resetStatics();
    wb::Engine engine;
    NetworkManager& hub = NetworkManager::build(engine);
    hub.isLoggedIn = true;
    NetworkManager::userID = "ME";
    int shown = 0;
    auto counted = NetworkManager::OnPlayerPictureLoaded.subscribe([&] { ++shown; });
    wb::online::FacebookManager::CurrProfileAvatarUrl = "";
    {
        NetworkFriendsManager front(std::make_unique<NoFriends>());
        front.GetFriends();
        EXPECT_EQ(NetworkFriendsManager::profilePic, wb::online::defaultAvatarArt("", "ME")) << "no avatar";
        EXPECT_EQ(shown, 1);
        front.Logout();
        EXPECT_EQ(NetworkFriendsManager::profilePic, "");
    }
    {
        NetworkFriendsManager front(std::make_unique<NoFriends>());
        front.GetFriends();
        EXPECT_EQ(NetworkFriendsManager::profilePic, wb::online::defaultAvatarArt("", "ME")) << "signed in again";
        EXPECT_EQ(shown, 2);
        wb::online::FacebookManager::CurrProfileAvatarUrl = "gs://b/avatars/avatar_5.png";
        front.GetFriends();
        EXPECT_EQ(NetworkFriendsManager::profilePic, "avatar_5") << "a new avatar";
        EXPECT_EQ(NetworkFriendsManager::profilePicsList.size(), 1u);
    }
    wb::online::FacebookManager::CurrProfileAvatarUrl.clear();
    NetworkManager::resetStatics();
}

TEST(FriendsOnMap, EachFriendStandsAtTheLevelItReached) {
    wbtest::TempDir serverDir{"wb_friends_server_"};
    const std::string db = (serverDir.path() / "cloud.db").string();
    wbtest::ServerProcess server(db);
    const std::vector<Player> players = {{"ana", 4}, {"bob", 7}, {"cyd", 2}};
    for (const Player& p : players) server.addDevAccount(p.name, std::string(p.name) + "-secret");
    for (auto [a, b] : {std::pair{"ana", "bob"}, std::pair{"ana", "cyd"}, std::pair{"bob", "cyd"}}) {
        std::string line;
        ASSERT_EQ(wbtest::runServer({"--db", db, "dev-friends", a, b}, "", &line), 0) << line;
    }
    server.start();

    std::vector<wbtest::TempDir> dirs(players.size());
    std::map<std::string, std::string> idOf;       // name -> backend id
    std::map<std::string, std::string> pictureOf;  // name -> the art of the social account's picture
    httplib::Client direct(server.url());
    for (std::size_t i = 0; i < players.size(); ++i) {
        wbtest::Device d(dirs[i].path(), server.url());
        ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
        d.account = wb::online::DevCredentials{players[i].name, std::string(players[i].name) + "-secret"};
        d.facebookLogin();
        ASSERT_TRUE(d.framesUntil(
            [&] { return d.authType() == wb::online::Authtypes::Facebook && d.loggedIn() && !d.busy(); }));
        NetworkManager::dataManager->dataManager->SetPlayerLevel(players[i].level);
        d.frames(2);
        idOf[players[i].name] = d.userId();
        // The picture the provider hands out for the account, as the game names it once drawn.
        const std::string facebookId = wb::online::FacebookManager::facebook->CurrentAccessToken()->UserId;
        auto picture = direct.Get("/graph/pictures/" + facebookId + ".png?size=128");
        ASSERT_TRUE(picture);
        pictureOf[players[i].name] = "picture/" + wb::online::hex64(wb::online::fnv1a64(picture->body));
    }

    for (std::size_t i = 0; i < players.size(); ++i) {
        SCOPED_TRACE(players[i].name);
        wbtest::Device d(dirs[i].path(), server.url());
        ASSERT_TRUE(d.framesUntil([&] { return d.loggedIn() && !d.busy(); }));
        wb::registerMapScene(d.engine());
        d.engine().loadSceneNow("map");
        auto* holder = d.engine().find("FriendAvatars", true);
        ASSERT_NE(holder, nullptr);
        auto* manager = holder->getComponent<wb::online::AvatarManager>();
        auto pictured = [](const wb::online::FriendAvatar& a) { return a.image->sprite().starts_with("picture/"); };
        ASSERT_TRUE(d.framesUntil([&] {
            return manager->avatars.size() == 2 && manager->avatars[0]->level > 0 &&
                   manager->avatars[1]->level > 0 && pictured(*manager->avatars[0]) && pictured(*manager->avatars[1]);
        }));
        for (const Player& other : players) {
            if (other.name == std::string(players[i].name)) continue;
            const std::string& id = idOf[other.name];
            wb::online::FriendAvatar* shown = nullptr;
            for (const auto& a : manager->avatars) {
                if (a->userID == id) shown = a.get();
            }
            ASSERT_NE(shown, nullptr) << other.name << " is on the map";
            EXPECT_EQ(shown->level, other.level);
            EXPECT_EQ(shown->label->text(), other.name);
            EXPECT_EQ(shown->image->sprite(), pictureOf[other.name]) << "the friend's own picture";
            EXPECT_TRUE(shown->object().activeInHierarchy());
            const wb::Vec2 marker = wb::LevelMap::markerPosition(other.level);
            const wb::Vec2 at = shown->object().getComponent<wb::RectTransform>()->position();
            EXPECT_FLOAT_EQ(at.x, marker.x + wb::online::kAvatarOffset);
            EXPECT_FLOAT_EQ(at.y, marker.y + wb::online::kAvatarOffset);
        }
        for (const auto& a : manager->avatars)
            EXPECT_NE(a->userID, idOf[players[i].name]) << "never the player";
        // The player's own picture in the top strip.
        auto* own = d.engine().find("PlayerAvatar", true);
        ASSERT_NE(own, nullptr);
        auto* ownAvatar = own->getComponent<wb::online::PlayerAvatar>();
        ASSERT_TRUE(d.framesUntil([&] { return ownAvatar->image->visible(); }));
        EXPECT_EQ(ownAvatar->image->sprite(), pictureOf[players[i].name]);

        // Signing in again (the login event once more) adds no friend and no picture record twice.
        const std::size_t friends = NetworkFriendsManager::Friends.size();
        const std::size_t pictures = NetworkFriendsManager::profilePicsList.size();
        EXPECT_EQ(friends, 3u) << "the player's own entry and two friends";
        NetworkManager::OnLoginEvent.raise();
        d.frames(5);
        EXPECT_EQ(NetworkFriendsManager::Friends.size(), friends);
        EXPECT_EQ(NetworkFriendsManager::profilePicsList.size(), pictures);
        EXPECT_EQ(manager->avatars.size(), 2u);
    }
}

}  // namespace
