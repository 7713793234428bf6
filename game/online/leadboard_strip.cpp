#include "game/online/leadboard_strip.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/language.h"
#include "engine/log.h"
#include "engine/settings_store.h"
#include "game/online/avatar_references.h"
#include "game/online/network_friends_manager.h"
#include "game/online/network_manager.h"
#include "game/online/playfab_auth_service.h"
#include "game/online/run_watch.h"
#include "game/progress/profile_keys.h"
#include "game/ui/ui_kit.h"

namespace wb::online {

namespace {

constexpr float kStripWidth = 860.f;
constexpr float kStripHeight = 250.f;
constexpr float kStripGap = 20.f;  // between the popup's panel and the strip
constexpr float kEntryWidth = 160.f;
constexpr float kEntryHeight = 230.f;
constexpr Color kYou = Color::rgb(255, 214, 40);
constexpr float kPlaySize = 64.f;

bool signedIn() {
    return NetworkManager::THIS && NetworkManager::THIS->isLoggedIn;
}

// The level the strip's menus are about (the level chosen to play; 0 reads as 1).
int levelOnStrip() {
    SettingsStore* store = Engine::current().settingsStore();
    return std::max(1, store ? store->getInt(keys::OpenLevel, 1) : 1);
}

// Entries sit side by side from the content's left edge, so index 3 is placed at x = 480. The
// content needs a matching width, which ShowLeadboard() sets afterwards.
LeadboardObject& buildEntry(Object& content, std::size_t index) {
    Object& e = ui::element(content, str("Entry", index), {0.f, 0.5f}, {0.f, 0.5f},
                            {static_cast<float>(index) * kEntryWidth, 0.f}, {kEntryWidth, kEntryHeight});
    auto& entry = e.addComponent<LeadboardObject>();
    entry.place = &ui::label(e, "Place", "", {0.f, 92.f}, {150.f, 44.f}, 34.f);
    entry.icon = &ui::image(e, "Icon", "", {0.f, 22.f}, {92.f, 92.f});
    entry.playerName = &ui::label(e, "Name", "", {0.f, -48.f}, {156.f, 40.f}, 28.f);
    entry.score = &ui::label(e, "Score", "", {0.f, -90.f}, {156.f, 40.f}, 30.f);
    return entry;
}

}  // namespace

// ---- LeadboardObject

void LeadboardObject::setPlayerData(const LeadboardPlayerData& row) {
    // The entry keeps its own copy, so clearing or sorting the shared list later does not change
    // what it shows.
    playerData = row;
    SetupUI();
}

void LeadboardObject::SetupUI() {
    SetUpPlayerData();
    WaitForPicture();
}

void LeadboardObject::WaitForPicture() {
    // The row's default avatar until its picture is known; a picture that never comes leaves it there.
    const ProfilePicData* record = NetworkFriendsManager::findPicture(playerData.userID);
    // A record without a picture counts as not known yet, so the entry falls through to the
    // default avatar and waits.
    if (record && !record->picture.empty()) {
        showPicture(record->picture);
        return;
    }
    showPicture(defaultAvatarArt(playerData.imageUrl, playerData.userID));
    pictureLoaded_ = NetworkManager::OnPictureLoaded.subscribe([this](const std::string& userID) {
        // The event is raised for any player's picture, so each waiting entry picks out its own
        // id. Once it has a picture it drops the subscription.
        if (userID != playerData.userID) return;
        const ProfilePicData* r = NetworkFriendsManager::findPicture(userID);
        if (!r || r->picture.empty()) return;
        showPicture(r->picture);
        pictureLoaded_ = {};
    });
}

void LeadboardObject::showPicture(const std::string& art) {
    playerData.picture = art;
    if (icon) icon->setSprite(art);
}

void LeadboardObject::SetUpPlayerData() {
    if (place) place->setText(str(playerData.position));
    if (score) score->setText(str(playerData.score));
    if (!playerName) return;
    if (NetworkManager::IsYou(playerData.userID)) {
        playerName->setText(tr("YOU"));
        playerName->setColor(kYou);
    } else {
        playerName->setText(playerData.Name);
        playerName->setColor(ui::kTitle);
    }
}

void LeadboardObject::showPlayButton(int level) {
    if (object().findChild("Play")) return;
    ui::iconButton(object(), "Play", "icon_play", {54.f, 48.f}, kPlaySize,
                   [level, id = playerData.userID, name = playerData.Name] {
                       const bool you = NetworkManager::IsYou(id);
                       watchStoredRun(Engine::current(), level, id, you ? "YOU" : name);
                   });
}

// ---- LeadboardManager

int LeadboardManager::CompareByScore(const LeadboardPlayerData& x, const LeadboardPlayerData& y) {
    // Negative means x comes first, which puts the higher score in front: 300 against 200 gives
    // -1.
    if (x.score > y.score) return -1;
    if (y.score > x.score) return 1;
    return 0;
}

void LeadboardManager::onEnable() {
    loaded_ = NetworkManager::OnLevelLeadboardLoaded.subscribe([this] { ShowLeadboard(); });
    logInfo("leadboard enable");
    NetworkManager::leadboardList.clear();
    // Signed in, the band waits for a board to show: a level nobody has scored on brings none, and an
    // empty band would only cover the map.
    showBand(!signedIn());
}

void LeadboardManager::showBand(bool shown) {
    if (Object* back = object().findChild("Back")) back->setActive(shown);
}

void LeadboardManager::onDisable() {
    loaded_ = {};
    clearEntries();
}

void LeadboardManager::clearEntries() {
    // An entry may already have been destroyed, so each reference is checked before use.
    for (const Ref<LeadboardObject>& e : playerIconsList) {
        if (e) wb::destroy(e->object());
    }
    playerIconsList.clear();
}

void LeadboardManager::ShowLeadboard() {
    clearEntries();
    showBand(true);
    auto& rows = NetworkManager::leadboardList;
    std::stable_sort(
        rows.begin(), rows.end(),
        [](const LeadboardPlayerData& x, const LeadboardPlayerData& y) { return CompareByScore(x, y) < 0; });
    std::size_t focus = rows.size() / 2;
    std::size_t shown = 0;
    for (LeadboardPlayerData& row : rows) {
        if (row.score <= 0) continue;
        row.position += 1;
        if (scorllView) {
            LeadboardObject& entry = buildEntry(*scorllView, shown);
            entry.setPlayerData(row);
            playerIconsList.push_back(&entry);
        }
        if (NetworkManager::IsYou(row.userID)) focus = shown;
        logInfo(str("leadboard score ", row.score));
        ++shown;
    }
    const float span = static_cast<float>(rows.size()) - 1.f;
    scrollPosition = span > 0.f ? std::clamp(static_cast<float>(focus) / span, 0.f, 1.f) : 0.f;
    if (scorllView) {
        if (auto* content = scorllView->getComponent<RectTransform>()) {
            const float width = static_cast<float>(shown) * kEntryWidth;
            content->setSize({width, kEntryHeight});
            const float overflow = std::max(0.f, width - kStripWidth);
            content->setPosition({-scrollPosition * overflow, 0.f});
        }
    }
    if (scrollRect) scrollRect->clamp();
    // Which of these players have a run to watch.
    if (signedIn() && !playerIconsList.empty()) {
        nlohmann::json ids = nlohmann::json::array();
        for (const Ref<LeadboardObject>& e : playerIconsList) {
            if (e) ids.push_back(e->playerData.userID);
        }
        Ref<LeadboardManager> self = this;
        const int level = levelOnStrip();
        PlayFabAuthService::Instance().send(
            "GetLevelRunOwners", {{"Level", level}, {"PlayFabIds", ids}},
            [self](const nlohmann::json& data) {
                if (!self) return;
                std::vector<std::string> owners;
                if (auto list = data.find("PlayFabIds"); list != data.end() && list->is_array()) {
                    for (const auto& id : *list) {
                        if (id.is_string()) owners.push_back(id.get<std::string>());
                    }
                }
                self->showRunOwners(owners);
            },
            [](const PlayFabError& e) { logWarning(str("playfab: ", e.GenerateErrorReport())); });
    }
    // A board nobody has scored on yet says so rather than leaving an empty band.
    if (Object* slot = object().findChild("Slot")) {
        if (Object* s = slot->findChild("Score")) {
            if (auto* text = s->getComponent<UiText>()) text->setText(shown == 0 ? tr(kNoScoresYet) : "");
        }
    }
}

void LeadboardManager::showRunOwners(const std::vector<std::string>& playFabIds) {
    const int level = levelOnStrip();
    for (const Ref<LeadboardObject>& e : playerIconsList) {
        if (!e) continue;
        if (std::find(playFabIds.begin(), playFabIds.end(), e->playerData.userID) != playFabIds.end())
            e->showPlayButton(level);
    }
}

// ---- Offlineleadboard

void Offlineleadboard::onEnable() {
    if (Object* slot = object().findChild("Slot")) {
        if (Object* s = slot->findChild("Score")) label = s->getComponent<UiText>();
    }
    if (!label) return;
    if (signedIn()) {
        label->setText("");
        return;
    }
    SettingsStore* store = Engine::current().settingsStore();
    const int level = store ? store->getInt(keys::OpenLevel, 0) : 0;
    const int best = store ? store->getInt(keys::score(level), 0) : 0;
    label->setText(tr("Your best: {}", best));

}

void Offlineleadboard::onDisable() {
    if (label) label->setText("");
}

// ---- building

Object& buildLeadboardStrip(Object& popup) {
    // Just below the popup's panel.
    float y = -640.f;
    // Stacks down from the panel's centre: half its height, the gap, then half the strip. A panel
    // at y = 0 and 900 high gives 0 - 450 - 20 - 125 = -595. Without a panel the fixed y above is
    // used.
    if (Object* panel = popup.findChild("Panel")) {
        if (const auto* box = panel->getComponent<RectTransform>())
            y = box->position().y - box->size().y * 0.5f - kStripGap - kStripHeight * 0.5f;
    }
    Object& strip = ui::centred(popup, "Leadboard", {0.f, y}, {kStripWidth, kStripHeight});
    ui::image(strip, "Back", "", {0.f, 0.f}, {kStripWidth, kStripHeight})
        .setColor(Color::rgb(60, 30, 120, 210));
    Object& view = ui::centred(strip, "View", {0.f, 0.f}, {kStripWidth - 20.f, kEntryHeight});
    auto& scroll = view.addComponent<UiScrollView>();
    scroll.horizontal = true;
    scroll.vertical = false;
    // Starts with no width; ShowLeadboard() sizes it to the entries.
    Object& content = ui::element(view, "Content", {0.f, 0.5f}, {0.f, 0.5f}, {0.f, 0.f}, {0.f, kEntryHeight});
    scroll.content = content.getComponent<RectTransform>();
    auto& manager = strip.addComponent<LeadboardManager>();
    manager.scorllView = &content;
    manager.scrollRect = &scroll;

    // Both components look up "Slot" and "Score" by name under the strip, so renaming either
    // object leaves the messages unshown.
    Object& slot = ui::centred(strip, "Slot", {0.f, 0.f}, {kStripWidth, kStripHeight});
    ui::label(slot, "Score", "", {0.f, 0.f}, {kStripWidth - 40.f, 80.f}, 52.f);
    strip.addComponent<Offlineleadboard>();
    return strip;
}

void attachLeadboardStrips(Engine& engine) {
    for (const char* name : {"MenuPlay", "MenuWin", "MenuFailed"}) {
        // Menus absent from the scene are skipped, and the check for "Leadboard" makes a repeated
        // call harmless.
        Object* popup = engine.find(name, true);
        if (popup && !popup->findChild("Leadboard")) buildLeadboardStrip(*popup);
    }
}

}  // namespace wb::online
