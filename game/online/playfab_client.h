#pragma once
// PlayFabClient: the backend's Client API over the game's HttpClient. Every call is
// POST /Client/<Method> with a JSON body; login calls carry the title id and no ticket, every other call
// sends the session ticket in X-Authorization. The answer's envelope is checked before anything of it is
// used: a success is {"code":200,"status":"OK","data":{...}}, a failure the error wrapper with at least
// "errorCode". Anything else (no answer, a refused or timed-out connection, an answer too large, not
// JSON, a wrong shape) becomes a PlayFabError of the client's own codes ConnectionError or JsonParseError,
// so callers see exactly two outcomes and never a half-read answer.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/online/http_client.h"

namespace wb::online {

// Error numbers of the backend that the game reacts to, and the two of the client itself.
namespace errc {
inline constexpr int ConnectionError = 2;  // no answer: refused, timed out, cut off
inline constexpr int JsonParseError = 3;   // an answer that is not a well-formed envelope
inline constexpr int InvalidParams = 1000;
inline constexpr int AccountNotFound = 1001;
inline constexpr int AccountAlreadyLinked = 1011;
inline constexpr int LinkedAccountAlreadyClaimed = 1012;
inline constexpr int UnknownError = 1039;
inline constexpr int NotAuthenticated = 1074;
inline constexpr int InvalidSessionTicket = 1100;
}  // namespace errc

struct PlayFabError {
    int HttpCode = 0;
    std::string HttpStatus;
    std::string Error;  // the error's name: "AccountAlreadyLinked"
    int ErrorCode = 0;  // its number: 1011
    std::string ErrorMessage;
    // What is wrong with each named field of the request ("errorDetails"), for InvalidParams.
    std::map<std::string, std::vector<std::string>> ErrorDetails;

    // One line for the log: name, number and message (never a ticket or token: the server's message is
    // the only text taken from the answer).
    std::string GenerateErrorReport() const;
};

class PlayFabClient {
public:
    using Success = std::function<void(const nlohmann::json& data)>;
    using Failure = std::function<void(const PlayFabError& error)>;

    PlayFabClient(HttpClient& http, std::string titleId) : http_(&http), titleId_(std::move(titleId)) {}

    // Sends `method` with `request`. Login calls ("LoginWith...") get "TitleId" added; the others send
    // `ticket` (the session ticket of the last login). Exactly one of the callbacks runs, on the main thread.
    void call(std::string_view method, nlohmann::json request, const std::string& ticket, Success onSuccess,
              Failure onFailure);

    const std::string& titleId() const { return titleId_; }
    HttpClient& http() const { return *http_; }

    // Reads an answer into data or an error (exposed for tests of the envelope rules).
    static bool readAnswer(const HttpAnswer& answer, nlohmann::json& data, PlayFabError& error);

private:
    HttpClient* http_;
    std::string titleId_;
};

// Field readers for answers: the value when the field exists with that type, else the fallback.
std::string jsonString(const nlohmann::json& o, std::string_view key, std::string fallback = "");
bool jsonHasString(const nlohmann::json& o, std::string_view key);
bool jsonInt(const nlohmann::json& o, std::string_view key, int& out);

}  // namespace wb::online
