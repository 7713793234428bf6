#include "game/rules/score.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/random.h"
#include "engine/settings_store.h"
#include "engine/ui.h"
#include "game/level/level_data.h"
#include "game/progress/init_script.h"
#include "game/progress/profile_keys.h"
#include "game/shooting/mainscript.h"
#include "game/shared/sound_base.h"

namespace wb {

namespace {
constexpr double kCheerSeconds = 3.0;
constexpr int kMaxStars = 3;
}  // namespace

// Each test builds on the result of the one before: with thresholds 100, 300 and 600, a score of
// 350 takes 0 stars to 1 and then to 2. A count already above what the score earns passes through
// unchanged.
int starsForScore(int score, int stars, int star1, int star2, int star3) {
    if (score >= star1 && stars <= 0) stars = 1;
    if (score >= star2 && stars <= 1) stars = 2;
    if (score >= star3 && stars <= 2) stars = 3;
    return stars;
}

float progressFraction(int score, int star1, int star3) {
    if (star1 <= 0 || star3 <= 0) return 0.f;
    const float s1 = static_cast<float>(star1);
    const float s3 = static_cast<float>(star3);
    // Algebraically this is just star3: with star1 200 and star3 1000 it is 200 / 20 * 100 = 1000,
    // so a score of 500 fills 0.5.
    const float denominator = s1 / (s1 * 100.f / s3) * 100.f;
    return static_cast<float>(score) * 100.f / denominator / 100.f;
}

int markerPercent(int threshold, int star3) {
    if (star3 <= 0) return 0;
    // Widened before multiplying, because threshold * 100 no longer fits a 32-bit int above
    // 21,474,836. A threshold of 250 with star3 at 900 gives 27.
    return static_cast<int>(static_cast<long long>(threshold) * 100 / star3);
}

float markerX(float width, int percent) {
    return width * static_cast<float>(percent) / 100.f - width / 2.f;
}

LevelProgress levelProgress() {
    LevelProgress p;
    p.score = mainscript::score;
    // Without a controller the stars stay 0, and starShown below follows these stars, not the
    // score.
    if (const mainscript* m = mainscript::Instance()) p.stars = m->stars;
    p.fraction = std::clamp(progressFraction(p.score, LevelData::star1, LevelData::star3), 0.f, 1.f);
    p.star1Percent = markerPercent(LevelData::star1, LevelData::star3);
    p.star2Percent = markerPercent(LevelData::star2, LevelData::star3);
    p.starShown = {p.stars >= 1, p.stars >= 2, p.stars >= 3};
    return p;
}

void updateProgress() {
    mainscript* m = mainscript::Instance();
    if (!m) return;
    const int score = mainscript::score;
    m->stars = starsForScore(score, m->stars, LevelData::star1, LevelData::star2, LevelData::star3);
    // The star icons of the strip, the children of starsObject in order; once shown they stay.
    if (Object* icons = m->starsObject.get()) {
        const int thresholds[kMaxStars] = {LevelData::star1, LevelData::star2, LevelData::star3};
        const auto& children = icons->children();
        for (std::size_t i = 0; i < children.size() && i < kMaxStars; ++i) {
            if (score >= thresholds[i] && !children[i]->activeSelf()) children[i]->setActive(true);
        }
    }
}

void playComboSound(int comboCount) {
    if (comboCount < 1) return;
    playSoundElement(&SoundBase::combo, static_cast<std::size_t>(std::min(comboCount - 1, 4)));
    if (comboCount >= 6) playSoundElement(&SoundBase::combo, 3);
}

// ---- the cheer -----------------------------------------------------------------------------------------

void showPerfect() {
    mainscript* m = mainscript::Instance();
    if (!m) return;
    Object* cheer = m->perfect.get();
    if (!cheer) {
        Engine& e = m->object().engine();
        Object& made = e.createObject("perfect", e.find("Canvas"));
        auto& rect = made.addComponent<RectTransform>();
        rect.setAnchor({0.5f, 0.6f});
        rect.setSize({600.f, 140.f});
        auto& label = made.addComponent<UiText>();
        label.setFontSize(90.f);
        label.setBold(true);
        label.setOutline(6.f, Color::rgb(120, 40, 0));
        label.setColor(Color::rgb(255, 214, 64));
        label.setAlign(TextAlign::center);
        // Switched off before Perfect is attached, so the activation at the end is what starts the
        // cheer, for a new object as for a reused one.
        made.setActive(false);
        made.addComponent<Perfect>();
        m->perfect = &made;
        cheer = &made;
    }
    if (cheer->activeSelf()) cheer->setActive(false);  // a cheer still showing starts over
    cheer->setActive(true);
}

void Perfect::onEnable() {
    if (!cheerUpText.empty()) {
        // The upper bound is the last index, 4 for the five default texts. An empty list would
        // make it -1, so it is skipped and the old text stays.
        const int i = Random::global().range(0, static_cast<int>(cheerUpText.size()) - 1);
        text = cheerUpText[static_cast<std::size_t>(i)];
    }
    if (UiText* label = object().getComponent<UiText>()) label->setText(text);
    // The cheer's own animation would start PerfectAction; without one it starts here.
    PerfectAction();
}

void Perfect::PerfectAction() {
    startRoutine(hideLater());
}

Routine Perfect::hideLater() {
    co_await seconds(kCheerSeconds);
    object().setActive(false);
}

// ---- best results --------------------------------------------------------------------------------------

BestResultUpdate storeBestResults(Engine& engine, int level, int stars, int score) {
    BestResultUpdate out;
    // With a profile the whole update is its job, and the direct writes below are not reached.
    if (InitScript* profile = InitScript::Instance) {
        const LevelResultUpdate u = profile->RecordLevelWon(level, stars, score);
        out.stars = u.starsImproved;
        out.score = u.scoreImproved;
        return out;
    }
    SettingsStore* s = engine.settingsStore();
    if (!s) {
        logWarning(str("level ", level, " won, but there is no player store to keep the result"));
        return out;
    }
    s->setInt(keys::Won, 1);
    stars = std::clamp(stars, 0, kMaxStars);
    // The stored count is clamped too, so a stray 7 reads as 3 and a negative one as 0. An equal
    // result is no improvement.
    if (std::clamp(s->getInt(keys::starsCount(level), 0), 0, kMaxStars) < stars) {
        s->setInt(keys::starsCount(level), stars);
        out.stars = true;
    }
    // A level without a stored score reads as 0, so a score of 0 is not written.
    if (s->getInt(keys::score(level), 0) < score) {
        s->setInt(keys::score(level), score);
        out.score = true;
    }
    s->save();
    return out;
}

int bestScore(Engine& engine, int level) {
    const SettingsStore* s = engine.settingsStore();
    return s ? s->getInt(keys::score(level), 0) : 0;
}

int bestStars(Engine& engine, int level) {
    const SettingsStore* s = engine.settingsStore();
    return s ? std::clamp(s->getInt(keys::starsCount(level), 0), 0, kMaxStars) : 0;
}

}  // namespace wb
