#include "app/save_notice.h"

#include "engine/engine.h"
#include "engine/language.h"

#include "engine/log.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/ui/ui_kit.h"

namespace wb::app {

SaveNotice& SaveNotice::install(Engine& engine) {
    Object& root = engine.createObject("SaveNotice");
    root.dontDestroyOnLoad();
    root.addComponent<Canvas>().sortingOrder = 1000;  // above every menu
    Object& panel = ui::element(root, "Panel", {0.5f, 1.f}, {0.5f, 1.f}, {0.f, 0.f}, {1080.f, 130.f});
    auto& bg = panel.addComponent<UiImage>();
    bg.setColor(Color::rgb(120, 16, 24, 235));
    bg.raycastTarget = false;
    Object& text = ui::element(panel, "Text", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.f, 0.f}, {1040.f, 120.f});
    auto& label = text.addComponent<UiText>();
    label.setFontSize(30.f);
    label.setColor(Color::white());
    label.setAlign(TextAlign::center);
    panel.setActive(false);
    auto& notice = root.addComponent<SaveNotice>();
    notice.panel_ = &panel;
    notice.label_ = &label;
    return notice;
}

void SaveNotice::update() {
    const SettingsStore* store = Engine::current().settingsStore();
    std::string wanted;
    if (store && store->hasUnsavedChanges() && !store->saveError().empty()) {
        // TRANSLATORS: {} is the system's reason (in English), as "No space left on device".
        wanted = tr("Your progress is not being saved: {}", store->saveError());
    } else if (store && store->access() == SettingsStore::Access::unreadable) {
        wanted = tr("Your saved progress cannot be read; this game is not saved");
    }
    if (wanted == shown_) return;
    shown_ = wanted;
    if (label_) label_->setText(shown_);
    if (panel_) panel_->setActive(!shown_.empty());
}

}  // namespace wb::app
