// How the server checks the runs that come with level scores: settings of the operator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wbserver {

struct RunChecks {
    // On: a level board ("Level_<n>") ranks only scores whose run the server played again and found equal;
    // a plain UpdatePlayerStatistics of a level board is kept as the player's own value only. Off: the
    // boards rank whatever the players post, and runs are neither taken nor kept.
    bool enabled = false;
    std::string verifier;    // the program started as `<verifier> verify-run`, one run each (wumbleton-server)
    std::string contentDir;  // handed to it as WUMBLETON_CONTENT; empty: the content it finds itself
    int workers = 2;                   // replays at once
    int queueLength = 64;              // runs waiting for a worker; one more is refused as busy
    int cpuSecondsPerRun = 20;         // a replay over this much CPU time is stopped and the run refused
    int runsPerPlayerPerHour = 30;     // runs one player may send within an hour
    size_t maxEventsBytes = 40000;     // the base64 text of a run's events
    int64_t storeCapBytes = int64_t{256} << 20;  // all kept runs together; unverified ones go first
};

}  // namespace wbserver
