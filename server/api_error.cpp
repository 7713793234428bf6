#include "server/api_error.h"

namespace wbserver {

const char* errorName(ErrorCode code) {
    switch (code) {
        case ErrorCode::InvalidParams:
            return "InvalidParams";
        case ErrorCode::AccountNotFound:
            return "AccountNotFound";
        case ErrorCode::InvalidUsernameOrPassword:
            return "InvalidUsernameOrPassword";
        case ErrorCode::InvalidTitleId:
            return "InvalidTitleId";
        case ErrorCode::InvalidEmailAddress:
            return "InvalidEmailAddress";
        case ErrorCode::EmailAddressNotAvailable:
            return "EmailAddressNotAvailable";
        case ErrorCode::InvalidUsername:
            return "InvalidUsername";
        case ErrorCode::InvalidPassword:
            return "InvalidPassword";
        case ErrorCode::UsernameNotAvailable:
            return "UsernameNotAvailable";
        case ErrorCode::AccountAlreadyLinked:
            return "AccountAlreadyLinked";
        case ErrorCode::LinkedAccountAlreadyClaimed:
            return "LinkedAccountAlreadyClaimed";
        case ErrorCode::InvalidFacebookToken:
            return "InvalidFacebookToken";
        case ErrorCode::AccountNotLinked:
            return "AccountNotLinked";
        case ErrorCode::InvalidGoogleToken:
            return "InvalidGoogleToken";
        case ErrorCode::UnknownError:
            return "UnknownError";
        case ErrorCode::InvalidVirtualCurrency:
            return "InvalidVirtualCurrency";
        case ErrorCode::NameNotAvailable:
            return "NameNotAvailable";
        case ErrorCode::InvalidRequest:
            return "InvalidRequest";
        case ErrorCode::NotAuthenticated:
            return "NotAuthenticated";
        case ErrorCode::InvalidSessionTicket:
            return "InvalidSessionTicket";
        case ErrorCode::ServiceUnavailable:
            return "ServiceUnavailable";
        case ErrorCode::ConcurrentEditError:
            return "ConcurrentEditError";
        case ErrorCode::InvalidEmailOrPassword:
            return "InvalidEmailOrPassword";
        case ErrorCode::InvalidContentType:
            return "InvalidContentType";
        case ErrorCode::LinkedIdentifierAlreadyClaimed:
            return "LinkedIdentifierAlreadyClaimed";
        case ErrorCode::StatisticNotFound:
            return "StatisticNotFound";
        case ErrorCode::APIClientRequestRateLimitExceeded:
            return "APIClientRequestRateLimitExceeded";
        case ErrorCode::DuplicateStatisticName:
            return "DuplicateStatisticName";
    }
    return "UnknownError";
}

// The details map the field to a list of problems: field "Data" with problem "Too long" gives
// {"Data": ["Too long"]}. The explicit array() keeps the list even though it holds a single entry.
ApiError invalidField(const std::string& field, const std::string& problem) {
    return ApiError(400, ErrorCode::InvalidParams, "Invalid input parameters",
                    nlohmann::json{{field, nlohmann::json::array({problem})}});
}

const char* httpStatusWord(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "BadRequest";
        case 401:
            return "Unauthorized";
        case 404:
            return "NotFound";
        case 405:
            return "MethodNotAllowed";
        case 413:
            return "PayloadTooLarge";
        case 429:
            return "TooManyRequests";
        case 500:
            return "InternalServerError";
        case 503:
            return "ServiceUnavailable";
    }
    return status < 500 ? "BadRequest" : "InternalServerError";
}

nlohmann::json errorEnvelope(const ApiError& error) {
    nlohmann::json body = {{"code", error.httpStatus()},
                           {"status", httpStatusWord(error.httpStatus())},
                           {"error", errorName(error.code())},
                           {"errorCode", static_cast<int>(error.code())},
                           {"errorMessage", error.what()}};
    // The key is left out, not sent as null, for errors without details, such as those made by
    // badRequest.
    if (!error.details().is_null()) body["errorDetails"] = error.details();
    return body;
}

nlohmann::json successEnvelope(nlohmann::json data) {
    return {{"code", 200}, {"status", "OK"}, {"data", std::move(data)}};
}

}  // namespace wbserver
