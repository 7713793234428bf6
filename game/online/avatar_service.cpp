/*
 * Fetches avatar pictures and answers each requester with an image name, or with that requester's
 * default avatar when there is no picture. request looks in known_, then joins a running job for
 * the same reference, and otherwise starts a new one. A job tries the disk cache, resolves social
 * and storage references to an address, follows redirects and registers the bytes through take.
 * finish records the outcome and queues the answers in ready_. sampleInput hands them out, so a
 * requester is never called back from inside request.
 */
#include "game/online/avatar_service.h"

#include <nlohmann/json.hpp>

#include "engine/log.h"

namespace wb::online {

namespace {

const char* kindName(AvatarKind k) {
    switch (k) {
        case AvatarKind::facebook:
            return "social picture";
        case AvatarKind::storage:
            return "stored picture";
        case AvatarKind::address:
            return "picture address";
        case AvatarKind::none:
            break;
    }
    return "no picture";
}

// These statuses carry an address to follow. Another one, such as 304, fails the test for 200 in
// downloaded and ends the job.
bool isRedirect(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

// One fetch, shared by all who ask for the same reference while it runs. The HTTP callbacks hold
// it by shared pointer, so it lives on between requests and after finish has erased it from
// running_.
struct AvatarService::Job {
    std::string reference;
    AvatarKind kind = AvatarKind::none;
    struct Waiter {
        Callback callback;
        std::string fallback;  // this requester's default avatar
    };
    std::vector<Waiter> waiters;
    int redirects = 0;
    std::optional<std::string> stale;  // a stale cached picture, kept for a failed download
};

AvatarService::AvatarService(AvatarConfig config)
    : config_(std::move(config)),
      cache_(config_.cacheFolder.empty() ? std::filesystem::path() : config_.cacheFolder / "avatars",
             config_.image.maxBytes) {
    // The HTTP answer limit is overwritten with the picture limit that the cache also uses, so a
    // body that may be downloaded may also be kept. This must come before the client is built from
    // the limits.
    config_.limits.maxAnswerBytes = config_.image.maxBytes;
    // Without a server address there is no client, and start can then answer only from the cache
    // or with the default avatar.
    if (!config_.serverUrl.empty()) http_ = std::make_unique<HttpClient>(config_.serverUrl, config_.limits);
}

AvatarService::~AvatarService() {
    http_.reset();  // its worker stops before the jobs it would answer go
}

AvatarService* AvatarService::current() {
    return Engine::hasCurrent() ? Engine::current().module<AvatarService>() : nullptr;
}

void AvatarService::request(const std::string& reference, const std::string& userID, Callback onPicture) {
    if (!onPicture) return;
    std::string fallback = defaultAvatarArt(reference, userID);
    // Failures are remembered as well: asking again for such a reference gives the fallback
    // without another fetch. The fallback is worked out for each request, because it can depend on
    // the user id.
    if (auto known = known_.find(reference); known != known_.end()) {
        const bool got = known->second.second;
        ready_.push_back({std::move(onPicture), got ? known->second.first : fallback, got});
        return;
    }
    if (auto running = running_.find(reference); running != running_.end()) {
        running->second->waiters.push_back({std::move(onPicture), std::move(fallback)});
        return;
    }
    auto job = std::make_shared<Job>();
    job->reference = reference;
    job->waiters.push_back({std::move(onPicture), std::move(fallback)});
    // The entry must exist before start runs, because start may finish the job at once and finish
    // erases the entry. Added afterwards, it would stay behind and collect waiters that nobody
    // answers.
    running_[reference] = job;
    start(job);
}

void AvatarService::start(const std::shared_ptr<Job>& job) {
    const AvatarReference r = parseAvatarReference(job->reference);
    job->kind = r.kind;
    if (r.kind == AvatarKind::none) return finish(job, std::nullopt, "");
    if (std::optional<AvatarCache::Entry> kept = cache_.read(job->reference)) {
        // Kept bytes pass the same checks as downloaded ones, so a file damaged on disk is found
        // here and not shown.
        if (std::optional<std::string> art = take(kept->bytes, "a kept picture")) {
            if (!kept->stale) {
                ++cacheHits_;
                return finish(job, art, "");
            }
            // A stale picture does not end the job. Its image name is held back for finish to use
            // if the new fetch fails.
            job->stale = art;
        } else {
            logWarning("avatars: a kept picture is damaged; fetching it again");
            cache_.remove(job->reference);
        }
    }
    if (!http_) return finish(job, std::nullopt, "offline");
    switch (r.kind) {
        case AvatarKind::facebook:
            return resolveFacebook(job, r);
        case AvatarKind::storage:
            return resolveStorage(job, r);
        case AvatarKind::address:
            // The kind is `address` only if splitWebAddress accepted this same text in the parser,
            // so the result has a value here.
            return download(job, *splitWebAddress(job->reference));
        case AvatarKind::none:
            break;
    }
}

void AvatarService::get(const std::string& origin, const std::string& path, HttpClient::Callback cb) {
    // Lookups and redirect hops count too: a social picture whose download is redirected once
    // takes three requests.
    ++requestsSent_;
    HttpRequest req;
    req.origin = origin;
    req.path = path;
    req.method = "GET";
    http_->send(std::move(req), std::move(cb));
}

void AvatarService::resolveFacebook(const std::shared_ptr<Job>& job, const AvatarReference& r) {
    get({}, facebookPicturePath(r.id), [this, job](const HttpAnswer& a) {
        if (a.outcome != HttpAnswer::Outcome::answered || a.status != 200)
            return finish(job, std::nullopt, "the picture request failed");
        // With exceptions switched off, broken JSON gives a discarded value. That is not an
        // object, so it ends as an answer without an address.
        const nlohmann::json body = nlohmann::json::parse(a.body, nullptr, false);
        const nlohmann::json* url = nullptr;
        // The order matters: each key is tested before it is indexed, since indexing a const JSON
        // object with a missing key is undefined.
        if (body.is_object() && !body.contains("error") && body.contains("data") &&
            body["data"].is_object() && body["data"].contains("url") && body["data"]["url"].is_string()) {
            url = &body["data"]["url"];
        }
        // The address may be given from the server's root as well.
        std::optional<WebAddress> server = splitWebAddress(config_.serverUrl);
        std::optional<WebAddress> at =
            url && server ? redirectTarget(*server, url->get<std::string>()) : std::nullopt;
        if (!at) return finish(job, std::nullopt, "the picture request gave no address");
        download(job, *at);
    });
}

void AvatarService::resolveStorage(const std::shared_ptr<Job>& job, const AvatarReference& r) {
    get({}, storageMetadataPath(r.bucket, r.object), [this, job, r](const HttpAnswer& a) {
        if (a.outcome != HttpAnswer::Outcome::answered || a.status != 200)
            return finish(job, std::nullopt, "the storage has no such picture");
        const nlohmann::json meta = nlohmann::json::parse(a.body, nullptr, false);
        // The picture is requested only when the metadata names the very object that was asked
        // for.
        if (!meta.is_object() || !meta.contains("name") || meta["name"] != r.object)
            return finish(job, std::nullopt, "the storage's answer is not the picture's");
        std::optional<WebAddress> server = splitWebAddress(config_.serverUrl);
        if (!server) return finish(job, std::nullopt, "no server address");
        download(job, {server->origin, storageMediaPath(r.bucket, r.object)});
    });
}

void AvatarService::download(const std::shared_ptr<Job>& job, const WebAddress& at) {
    get(at.origin, at.path, [this, job, at](const HttpAnswer& a) { downloaded(job, at, a); });
}

void AvatarService::downloaded(const std::shared_ptr<Job>& job, const WebAddress& at, const HttpAnswer& a) {
    if (a.outcome != HttpAnswer::Outcome::answered) return finish(job, std::nullopt, outcomeName(a.outcome));
    if (isRedirect(a.status)) {
        // The count is raised before the test, so with a limit of 3 three redirects are followed
        // and the fourth ends the job. It belongs to the job, which also stops a redirect loop.
        if (++job->redirects > config_.maxRedirects) return finish(job, std::nullopt, "too many redirects");
        // A relative location is resolved against the address that gave this answer, not the first
        // one of the job.
        std::optional<WebAddress> next = redirectTarget(at, a.location);
        if (!next) return finish(job, std::nullopt, "a redirect without a usable address");
        return download(job, *next);
    }
    if (a.status != 200) return finish(job, std::nullopt, str("status ", a.status));
    if (!isPictureContentType(a.contentType)) {
        // The content type is the server's word only: never shown, cut short.
        return finish(job, std::nullopt,
                      str("not a picture's content type (", a.contentType.substr(0, 40), ")"));
    }
    std::optional<std::string> art = take(a.body, "a downloaded picture");
    if (!art) return finish(job, std::nullopt, "not a usable picture");
    // Only bytes that take accepted are kept, under the job's reference and not the final address,
    // so that a later start finds them. A failed write is ignored here, and the picture is still
    // shown.
    cache_.write(job->reference, a.body);
    finish(job, art, "");
}

std::optional<std::string> AvatarService::take(const std::string& bytes, const std::string& what) {
    // Naming the image by its content lets two references to the same picture share one registered
    // image.
    const std::string name = "picture/" + hex64(fnv1a64(bytes));
    if (hasImage(name)) return name;  // the same bytes were checked and decoded before
    Result<ImageInfo> image = registerImage(name, bytes, config_.image);
    if (!image) {
        logWarning(str("avatars: ", what, " was refused: ", image.error()));
        return std::nullopt;
    }
    return name;
}

void AvatarService::finish(const std::shared_ptr<Job>& job, std::optional<std::string> art,
                           const std::string& why) {
    if (!art && job->stale) {
        logInfo(str("avatars: a ", kindName(job->kind), " could not be fetched again (", why,
                    "); the kept one is shown"));
        // From here on the stale picture counts as a success: known_ records it, and the waiters
        // get it marked as downloaded.
        art = job->stale;
    } else if (!art && !why.empty()) {
        // The reference itself is never logged: an address may carry a token.
        logInfo(str("avatars: a ", kindName(job->kind), " could not be had (", why,
                    "); the default avatar is shown"));
    }
    // A failure is stored as an empty name with false. request goes by the flag and never hands
    // out the empty name.
    known_[job->reference] = {art.value_or(""), art.has_value()};
    for (Job::Waiter& w : job->waiters)
        ready_.push_back({std::move(w.callback), art ? *art : w.fallback, art.has_value()});
    running_.erase(job->reference);
}

void AvatarService::sampleInput(Input&) {
    // Delivering first lets jobs that finish now queue their answers before the swap, so these go
    // out in the same call.
    if (http_) http_->deliver();
    std::vector<Ready> ready;
    ready.swap(ready_);  // a callback may ask again: that answer waits for the next frame
    // The loop runs over a local list, because a callback that calls request can add to ready_ and
    // so move its elements.
    for (Ready& r : ready) r.callback(r.art, r.downloaded);
}

void AvatarService::settle() {
    if (http_) http_->settle();
}

}  // namespace wb::online
