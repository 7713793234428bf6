// The servers a server benchmark runs against: real wumbleton-server processes on loopback, and a
// throwaway PostgreSQL cluster (tools/postgres_cluster.sh) for them to share.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wbbench {

// A wumbleton-server process this benchmark started; stopped by its id.
struct ServerProcess {
    pid_t pid = -1;
    // Stays 0 until the server has reported its port; callers take 0 as a failed start.
    int port = 0;

    // `extra` goes on the command line after the address and the database.
    // WB_BENCH_SERVER names another build of the server to measure (an older one, side by side).
    static ServerProcess start(const std::string& database, const std::vector<std::string>& extra = {"--threads", "16"}) {
        ServerProcess process;
        const char* other = std::getenv("WB_BENCH_SERVER");
        std::string exe = other && *other ? other : WB_SERVER_EXE;
        std::vector<std::string> args = {exe, "--listen", "127.0.0.1:0", "--db", database, "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        std::vector<char*> argv;
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return process;
        pid_t pid = fork();
        if (pid == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execv(exe.c_str(), argv.data());
            _exit(127);
        }
        close(out[1]);
        process.pid = pid;
        FILE* stream = fdopen(out[0], "r");
        char line[512];
        if (stream && std::fgets(line, sizeof line, stream)) {
            const char* at = std::strstr(line, " port ");
            if (at) process.port = std::atoi(at + 6);
        }
        if (stream) std::fclose(stream);
        return process;
    }

    void stop() {
        // The check matters: kill() with -1 would signal every process this user may signal.
        // Resetting pid below makes a second call harmless.
        if (pid <= 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The script reports through a status file: a "url " line when the cluster runs, or an
// "unavailable " line with the reason. An empty url means there is no cluster.
struct PostgresCluster {
    std::string status;
    std::string url;
    std::string reason;

    PostgresCluster() {
        status =
            (std::filesystem::temp_directory_path() / ("wb-bench-pg-" + std::to_string(getpid()) + ".status")).string();
        std::system(("'" WB_SOURCE_DIR "/tools/postgres_cluster.sh' start '" + status + "'").c_str());
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line)) {
            if (line.starts_with("url ")) url = line.substr(4);
            if (line.starts_with("unavailable ")) reason = line.substr(12);
        }
    }
    ~PostgresCluster() {
        std::system(("'" WB_SOURCE_DIR "/tools/postgres_cluster.sh' stop '" + status + "'").c_str());
    }
};

}  // namespace wbbench
