#pragma once
// SoundBase: the shared sound player. One instance for the run (Instance), kept across scene loads; a later
// copy destroys its own object. Each clip field holds the clip a rule of the game plays by that name (a
// list where the rule picks one element); clips are loaded from content/sounds when the player wakes, and a
// name without a file stays an empty clip that plays nothing. Every sound is a one-shot at volume 1 on the
// player's own audio source, whose volume the game controller sets from the stored "Sound".
#include <string>
#include <vector>

#include "engine/audio.h"
#include "engine/component.h"
#include "engine/ref.h"

namespace wb {

class SoundBase : public Component {
public:
    static inline Ref<SoundBase> Instance;

    SoundBase() = default;
    SoundBase(const SoundBase&) = default;

    AudioClip click, powerup_fill, bug, bugDissapier, pops, boiling, hit, kreakWheel, spark, winSound,
        gameOver, scoringStar, scoring, alert, aplauds, OutOfMoves, Boom, black_hole, coins, lightning, cloud,
        bubble_cannon, leaf, wave;
    std::vector<AudioClip> powerup_click, combo, swish, baby, character;
    // The game's own clips beyond the board above: the fire and triple rings, a block losing a layer and a
    // block opening for good, a boost bought, the rainbow bubble, the aim boost.
    AudioClip fire_ring, triple_ring, block_crack, block_open, boost_bought, rainbow, aim_boost;

    // The player's source (added when it wakes if the object has none).
    AudioSource* audioSource() const { return source_.get(); }

    // One-shot of `clip`; a null clip logs "PlayOneShot was called with a null AudioClip." (the source does).
    void PlaySound(const AudioClip& clip);
    // One clip of the list drawn uniformly (wb::Random::global()); an empty list plays nothing.
    void PlaySoundsRandom(const std::vector<AudioClip>& clips);
    // Starts `clip` unless the same clip was started less than 0.01 s ago.
    void PlayLimitSound(const AudioClip& clip);
    // Element `index` of a list, when there is one.
    void PlayElement(const std::vector<AudioClip>& clips, std::size_t index);

    // The clip loaded by name into every field (what awake does); public for tests that build one by hand.
    void loadClips();

    void awake() override;
    void onDestroy() override;

private:
    Routine releaseLimited(std::string name);
    Ref<AudioSource> source_;
    std::vector<std::string> clipsPlaying_;  // clips started by PlayLimitSound, released after 0.01 s
};

// Plays through the live SoundBase; nothing when there is none.
void playSound(AudioClip SoundBase::*clip);
void playSoundElement(std::vector<AudioClip> SoundBase::*clips, std::size_t index);
void playSoundRandom(std::vector<AudioClip> SoundBase::*clips);
void playLimitSound(AudioClip SoundBase::*clip);

}  // namespace wb
