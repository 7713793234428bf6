// The object pool of the game scene: its copies wait asleep until they are taken.
#include <set>

#include "game/bubbles/object_pool.h"
#include "game/shared/visuals.h"
#include "shooting/shot_support.h"

namespace wbtest {
namespace {

class PoolTest : public ShotTest {};

// Filling the pool wakes nothing: no burst and no "0" label at the world's origin when a level opens, and
// no burst handed back a second time when its return delay runs out.
TEST_F(PoolTest, PooledCopiesAreMadeAsleep) {
    ASSERT_TRUE(openLevel(level("1 1 1 1 2 2 1 1 1 1 1\n")));
    frames(150);  // past the burst's return delay
    EXPECT_TRUE(wb::recordedScorePopups().empty()) << wb::recordedScorePopups().size() << " labels shown";
    EXPECT_TRUE(wb::recordedEffects().empty()) << wb::recordedEffects().size() << " effects played";
    wb::ObjectPoolingManager* pool = wb::ObjectPoolingManager::Instance.get();
    ASSERT_NE(pool, nullptr);
    for (const wb::ObjectToPool& entry : pool->objectToPools) {
        const auto& queue = pool->objectPoolDic[entry.objectType];
        std::set<wb::Object*> distinct;
        for (const auto& o : queue) {
            ASSERT_TRUE(o);
            EXPECT_FALSE(o->activeSelf());
            distinct.insert(o.get());
        }
        EXPECT_EQ(queue.size(), static_cast<std::size_t>(entry.initialCount));
        EXPECT_EQ(distinct.size(), queue.size()) << "an object queued twice";
    }
}

}  // namespace
}  // namespace wbtest
