#pragma once
// AvatarService: players' pictures from their avatar references (avatar_references.h), as art names that
// interface images and sprites draw.
//
//   request     a reference already had in this run is answered from memory; else the disk cache is read
//               (a fresh file needs no request); else the reference is resolved on the game's server
//               ("fb://" through the Graph picture request, "gs://" through the storage metadata) and the
//               picture downloaded, following at most kMaxRedirects redirects
//   checks      the answer must be a 200 with a PNG or JPEG content type, within the byte limit, and decode
//               within the size limits (engine/image.h); the picture is then kept in the cache
//   failures    a bad reference, a refused, slow, dead or oversized address, a redirect loop, a wrong
//               content type or a picture that does not decode: the player's default avatar, for the rest
//               of the run (a stale cached picture is used instead when there is one)
//
// Downloads go through an HttpClient of their own (one worker thread, its own timeouts), so a slow picture
// host never holds up the backend's calls. Callbacks run on the main thread at the input stage of a frame,
// each exactly once; several requests of one reference share one download. Offline, only the cache and the
// default avatars are used.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/image.h"
#include "game/online/avatar_cache.h"
#include "game/online/avatar_references.h"
#include "game/online/http_client.h"

namespace wb::online {

struct AvatarConfig {
    std::string serverUrl;              // the game's server; empty: offline
    std::filesystem::path cacheFolder;  // the game's cache folder (pictures go in "avatars/"); empty: none
    std::string bucket = kDefaultStorageBucket;
    HttpLimits limits{.connectSeconds = 3.0,
                      .readSeconds = 5.0,
                      .writeSeconds = 3.0,
                      .maxAnswerBytes = ImageLimits{}.maxBytes};
    ImageLimits image;
    int maxRedirects = 3;
};

class AvatarService : public EngineModule {
public:
    static constexpr int kMaxRedirects = 3;
    // art: the picture's art name, or the default avatar's; downloaded: false for a default avatar.
    using Callback = std::function<void(const std::string& art, bool downloaded)>;

    explicit AvatarService(AvatarConfig config);
    ~AvatarService() override;

    // The service of the current engine, or null (offline tests, no online layer).
    static AvatarService* current();

    // Main thread. `userID` picks the default avatar (avatar_references.h).
    void request(const std::string& reference, const std::string& userID, Callback onPicture);

    void sampleInput(Input&) override;
    // Headless runs: waits until every download sent so far has its answer ready.
    void settle();

    const AvatarConfig& config() const { return config_; }
    // What the service did so far: requests sent to a server, pictures taken from the disk cache.
    std::size_t requestsSent() const { return requestsSent_; }
    std::size_t cacheHits() const { return cacheHits_; }

private:
    struct Job;
    void start(const std::shared_ptr<Job>& job);
    void resolveFacebook(const std::shared_ptr<Job>& job, const AvatarReference& r);
    void resolveStorage(const std::shared_ptr<Job>& job, const AvatarReference& r);
    void download(const std::shared_ptr<Job>& job, const WebAddress& at);
    void downloaded(const std::shared_ptr<Job>& job, const WebAddress& at, const HttpAnswer& a);
    std::optional<std::string> take(const std::string& bytes, const std::string& what);
    void finish(const std::shared_ptr<Job>& job, std::optional<std::string> art, const std::string& why);
    void get(const std::string& origin, const std::string& path, HttpClient::Callback cb);

    AvatarConfig config_;
    AvatarCache cache_;
    std::unique_ptr<HttpClient> http_;
    std::map<std::string, std::pair<std::string, bool>> known_;  // reference -> art, downloaded
    std::map<std::string, std::shared_ptr<Job>> running_;        // reference -> its job
    struct Ready {
        Callback callback;
        std::string art;
        bool downloaded;
    };
    std::vector<Ready> ready_;  // answered, handed out at the next sampleInput
    std::size_t requestsSent_ = 0;
    std::size_t cacheHits_ = 0;
};

}  // namespace wb::online
