#include "game/shared/sound_base.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"

namespace wb {

void SoundBase::loadClips() {
    Audio& a = Audio::of(object().engine());
    auto one = [&a](AudioClip& c, const char* name) { c = a.clip(name); };
    one(click, "click");
    one(powerup_fill, "powerup_fill");
    one(pops, "pops");
    one(hit, "hit");
    one(kreakWheel, "kreakWheel");
    one(spark, "spark");
    one(winSound, "winSound");
    one(gameOver, "gameOver");
    one(alert, "alert");
    one(aplauds, "aplauds");
    one(OutOfMoves, "OutOfMoves");
    one(black_hole, "black_hole");
    one(coins, "coins");
    one(bubble_cannon, "bubble_cannon");
    one(leaf, "leaf");
    one(wave, "wave");
    one(lightning, "lightning");  // a lamp's lightning striking the launcher
    one(fire_ring, "fire_ring");
    one(triple_ring, "triple_ring");
    one(block_crack, "block_crack");
    one(block_open, "block_open");
    one(boost_bought, "boost_bought");
    one(rainbow, "rainbow");
    one(aim_boost, "aim_boost");
    one(bug, "bug");
    one(bugDissapier, "bugDissapier");
    one(cloud, "cloud");
    // Sounds of rules the game does not ship yet keep an empty clip: boiling, scoringStar, scoring, Boom.
    auto list = [&a](std::vector<AudioClip>& v, std::initializer_list<const char*> names) {
        v.clear();
        for (const char* n : names) v.push_back(a.clip(n));
    };
    list(powerup_click, {"powerup_click"});
    list(combo, {"combo", "combo_2", "combo_3", "combo_4", "pops_1"});
    // Element 0 opens and element 1 closes: the game has one swish for both.
    list(swish, {"swish", "swish"});
    list(baby, {"baby"});
    list(character, {"pops_2", "pops_3"});
}

void SoundBase::awake() {
    if (Instance && Instance.get() != this) {
        object().engine().destroy(object());
        return;
    }
    Instance = this;
    if (!object().parent()) object().dontDestroyOnLoad();
    AudioSource* s = object().getComponent<AudioSource>();
    if (!s) s = &object().addComponent<AudioSource>();
    source_ = s;
    loadClips();
}

void SoundBase::onDestroy() {
    if (Instance.get() == this) Instance.reset();
}

void SoundBase::PlaySound(const AudioClip& clip) {
    if (AudioSource* s = source_.get()) s->playOneShot(clip);
}

void SoundBase::PlaySoundsRandom(const std::vector<AudioClip>& clips) {
    if (clips.empty()) return;
    PlaySound(clips[static_cast<std::size_t>(Random::global().range(0, static_cast<int>(clips.size()) - 1))]);
}

void SoundBase::PlayElement(const std::vector<AudioClip>& clips, std::size_t index) {
    if (index < clips.size()) PlaySound(clips[index]);
}

void SoundBase::PlayLimitSound(const AudioClip& clip) {
    const std::string& name = clip.name();
    if (std::find(clipsPlaying_.begin(), clipsPlaying_.end(), name) != clipsPlaying_.end()) return;
    clipsPlaying_.push_back(name);
    PlaySound(clip);
    startRoutine(releaseLimited(name));
}

Routine SoundBase::releaseLimited(std::string name) {
    co_await seconds(0.01);
    std::erase(clipsPlaying_, name);
}

void playSound(AudioClip SoundBase::*clip) {
    if (SoundBase* s = SoundBase::Instance.get()) s->PlaySound(s->*clip);
}
void playSoundElement(std::vector<AudioClip> SoundBase::*clips, std::size_t index) {
    if (SoundBase* s = SoundBase::Instance.get()) s->PlayElement(s->*clips, index);
}
void playSoundRandom(std::vector<AudioClip> SoundBase::*clips) {
    if (SoundBase* s = SoundBase::Instance.get()) s->PlaySoundsRandom(s->*clips);
}
void playLimitSound(AudioClip SoundBase::*clip) {
    if (SoundBase* s = SoundBase::Instance.get()) s->PlayLimitSound(s->*clip);
}

}  // namespace wb
