/*
 * Signs a player in to the development identity provider and keeps the resulting token both in
 * memory and in a file. Init loads the file and checks the token, LogIn replaces it, LogOut drops
 * it, and GetMe and FeedShare send it as a bearer header. Whenever token_ changes after loading,
 * keep() brings the file into line with it. Requests and prompts can outlive the client, so their
 * callbacks test a weak pointer to alive_ before they touch `this` or call back; when the client
 * is gone, `done` does not run.
 */
#include "game/online/dev_identity_client.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/log.h"
#include "game/online/http_client.h"
#include "game/online/playfab_client.h"

namespace wb::online {

DevIdentityClient::DevIdentityClient(std::string provider, std::filesystem::path keepFile, HttpClient* http)
    : provider_(std::move(provider)), keepFile_(std::move(keepFile)), http_(http) {}

namespace {

std::string percentEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: bytes above 127 would be negative in a signed char, which is
    // invalid for isalnum and would index before the start of `hex`. Each UTF-8 byte is encoded
    // separately, so "é" (C3 A9) becomes "%C3%A9".
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Makes the file match token_: no token removes it, a token rewrites it. The new text goes to a
// ".new" file beside it, is flushed to disk and only then renamed over the old one, so an
// interrupted write leaves the previous login readable. A failure is only logged; the login in
// memory stays valid for this run.
void DevIdentityClient::keep() {
    std::error_code ec;
    if (!token_) {
        std::filesystem::remove(keepFile_, ec);
        return;
    }
    std::filesystem::create_directories(keepFile_.parent_path(), ec);
    const std::string temp = keepFile_.string() + ".new";
    // Mode 0600 is given at creation, so the token is not readable by other users even for a
    // moment.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        logWarning(str("online: the ", provider_, " login could not be kept on this device"));
        return;
    }
    const std::string text =
        nlohmann::json{{"access_token", token_->TokenString}, {"user_id", token_->UserId}}.dump();
    // A short write counts as a failure, which keeps a truncated file from being renamed into
    // place.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (ok) std::filesystem::rename(temp, keepFile_, ec);
    if (!ok || ec) logWarning(str("online: the ", provider_, " login could not be kept on this device"));
}

void DevIdentityClient::finishInit() {
    initialized_ = true;
    // The flag is set and the list moved out before the first callback runs. A callback that calls
    // whenInitialized is then served at once, and one that adds to onInit_ cannot disturb this
    // loop.
    auto waiting = std::move(onInit_);
    onInit_.clear();
    for (auto& f : waiting) {
        if (f) f();
    }
}

void DevIdentityClient::whenInitialized(std::function<void()> done) {
    if (initialized_) {
        if (done) done();
    } else {
        onInit_.push_back(std::move(done));
    }
}

void DevIdentityClient::Init(std::function<void()> onInitComplete) {
    // Queued behind callbacks that whenInitialized may have parked before Init, so they run in the
    // order they were added.
    onInit_.push_back(std::move(onInitComplete));
    {
        std::ifstream in(keepFile_);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            // With exceptions switched off, broken JSON gives a discarded value instead of a
            // throw, and it falls into the "damaged" branch below.
            auto doc = nlohmann::json::parse(ss.str(), nullptr, false);
            if (jsonHasString(doc, "access_token") && !jsonString(doc, "access_token").empty()) {
                token_ = SocialAccessToken{jsonString(doc, "access_token"), jsonString(doc, "user_id")};
            } else {
                logWarning(str("online: the kept ", provider_, " login is damaged; forgotten"));
                std::error_code ec;
                std::filesystem::remove(keepFile_, ec);
            }
        }
    }
    if (!http_) {
        // Without a server the kept token is used unchecked, and the callbacks run before Init
        // returns.
        finishInit();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    if (!token_) {
        // Nothing to check: initialisation still completes in a later frame, as a real client's does.
        http_->defer([this, alive] {
            if (!alive.expired()) finishInit();
        });
        return;
    }
    HttpRequest r;
    r.method = "GET";
    r.path = "/dev/me?provider=" + provider_;
    r.headers.emplace_back("Authorization", "Bearer " + token_->TokenString);
    http_->send(std::move(r), [this, alive](const HttpAnswer& a) {
        if (alive.expired()) return;
        // Any status other than 200 forgets the token, in memory and on disk. A timeout or a
        // failed connection does not count as an answer, so a player who starts offline remains
        // signed in.
        if (a.outcome == HttpAnswer::Outcome::answered && a.status != 200) {
            logInfo(str("online: the kept ", provider_, " login has expired"));
            token_.reset();
            keep();
        }
        finishInit();
    });
}

// Runs in two waits: first for the prompt, then for the server. token_ changes only on success, so
// a cancelled or refused attempt leaves an earlier login as it was.
void DevIdentityClient::LogIn(std::function<void(const SocialLoginResult&)> done) {
    if (!prompt || !http_) {
        SocialLoginResult r;
        r.Error = http_ ? "no sign-in dialog" : "no server";
        if (done) done(r);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    prompt(provider_, [this, alive, done](std::optional<DevCredentials> creds) {
        if (alive.expired()) return;
        if (!creds) {
            SocialLoginResult r;
            r.Cancelled = true;
            r.RawResult = R"({"cancelled":true})";
            if (done) done(r);
            return;
        }
        HttpRequest req;
        req.path = "/dev/token";
        // The replace handler swaps invalid UTF-8 in the typed text for a substitute character;
        // the default handler would throw out of dump().
        req.body = nlohmann::json{{"provider", provider_}, {"name", creds->name}, {"password", creds->password}}.dump(
            -1, ' ', false, nlohmann::json::error_handler_t::replace);
        http_->send(std::move(req), [this, alive, done](const HttpAnswer& a) {
            if (alive.expired()) return;
            SocialLoginResult r;
            auto doc = a.outcome == HttpAnswer::Outcome::answered ? nlohmann::json::parse(a.body, nullptr, false)
                                                                   : nlohmann::json();
            // The outcome is tested first because status and body mean something only when the
            // server answered; `doc` is null otherwise.
            if (a.outcome != HttpAnswer::Outcome::answered) {
                r.Error = std::string("no answer from the server: ") + outcomeName(a.outcome);
            } else if (a.status != 200 || !jsonHasString(doc, "access_token") ||
                       jsonString(doc, "access_token").empty()) {
                std::string why = jsonString(doc, "error_description", "the sign-in was refused");
                r.Error = why.substr(0, 200);
            } else {
                // The token is stored before `done` runs, so the caller can already read it
                // through CurrentAccessToken.
                token_ = SocialAccessToken{jsonString(doc, "access_token"), jsonString(doc, "user_id")};
                keep();
                // The raw result names the user, never the token.
                r.RawResult = nlohmann::json{{"user_id", token_->UserId}, {"granted", true}}.dump();
            }
            if (done) done(r);
        });
    });
}

// Purely local: the provider is not told, and the file goes because keep() finds no token.
void DevIdentityClient::LogOut() {
    token_.reset();
    keep();
}

void DevIdentityClient::GetMe(std::function<void(const std::optional<nlohmann::json>&)> done) {
    if (!token_ || !http_) {
        if (done) done(std::nullopt);
        return;
    }
    HttpRequest r;
    r.method = "GET";
    r.path = provider_ == "facebook" ? "/graph/me?fields=" + percentEncode("first_name")
                                     : "/dev/me?provider=" + provider_;
    r.headers.emplace_back("Authorization", "Bearer " + token_->TokenString);
    std::weak_ptr<bool> alive = alive_;
    http_->send(std::move(r), [alive, done](const HttpAnswer& a) {
        if (alive.expired() || !done) return;
        auto doc = a.outcome == HttpAnswer::Outcome::answered && a.status == 200
                       ? nlohmann::json::parse(a.body, nullptr, false)
                       : nlohmann::json();
        // An error object can arrive with status 200, so the body is checked as well as the
        // status. Broken JSON is not an object and also ends as nullopt.
        if (!doc.is_object() || doc.contains("error")) {
            done(std::nullopt);
        } else {
            done(doc);
        }
    });
}

void DevIdentityClient::FeedShare(const FeedPost& post, std::function<void(const std::string& error)> done) {
    if (!token_ || !http_) {
        if (done) done(token_ ? "no server" : "not signed in");
        return;
    }
    HttpRequest r;
    r.path = "/graph/me/feed";
    r.body = nlohmann::json{{"link", post.link},
                            {"name", post.linkName},
                            {"caption", post.linkCaption},
                            {"description", post.linkDescription},
                            {"picture", post.picture},
                            {"ref", post.ref}}
                 .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    r.headers.emplace_back("Authorization", "Bearer " + token_->TokenString);
    std::weak_ptr<bool> alive = alive_;
    http_->send(std::move(r), [alive, done](const HttpAnswer& a) {
        if (alive.expired() || !done) return;
        if (a.outcome != HttpAnswer::Outcome::answered) {
            done(std::string("no answer from the server: ") + outcomeName(a.outcome));
            return;
        }
        auto doc = nlohmann::json::parse(a.body, nullptr, false);
        // Success needs both the 200 and the new post's "id"; a 200 without one is reported as
        // refused.
        if (a.status == 200 && jsonHasString(doc, "id")) {
            done("");
            return;
        }
        std::string why = "the post was refused";
        // The provider's own message is used when there is one, with the general text as the
        // fallback.
        if (doc.is_object() && doc.contains("error") && doc["error"].is_object())
            why = jsonString(doc["error"], "message", why);
        done(why.substr(0, 200));
    });
}

}  // namespace wb::online
