// The Debian package's service: its unit, its default options and its user agree with each other, and the
// server starts with those options (the database moved to a scratch folder, a free port) and stops cleanly on
// the signal systemd sends.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kDebian = fs::path(WB_CONTENT_DIR).parent_path() / "debian";

std::string readFile(const fs::path& p) {
    std::ifstream in(p);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The unit's "Key=value" lines (the last of each key).
std::map<std::string, std::string> unitValues(const std::string& unit) {
    std::map<std::string, std::string> values;
    std::istringstream in(unit);
    for (std::string line; std::getline(in, line);) {
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '#' || line[0] == '[' || eq == std::string::npos) continue;
        values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

// The words of VARIABLE="..." in the defaults file.
std::vector<std::string> defaultOptions(const std::string& defaults, const std::string& variable) {
    std::istringstream in(defaults);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with(variable + "=\"") || !line.ends_with("\"")) continue;
        std::istringstream words(line.substr(variable.size() + 2, line.size() - variable.size() - 3));
        std::vector<std::string> out;
        for (std::string w; words >> w;) out.push_back(w);
        return out;
    }
    return {};
}

TEST(PackagedServiceTest, UnitDefaultsAndUserAgreeAndTheServerRunsWithTheDefaults) {
    const auto unit = unitValues(readFile(kDebian / "wumbleton-server.service"));
    ASSERT_FALSE(unit.empty());
    EXPECT_EQ(unit.at("ExecStart"), "/usr/sbin/wumbleton-server $WUMBLETON_SERVER_OPTS");
    EXPECT_EQ(unit.at("EnvironmentFile"), "-/etc/default/wumbleton-server");
    const std::string user = unit.at("User");
    EXPECT_NE(readFile(kDebian / "wumbleton-server.postinst")
                  .find("--group --quiet --home /var/lib/" + unit.at("StateDirectory")),
              std::string::npos);
    EXPECT_NE(readFile(kDebian / "wumbleton-server.postinst").find(" " + user + "\n"), std::string::npos)
        << "the unit's user is the one the package makes";
    const std::string stateDir = "/var/lib/" + unit.at("StateDirectory");
    EXPECT_EQ(unit.at("WorkingDirectory"), stateDir);

    std::vector<std::string> args =
        defaultOptions(readFile(kDebian / "wumbleton-server.default"), "WUMBLETON_SERVER_OPTS");
    ASSERT_FALSE(args.empty());
    char pattern[] = "/tmp/wbserver-packaged.XXXXXX";
    const fs::path scratch = mkdtemp(pattern);
    bool listens = false, keepsItsData = false;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--listen") {
            // Out of the box the server is reached from this machine alone.
            EXPECT_TRUE(args[i + 1].starts_with("127.0.0.1:")) << args[i + 1];
            args[i + 1] = "127.0.0.1:0";
            listens = true;
        } else if (args[i] == "--db") {
            // The database lies where the service may write (ProtectSystem=strict leaves it that folder).
            EXPECT_EQ(fs::path(args[i + 1]).parent_path(), stateDir) << args[i + 1];
            args[i + 1] = (scratch / fs::path(args[i + 1]).filename()).string();
            keepsItsData = true;
        }
    }
    EXPECT_TRUE(listens && keepsItsData);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::vector<char*> argv{const_cast<char*>(WB_SERVER_EXE)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(WB_SERVER_EXE, argv.data());
        _exit(127);
    }
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    const bool banner = fgets(line, sizeof line, stream) != nullptr;
    fclose(stream);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(banner);
    EXPECT_TRUE(std::string(line).starts_with("listening on http://127.0.0.1:")) << line;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stopped by SIGTERM as systemd stops it";
    EXPECT_TRUE(fs::exists(scratch / "wumbleton-server.sqlite"));
    fs::remove_all(scratch);
}

}  // namespace
