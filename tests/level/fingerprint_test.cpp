// The content hash a run carries: it follows every byte of the level file, the item catalogue and the
// game settings, and a level the folder lacks has none.
#include "game/level/level_fingerprint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(LevelFingerprint, EveryFileAndWhereItsBytesLieChangeTheHash) {
    const std::string base = wb::contentHash("level", "items", "settings");
    EXPECT_EQ(base.size(), 16u);
    EXPECT_EQ(base, wb::contentHash("level", "items", "settings"));
    for (const std::string& other : {wb::contentHash("levek", "items", "settings"),
                                     wb::contentHash("level", "itens", "settings"),
                                     wb::contentHash("level", "items", "settingz"),
                                     wb::contentHash("leveli", "tems", "settings")})
        EXPECT_NE(other, base);
}

TEST(LevelFingerprint, ShippedLevelsHaveHashesAndMissingOnesNone) {
    const std::filesystem::path content = WB_CONTENT_DIR;
    auto one = wb::levelContentHash(content, 1), two = wb::levelContentHash(content, 2);
    ASSERT_TRUE(one && two);
    EXPECT_NE(*one, *two);
    EXPECT_FALSE(wb::levelContentHash(content, 0));
    EXPECT_FALSE(wb::levelContentHash(content, 99999));
    EXPECT_FALSE(wb::levelContentHash(content / "nowhere", 1));
}

}  // namespace
