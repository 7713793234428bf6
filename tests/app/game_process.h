#pragma once
// Runs the game's executable as a separate process, as a player (or a second copy of the game) would.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wb::test {

struct GameRun {
    int exitCode = -1;  // -1 when killed by a signal
    int signal = 0;
    std::string out, err;
};

// A running copy of the game; its output is collected until it ends.
class GameProcess {
  public:
    // `env`: variables set for the game; a value of nullopt removes the variable.
    explicit GameProcess(const std::vector<std::string>& args,
                         const std::map<std::string, std::optional<std::string>>& env = {}) {
        int out[2], err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            for (const auto& [name, value] : env) {
                if (value) {
                    ::setenv(name.c_str(), value->c_str(), 1);
                } else {
                    ::unsetenv(name.c_str());
                }
            }
            std::vector<char*> argv;
            std::string binary = WB_GAME_BINARY;
            argv.push_back(binary.data());
            std::vector<std::string> copy = args;
            for (std::string& a : copy) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(binary.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_ = out[0];
        err_ = err[0];
    }
    ~GameProcess() {
        if (pid_ > 0 && !done_) {
            kill();
            finish();
        }
    }
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Reads the game's output until its standard error holds `text` or the game ends; true when found.
    bool waitForLog(const std::string& text) {
        while (run_.err.find(text) == std::string::npos) {
            if (!readSome()) return run_.err.find(text) != std::string::npos;
        }
        return true;
    }

    void kill() { ::kill(pid_, SIGKILL); }

    // Reads all the output and waits for the end.
    const GameRun& finish() {
        if (done_) return run_;
        while (readSome()) {
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        if (WIFEXITED(status)) run_.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) run_.signal = WTERMSIG(status);
        ::close(out_);
        ::close(err_);
        done_ = true;
        return run_;
    }

  private:
    // One read from whichever pipe has data; false once both are closed.
    bool readSome() {
        pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
        int open = (outOpen_ ? 1 : 0) + (errOpen_ ? 1 : 0);
        if (open == 0) return false;
        if (!outOpen_) fds[0].fd = -1;
        if (!errOpen_) fds[1].fd = -1;
        if (::poll(fds, 2, -1) < 0) return false;
        char buf[4096];
        for (int i = 0; i < 2; ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                (i == 0 ? run_.out : run_.err).append(buf, static_cast<std::size_t>(n));
            } else {
                (i == 0 ? outOpen_ : errOpen_) = false;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1, err_ = -1;
    bool outOpen_ = true, errOpen_ = true, done_ = false;
    GameRun run_;
};

inline GameRun runGame(const std::vector<std::string>& args,
                       const std::map<std::string, std::optional<std::string>>& env = {}) {
    GameProcess p(args, env);
    return p.finish();
}

// A folder of its own for a test, removed afterwards.
struct TempFolder {
    explicit TempFolder(const std::string& name)
        : path(std::filesystem::temp_directory_path() / ("wb-app-" + std::to_string(::getpid()) + "-" + name)) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

}  // namespace wb::test
