#pragma once
// The throwaway PostgreSQL cluster of the test run (tools/postgres_cluster.sh): ctest starts it once for
// every program that needs it and writes its address to tests/postgres.status; a program run on its own
// starts it itself. postgresAddress() gives its libpq address, or empty with the reason.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

namespace wbtest {

inline std::string postgresAddress(std::string* reason) {
    static std::mutex mutex;
    static const std::string statusFile = std::string(WB_TEST_BINARY_DIR) + "/postgres.status";
    static const std::string script = std::string(WB_CONTENT_DIR) + "/../tools/postgres_cluster.sh";
    // Stops a cluster this program started itself when the program ends.
    struct Own {
        bool started = false;
        ~Own() {
            if (started) std::system(("'" + script + "' stop '" + statusFile + "'").c_str());
        }
    };
    static Own own;
    std::lock_guard lock(mutex);
    if (!std::filesystem::exists(statusFile)) {
        own.started = true;
        std::system(("'" + script + "' start '" + statusFile + "'").c_str());
    }
    std::ifstream in(statusFile);
    std::string line, url, why = "the cluster's status file " + statusFile + " names no address";
    while (std::getline(in, line)) {
        if (line.starts_with("url ")) url = line.substr(4);
        if (line.starts_with("unavailable ")) why = line.substr(12);
    }
    if (url.empty() && reason) *reason = why;
    return url;
}

}  // namespace wbtest
