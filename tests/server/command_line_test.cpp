// The wumbleton-server executable: its development-account commands and serving on the address given.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace {

// Drives the server program from outside, as a shell user and an HTTP client would. One scratch
// database carries the state: separate command runs write accounts to it, a forked child serves
// from it, and a last command reads the shared post back. The order matters: accounts come before
// the token, the token before the requests, and the child has exited before the listing runs. The
// folder object owns the database and removes it when the test returns, also after a failed
// assertion.
struct Folder {
    std::string path;
    Folder() {
        // mkdtemp writes the chosen name over the X characters, so the pattern has to be a
        // writable array.
        char pattern[] = "/tmp/wbserver-cli.XXXXXX";
        path = mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// Runs the executable with `args`, feeding `input`; returns its exit status and what it printed.
std::pair<int, std::string> run(const std::string& args, const std::string& input) {
    // The password arrives on standard input, not among the program's arguments. The shell splits
    // `args`, while `input` sits in single quotes and so must not contain one.
    std::string command = "printf '%s\\n' '" + input + "' | '" WB_SERVER_EXE "' " + args + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) out += buffer;
    // A pipeline's status is that of its last command, here the server. A pipe that did not open,
    // or a death by signal, comes back as -1.
    int status = pipe ? pclose(pipe) : -1;
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(CommandLineTest, DevelopmentAccountsMadeByCommandSignInOnTheServer) {
    Folder folder;
    std::string db = "--db '" + folder.path + "/server.sqlite'";
    struct Step {
        std::string args;
        std::string password;
        int status;
    };
    // The steps share one database, so their order counts: bob can name ana as a friend only after
    // she exists, and the second ana is refused because of the first.
    const Step steps[] = {
        {db + " dev-account ana --first-name Ana", "ana-secret", 0},
        {db + " dev-account bob --friend ana", "bob-secret", 0},
        {db + " dev-account ana", "another-secret", 1},  // taken
        {db + " dev-account eve", "short", 1},           // password too short
        {db + " dev-friends ana nobody", "", 1},
        {db + " dev-token facebook ana", "wrong-secret", 1},
        {db + " frobnicate", "", 2},
        {"--listen nowhere " + db, "", 2},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args);
        auto [status, out] = run(step.args, step.password);
        EXPECT_EQ(status, step.status) << out;
        EXPECT_EQ(out.find("secret"), std::string::npos) << "a password was printed";
    }
    auto [tokenStatus, token] = run(db + " dev-token facebook ana", "ana-secret");
    ASSERT_EQ(tokenStatus, 0) << token;
    token = token.substr(0, token.find('\n'));
    EXPECT_EQ(token.size(), 64u);

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        // The child's standard output becomes the pipe, which is how the parent reads the port.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        std::string path = folder.path + "/server.sqlite";
        execl(WB_SERVER_EXE, WB_SERVER_EXE, "--listen", "127.0.0.1:0", "--db", path.c_str(), "--quiet",
              static_cast<char*>(nullptr));
        // Reached only when execl fails; _exit skips the cleanup of test state copied from the
        // parent.
        _exit(127);
    }
    // With the parent's write end still open, a child that died silently would leave fgets waiting
    // forever.
    close(out[1]);
    FILE* stream = fdopen(out[0], "r");
    char line[512] = {};
    ASSERT_TRUE(fgets(line, sizeof line, stream));
    fclose(stream);
    std::string banner = line;
    auto at = banner.find(" port ");
    ASSERT_NE(at, std::string::npos) << banner;
    // Port 0 let the system pick a free port; " port " is six characters long, so the number
    // starts at `at + 6`.
    int port = std::stoi(banner.substr(at + 6));
    EXPECT_TRUE(banner.starts_with("listening on http://127.0.0.1:" + std::to_string(port))) << banner;

    httplib::Client client("127.0.0.1", port);
    auto me = client.Get(("/graph/me?fields=id,first_name&access_token=" + token).c_str());
    ASSERT_TRUE(me);
    EXPECT_EQ(nlohmann::json::parse(me->body)["first_name"], "Ana");
    nlohmann::json login = {{"TitleId", "WUMB"}, {"AccessToken", token}, {"CreateAccount", true}};
    auto signedIn = client.Post("/Client/LoginWithFacebook", login.dump(), "application/json");
    ASSERT_TRUE(signedIn);
    EXPECT_EQ(signedIn->status, 200) << signedIn->body;
    // A shared score, then the posts command lists it: number, time, account, tags, caption, link.
    nlohmann::json post = {{"link", "https://wumbleton.example/get"},
                           {"caption", "I just scored 4200 points! Try to beat me!"},
                           {"message", "first line\nsecond line"},
                           {"ref", "level_3"}};
    httplib::Headers bearer = {{"Authorization", "Bearer " + token}};
    auto shared = client.Post("/graph/me/feed", bearer, post.dump(), "application/json");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->status, 200) << shared->body;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto [listed, listing] = run(db + " posts", "");
    EXPECT_EQ(listed, 0) << listing;
    // The line break in the message is listed as a space, which keeps a post on one line.
    EXPECT_NE(listing.find("  ana  level_3  \"I just scored 4200 points! Try to beat me!\"  "
                           "https://wumbleton.example/get  \"first line second line\"\n"),
              std::string::npos)
        << listing;
    EXPECT_TRUE(listing.starts_with("1  ")) << listing;
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << "one post, one line";
}

}  // namespace
