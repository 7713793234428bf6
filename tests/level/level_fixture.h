#pragma once
// Shared set-up of the level tests: a small item catalogue built here (so the reader's tests do not
// depend on the shipped content), level texts served from memory, and a seeded generator.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/log.h"
#include "game/level/item_catalogue.h"
#include "game/level/level_data.h"

namespace wb::test {

// Codes of the test catalogue.
enum Code : int {
    kEmpty = 0,
    kBlue = 1,
    kGreen = 2,
    kRed = 3,
    kViolet = 4,
    kYellow = 5,
    kOrange = 6,
    kRandom = 7,
    kCubGreen = 8,
    kCubRed = 9,
    kFire = 10,
    kChainBlue = 11,
    kStone = 12,
    kCentre = 13,
    kGrow = 14,
    kWater = 15,
    kTriple = 16,
    kCatalogueSize = 17,
};

inline std::vector<ItemKind> testCatalogue() {
    std::vector<ItemKind> items(kCatalogueSize);
    const char* names[] = {"blue", "green", "red", "violet", "yellow", "orange"};
    for (int c = 1; c <= 6; ++c) {
        items[c] =
            ItemKind(std::string("ball_") + names[c - 1], static_cast<ItemColor>(c), ItemTypes::Simple);
    }
    items[kRandom] = ItemKind("ball_random", ItemColor::random, ItemTypes::Simple);
    items[kCubGreen] = ItemKind("ball_green", ItemColor::GREEN, ItemTypes::Cub);
    items[kCubRed] = ItemKind("ball_red", ItemColor::RED, ItemTypes::Cub);
    items[kFire] = ItemKind("powerup_fire", ItemColor{}, ItemTypes::Extra);
    items[kFire].powerUp = Powerups::FIRE;
    items[kChainBlue] = ItemKind("ball_blue", ItemColor::BLUE, ItemTypes::Breakable);
    items[kChainBlue].appearBallAfterDestroyNum = kBlue;
    items[kStone] = ItemKind("block_stone", ItemColor::Unbreakable, ItemTypes::Simple);
    items[kCentre] = ItemKind("centre_piece", ItemColor::Unbreakable, ItemTypes::Rotation);
    items[kGrow] = ItemKind("powerup_grow", ItemColor{}, ItemTypes::Extra);
    items[kGrow].powerUp = Powerups::GROW;
    items[kWater] = ItemKind("powerup_water", ItemColor{}, ItemTypes::Extra);
    items[kWater].powerUp = Powerups::WATER;
    items[kTriple] = ItemKind("powerup_triple", ItemColor{}, ItemTypes::Extra);
    items[kTriple].powerUp = Powerups::TRIPLE;
    return items;
}

// The header lines of a level with eleven columns; layout rows follow.
inline std::string header(int mode = 2, int rows = 10) {
    return "MODE " + std::to_string(mode) + "\nSIZE 11/" + std::to_string(rows) +
           "\nLIMIT 0/30\nCOLOR LIMIT 4\nSTARS 100/200/300\nPOWERUPS 1/0/0/1\n";
}

class LevelFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        savedCatalogue_ = ItemCatalogue::items();
        savedServices_ = LevelData::services;
        ItemCatalogue::setItems(testCatalogue());
        LevelData::resetToInitialValues();
        LevelData::services = LevelServices{};
        LevelData::services.loadText = [this](const std::string& path) -> Result<std::string> {
            ++requests[path];
            auto it = files.find(path);
            if (it == files.end()) return Error{"not found"};
            return it->second;
        };
        LevelData::services.randomInt = [this](int lo, int hi) {
            return std::uniform_int_distribution<int>(lo, hi)(rng);
        };
        LevelData::services.stars = [this] { return stars; };
        LevelData::services.openLevel = [this] { return openLevel; };
        LevelData::services.setCurrentLevel = [this](int level) { currentLevel = level; };
    }
    void TearDown() override {
        LevelData::resetToInitialValues();
        LevelData::services = savedServices_;
        ItemCatalogue::setItems(savedCatalogue_);
    }

    // The palette as a list in key order; also checks that the keys are 0 .. n-1.
    static std::vector<ItemColor> palette() {
        std::vector<ItemColor> out;
        for (const auto& [key, color] : LevelData::colorsDict) {
            EXPECT_EQ(key, static_cast<int>(out.size())) << "palette keys must have no gaps";
            out.push_back(color);
        }
        return out;
    }

    std::map<std::string, std::string> files;  // level texts by resource path
    std::map<std::string, int> requests;       // how often each path was asked for
    std::mt19937 rng{2024};
    int stars = 0;
    int openLevel = 0;
    int currentLevel = -1;
    LogCapture log;

  private:
    std::vector<ItemKind> savedCatalogue_;
    LevelServices savedServices_;
};

}  // namespace wb::test
