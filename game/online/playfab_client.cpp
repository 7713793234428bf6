/*
 * Turns a backend method call into an HTTP request, and its answer into either a data object or a
 * PlayFabError. call builds the path, the login or ticket credentials and the body, then gives
 * HttpClient a closure that holds both callbacks. When the answer arrives, readAnswer sorts it and
 * the closure runs the matching callback. The json readers check a field's type before taking it,
 * so an answer of the wrong shape gives a fallback or false instead of an exception.
 */
#include "game/online/playfab_client.h"

#include <limits>

namespace wb::online {

std::string PlayFabError::GenerateErrorReport() const {
    std::string s = Error.empty() ? "Error" : Error;
    s += " (" + std::to_string(ErrorCode) + ")";
    if (!ErrorMessage.empty()) s += ": " + ErrorMessage;
    return s;
}

std::string jsonString(const nlohmann::json& o, std::string_view key, std::string fallback) {
    if (!o.is_object()) return fallback;
    auto it = o.find(key);
    if (it == o.end() || !it->is_string()) return fallback;
    return it->get<std::string>();
}

bool jsonHasString(const nlohmann::json& o, std::string_view key) {
    if (!o.is_object()) return false;
    auto it = o.find(key);
    return it != o.end() && it->is_string();
}

// out is written only on success, so a caller's preset value survives a missing or unfit field.
bool jsonInt(const nlohmann::json& o, std::string_view key, int& out) {
    if (!o.is_object()) return false;
    auto it = o.find(key);
    // A number written as 200.0 is held as a float and refused, and so is the text "200".
    if (it == o.end() || !it->is_number_integer()) return false;
    auto v = it->get<long long>();
    // The value is read wide first, so 3000000000 is refused here instead of being narrowed to a
    // different int.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
    out = static_cast<int>(v);
    return true;
}

namespace {

PlayFabError clientError(int code, std::string name, std::string message) {
    PlayFabError e;
    e.ErrorCode = code;
    e.Error = std::move(name);
    e.ErrorMessage = std::move(message);
    return e;
}

}  // namespace

bool PlayFabClient::readAnswer(const HttpAnswer& answer, nlohmann::json& data, PlayFabError& error) {
    if (answer.outcome != HttpAnswer::Outcome::answered) {
        error = clientError(errc::ConnectionError, "ConnectionError",
                            std::string("no answer from the server: ") + outcomeName(answer.outcome));
        return false;
    }
    // The false turns exceptions off: broken text comes back as a discarded value, tested next.
    nlohmann::json doc = nlohmann::json::parse(answer.body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        error = clientError(errc::JsonParseError, "JsonParseError", "the server's answer is not a JSON object");
        error.HttpCode = answer.status;
        return false;
    }
    int code = 0;
    // Both the HTTP status and the envelope's own code must be 200. Status 200 with code 400 goes
    // on to the error path below, which then requires an errorCode.
    if (answer.status == 200 && jsonInt(doc, "code", code) && code == 200) {
        auto it = doc.find("data");
        if (it != doc.end() && it->is_object()) {
            data = std::move(*it);
            return true;
        }
        error = clientError(errc::JsonParseError, "JsonParseError", "the server's answer has no data object");
        error.HttpCode = answer.status;
        return false;
    }
    PlayFabError e;
    e.HttpCode = answer.status;
    // Zero is what an unset ErrorCode holds, so only a positive number counts as a real error.
    if (!jsonInt(doc, "errorCode", e.ErrorCode) || e.ErrorCode <= 0) {
        error = clientError(errc::JsonParseError, "JsonParseError", "the server's error answer has no error code");
        error.HttpCode = answer.status;
        return false;
    }
    e.HttpStatus = jsonString(doc, "status");
    e.Error = jsonString(doc, "error");
    e.ErrorMessage = jsonString(doc, "errorMessage").substr(0, 500);
    // {"Field": ["what is wrong with it", ...]}: only texts are taken, and only a few short ones.
    if (auto details = doc.find("errorDetails"); details != doc.end() && details->is_object()) {
        for (const auto& [field, messages] : details->items()) {
            // The limit is tested before the map entry is made. An array without any text still
            // leaves an empty entry and uses up one of the eight places.
            if (!messages.is_array() || e.ErrorDetails.size() >= 8) continue;
            std::vector<std::string>& kept = e.ErrorDetails[field.substr(0, 100)];
            for (const auto& m : messages) {
                if (m.is_string() && kept.size() < 4) kept.push_back(m.get<std::string>().substr(0, 300));
            }
        }
    }
    error = std::move(e);
    return false;
}

void PlayFabClient::call(std::string_view method, nlohmann::json request, const std::string& ticket,
                         Success onSuccess, Failure onFailure) {
    HttpRequest r;
    r.path = "/Client/" + std::string(method);
    const bool login = method.starts_with("LoginWith");
    if (login) {
        // A null request turns into an object here, so a login needs no prepared body.
        request["TitleId"] = titleId_;
    } else if (!ticket.empty()) {
        r.headers.emplace_back("X-Authorization", ticket);
    }
    // Typed text may hold invalid UTF-8; the replace handler substitutes it, where the default one
    // would throw.
    r.body = request.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    http_->send(std::move(r), [ok = std::move(onSuccess), fail = std::move(onFailure)](const HttpAnswer& a) {
        nlohmann::json data;
        PlayFabError error;
        if (readAnswer(a, data, error)) {
            if (ok) ok(data);
        } else if (fail) {
            fail(error);
        }
    });
}

}  // namespace wb::online
