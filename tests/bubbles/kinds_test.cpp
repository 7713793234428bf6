// Special bubbles on small fields: layered blocks, the rainbow shot, light and cloud bubbles.
#include "bubbles/powerup_support.h"
#include "game/bubbles/on_destroy_event.h"
#include "game/level/item_catalogue.h"

namespace wbtest {
namespace {

// Plain shots landing next to a block open it one layer at a time: a chain opens into its colour's
// plain bubble, a crate cracks first and then opens into a bubble of a palette colour.
TEST_F(PowerupTest, EachHitOpensOneLayerOfABlock) {
    struct Case {
        const char* code;
        std::vector<std::string> spritesAfterHits;  // "" : a plain bubble of a palette colour
    } cases[] = {{"18", {"ball_blue"}}, {"26", {"block_crate_cracked", ""}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(openLevel(level(std::string("3 3 3 3 3 ") + c.code +
                                    " 3 3 3 3 3\n0 0 0 0 0 0 0 0 0 0 0\n" + "0 0 0 0 0 0 0 0 0 0 0\n")));
        const int landing[][2] = {{1, 5}, {1, 4}};
        for (std::size_t hit = 0; hit < c.spritesAfterHits.size(); ++hit) {
            shootInto(landing[hit][0], landing[hit][1],
                      hit == 0 ? wb::ItemColor::BLUE : wb::ItemColor::GREEN);
            wb::Ball* block = occupant(0, 5);
            ASSERT_NE(block, nullptr) << "hit " << hit;
            const std::string& want = c.spritesAfterHits[hit];
            if (!want.empty()) {
                EXPECT_EQ(block->itemKind().sprite, want) << "hit " << hit;
            } else {
                EXPECT_EQ(block->itemKind().itemType, wb::ItemTypes::Simple) << "hit " << hit;
                EXPECT_NE(block->itemKind().color, wb::ItemColor::random);
                EXPECT_FALSE(block->IsPrefabExist("Chains"));
            }
            expectSettled();
        }
        // The last layer is a plain bubble: a match takes it like any other.
        EXPECT_NE(occupant(0, 5)->itemKind().itemType, wb::ItemTypes::Breakable);
    }
}

// A ring of fire (or a triple's) that takes in a chained bubble opens its chains and leaves it standing:
// the shot must not wait for it to go. With the last move spent that way the level still ends (out of
// moves); with moves left the shot ends and gives the level-end rule its turn again.
TEST_F(PowerupTest, ARingThatOpensABlockStillEndsTheShot) {
    struct Case {
        const char* ring;
        int moves;
        int chainRow;  // at the ring's reach, still hanging from the row above it
    } cases[] = {{"14", 1, 1}, {"17", 1, 2}, {"14", 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.ring) + ", moves " + std::to_string(c.moves));
        std::string text = level(with(with(fullRows(4, "2"), 3, 5, c.ring), c.chainRow, 5, "18") + emptyRows(2), c.moves);
        text.replace(text.find("STARS 100/200/300"), 17, "STARS 90000/95000/99000");
        ASSERT_TRUE(openLevel(text));
        setLaunchColor(wb::ItemColor::YELLOW);
        std::optional<wb::Vec2> aim = aimForCell(4, 5);
        ASSERT_TRUE(aim);
        shootAt(*aim);
        bool outOfMoves = false, resolved = false;
        for (int i = 0; i < 900 && !outOfMoves && !resolved; ++i) {
            frames(1);
            outOfMoves = wb::GameEvent::currentStatus() == wb::GameState::OutOfMoves;
            resolved = c.moves > 1 && main().readyToShoot() && !main().block;
        }
        EXPECT_EQ(wb::Ball::powerupsRun, 1) << "the ring ran";
        ASSERT_NE(occupant(c.chainRow, 5), nullptr);
        EXPECT_EQ(occupant(c.chainRow, 5)->itemKind().itemType, wb::ItemTypes::Simple) << "the chains opened";
        if (c.moves == 1) {
            EXPECT_TRUE(outOfMoves) << "the last move never ended the level";
        } else {
            EXPECT_TRUE(resolved) << "the shot still holds the level-end rule back";
        }
        wb::Ball::powerupsRun = 0;
    }
}

// A rainbow shot matches whatever colours it touches (a pair is enough) and leaves with them; next to
// blocks it opens them and disappears by itself.
TEST_F(PowerupTest, ARainbowShotMatchesEveryColourAndAlwaysLeaves) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 2 3 1 1 1 1 1\n" + std::string("0 0 0 0 0 0 0 0 0 0 0\n") +
                                "0 0 0 0 0 0 0 0 0 0 0\n")));
    launchBall()->SetBoost(wb::BoostType::ColorBallBoost);
    EXPECT_TRUE(launchBall()->colorBoost);
    EXPECT_EQ(wb::spriteArt(launchBall()->object()), "ball_rainbow");
    shootInto(1, 4, wb::ItemColor::BLUE, true);
    EXPECT_EQ(occupant(0, 4), nullptr) << "the green it touched";
    EXPECT_EQ(occupant(0, 5), nullptr) << "the red it touched";
    EXPECT_EQ(occupant(1, 4), nullptr) << "the rainbow itself";
    EXPECT_NE(occupant(0, 3), nullptr) << "blue grows only from a blue seed";
    expectSettled();

    ASSERT_TRUE(openLevel(level("1 1 1 1 1 18 19 1 1 1 1\n" + std::string("0 0 0 0 0 0 0 0 0 0 0\n") +
                                "0 0 0 0 0 0 0 0 0 0 0\n")));
    launchBall()->SetBoost(wb::BoostType::ColorBallBoost);
    shootInto(1, 5, wb::ItemColor::BLUE, true);
    EXPECT_EQ(occupant(1, 5), nullptr) << "the rainbow left although it matched nothing";
    ASSERT_NE(occupant(0, 5), nullptr);
    EXPECT_EQ(occupant(0, 5)->itemKind().sprite, "ball_blue") << "the chains it touched opened";
    EXPECT_EQ(occupant(0, 6)->itemKind().sprite, "ball_green");
    expectSettled();
}

// A light bubble clears its row when a match check finds it during play, never outside it (here while a
// level starts); a cloud bubble changes colour and stays a cloud.
TEST_F(PowerupTest, LightAndCloudBubblesActOnlyDuringPlay) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n2 2 2 2 2 2 2 2 2 2 2\n0 0 0 0 0 0 0 0 0 0 0\n")));
    wb::Ball* light = occupant(1, 5);
    light->object().setTag("light");
    wb::Ball* cloud = occupant(0, 7);
    cloud->object().setTag("cloud");
    wb::Ball* activator = occupant(1, 6);

    wb::GameEvent::changeStatus(wb::GameState::WaitForPopup);
    for (int i = 0; i < 10; ++i) activator->FindLight(activator->object());
    frames(30);
    EXPECT_EQ(occupant(1, 5), light) << "not outside play";
    EXPECT_FALSE(wb::shotInPlay());
    EXPECT_EQ(cloud->itemKind().color, wb::ItemColor::BLUE);

    wb::GameEvent::changeStatus(wb::GameState::Playing);
    activator->FindLight(activator->object());
    for (int i = 0; i < 10 && cloud->itemKind().color == wb::ItemColor::BLUE; ++i)
        cloud->FindLight(cloud->object());
    EXPECT_NE(cloud->itemKind().color, wb::ItemColor::BLUE) << "the cloud takes another palette colour";
    EXPECT_EQ(cloud->object().tag(), "cloud");
    frames(120);
    for (int c = 0; c < 11; ++c) EXPECT_EQ(occupant(1, c), nullptr) << "row 1 col " << c;
    EXPECT_NE(occupant(0, 5), nullptr) << "only the light's row";
}

}  // namespace
}  // namespace wbtest

namespace wbtest {
namespace {

// An object that spawns effects when it goes: the copies appear where it was and hold the end of the
// shot; taking the scene down spawns nothing.
TEST_F(PowerupTest, ARemovedObjectSpawnsItsEffectsOnlyDuringPlay) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 1 1 1 1 1 1 1\n0 0 0 0 0 0 0 0 0 0 0\n")));
    wb::Ball* b = occupant(0, 3);
    auto& spawn = b->object().addComponent<wb::OnDestroyEvent>();
    spawn.instantiatePrefabs = {"Prefabs/TargetStar", "Prefabs/FireEffect"};
    const wb::Vec2 at = b->transform().position();
    engine.destroy(b->object());
    frames(1);
    wb::Object* star = engine.find("TargetStar");
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->transform().position(), at);
    EXPECT_NE(star->getComponent<wb::WaitForDestroyComponent>(), nullptr);
    EXPECT_NE(engine.find("FireEffect"), nullptr);
    EXPECT_TRUE(wb::anyWaitForDestroy());

    occupant(0, 5)->object().addComponent<wb::OnDestroyEvent>().instantiatePrefabs = {"Prefabs/Leaf"};
    engine.loadSceneNow("game");
    EXPECT_EQ(engine.find("Leaf"), nullptr) << "nothing carried into the new scene";
}

}  // namespace
}  // namespace wbtest
