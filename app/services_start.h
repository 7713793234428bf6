#pragma once
// The run's advertising, analytics, remote configuration, messaging and rating services, and their wiring
// into the rest of the game through its hook structs:
//   - the kept advertising front AdsEvents over the house-ads provider (interstitials on the way to the
//     map, the banner in levels, rewarded videos for gems, lives and moves);
//   - analytics sent to the game's server in batches (nothing is kept while offline), the gem gains and
//     spends, retries, the out-of-moves offer and the win reported as they happen;
//   - remote values fetched on the way to the map and activated at the next return to it;
//   - messages the server holds, shown once on the map;
//   - the rating prompt on the map, with its schedule kept in the player's store.
// End it before the engine.
#include <memory>

namespace wb {
class Engine;
class SettingsStore;
namespace online {
class OnlineSession;
}
}  // namespace wb

namespace wb::app {

class ServicesRun;

// `online` may be null (offline run): then no request is ever sent and the built-in values apply.
std::unique_ptr<ServicesRun> startServices(Engine& engine, SettingsStore& store,
                                           online::OnlineSession* online);

class ServicesRun {
public:
    ~ServicesRun();
    struct State;
    std::unique_ptr<State> state;
};

}  // namespace wb::app
