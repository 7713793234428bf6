#pragma once
// A profile test bed: a headless engine over a settings store in a fresh temporary folder, and a wall clock
// the test moves by hand. The store outlives the engine, so profile objects can write to it as they end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/settings_store.h"
#include "game/progress/exit_time.h"
#include "game/progress/init_script.h"
#include "game/progress/lifes_add_counter.h"
#include "game/progress/profile_keys.h"

namespace wbtest {

inline constexpr float kFrame = 1.f / 60.f;
inline constexpr int64_t kStartTime = 1'700'000'000;  // an arbitrary wall-clock moment

class ProfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        folder_ =
            std::filesystem::temp_directory_path() / ("wb-profile-" + std::to_string(getpid()) + "-" + name);
        std::filesystem::remove_all(folder_);
        wb::InitScript::resetClassState();
        wb::InitScript::services = {};
        wb::InitScript::services.clock = [this] { return now_; };
        openStore();
        engine_ = std::make_unique<wb::Engine>();
        engine_->setSettings(store_.get());
    }

    void TearDown() override {
        engine_.reset();
        store_.reset();
        wb::InitScript::services = {};
        wb::InitScript::resetClassState();
        std::filesystem::remove_all(folder_);
    }

    void openStore() { store_ = wb::SettingsStore::open(folder_); }

    // Ends the run as a quit does: every object ends (the profile writes and saves), the store is closed.
    // Then the game starts again on the same file, with empty class-wide fields.
    void restart() {
        engine_.reset();
        store_.reset();
        wb::InitScript::resetClassState();
        openStore();
        engine_ = std::make_unique<wb::Engine>();
        engine_->setSettings(store_.get());
    }

    // A store as a returning player leaves it: the profile exists, with these lives and refill timer, and
    // the player left `awaySeconds` before now.
    void storeReturningPlayer(int lifes, float restLifeTimer, int64_t awaySeconds, int gems = 0) {
        store_->setInt(wb::keys::Lauched, 1);
        store_->setInt(wb::keys::Lifes, lifes);
        store_->setInt(wb::keys::Gems, gems);
        store_->setFloat(wb::keys::RestLifeTimer, restLifeTimer);
        store_->setString(wb::keys::DateOfExit, wb::formatExitTime(now_ - awaySeconds));
        store_->save();
    }

    wb::InitScript& makeProfile() {
        return engine_->createObject("InitScript").addComponent<wb::InitScript>();
    }
    wb::LIFESAddCounter& makeCounter() {
        return engine_->createObject("LifesCounter").addComponent<wb::LIFESAddCounter>();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) engine_->frame(kFrame);
    }

    std::filesystem::path folder_;
    std::unique_ptr<wb::SettingsStore> store_;  // declared first: destroyed after the engine
    std::unique_ptr<wb::Engine> engine_;
    int64_t now_ = kStartTime;
};

}  // namespace wbtest
