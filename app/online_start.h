#pragma once
// Which game server the run signs in to, and the server the game runs inside itself when none is named:
// --offline: none; --server URL: that one; else the setting "ServerAddress"; else an embedded server on a
// free loopback port whose SQLite file ("cloud.db") sits in the player's data folder.
#include <filesystem>
#include <memory>

#include "app/options.h"

namespace wbserver {
class Server;
}
namespace wb {
class Engine;
class SettingsStore;
namespace online {
class OnlineSession;
}
}  // namespace wb

namespace wb::app {

class OnlineRun {
public:
    OnlineRun();
    ~OnlineRun();  // the session ends before the embedded server stops
    std::unique_ptr<wbserver::Server> embedded;
    std::unique_ptr<online::OnlineSession> session;
};

std::unique_ptr<OnlineRun> startOnline(const Options& opts, Engine& engine, SettingsStore& store,
                                       const std::filesystem::path& dataFolder);

}  // namespace wb::app
