/*
 * Keeps a single looping source going across scenes and changes its clip when a scene loads.
 * ensureMusicPlayer creates the object, awake claims Instance and prepares the source, and from
 * then on playFor makes the track changes. source_ has to be set before setVolume or playFor,
 * since both do nothing without it.
 */
#include "game/ui/music_player.h"

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"

namespace wb {

std::string musicForScene(std::string_view scene) {
    if (scene == "map") return "music_loop";
    if (scene == "game") return "music_level";
    return "";
}

void MusicPlayer::awake() {
    Engine& e = object().engine();
    // A duplicate leaves before wiring anything, so its wiredHook_ stays false and its onDestroy
    // does not clear the first player's volume hook.
    if (Instance && Instance.get() != this) {
        e.destroy(object());
        return;
    }
    Instance = this;
    if (!object().parent()) object().dontDestroyOnLoad();
    AudioSource* s = object().getComponent<AudioSource>();
    if (!s) s = &object().addComponent<AudioSource>(AudioGroup::music);
    s->setLoop(true);
    source_ = s;
    const SettingsStore* store = e.settingsStore();
    setVolume(store ? store->getFloat(keys::Music, 1.f) : 1.f);
    // The settings popup's music switch reaches the player through the profile's hook.
    if (!InitScript::services.setMusicVolume) {
        InitScript::services.setMusicVolume = [](float v) {
            if (MusicPlayer* p = Instance.get()) p->setVolume(v);
        };
        wiredHook_ = true;
    }
    Ref<MusicPlayer> self(*this);
    sceneLoaded_ = e.sceneLoaded.subscribe([self](const std::string& scene) {
        if (MusicPlayer* p = self.get()) p->playFor(scene);
    });
}

void MusicPlayer::onDestroy() {
    // Handles to this object are empty by now: the instance is known by its own flag.
    sceneLoaded_.reset();
    if (wiredHook_) InitScript::services.setMusicVolume = {};
    if (AudioSource* s = source_.get()) s->stop();
}

void MusicPlayer::setVolume(float volume) {
    // The volume acts as a switch: 0.3 plays at full volume, 0 or less mutes.
    if (AudioSource* s = source_.get()) s->setVolume(volume > 0.f ? 1.f : 0.f);
}

void MusicPlayer::playFor(std::string_view scene) {
    AudioSource* s = source_.get();
    if (!s) return;
    const std::string want = musicForScene(scene);
    // Reloading "game" leaves "music_level" running, but a track that has stopped is started again
    // even though its name matches.
    if (want == track_ && (want.empty() || s->isPlaying())) return;
    track_ = want;
    if (want.empty()) {
        s->stop();
        return;
    }
    s->setClip(Audio::of(object().engine()).clip(want));
    s->play();
}

MusicPlayer& ensureMusicPlayer(Engine& engine) {
    if (MusicPlayer* p = MusicPlayer::Instance.get()) return *p;
    MusicPlayer& p = engine.createObject("Music").addComponent<MusicPlayer>();
    // awake subscribes only to later loads, so the track of the scene already active is started
    // here.
    p.playFor(engine.activeSceneName());
    return p;
}

}  // namespace wb
