// The backend's error envelope: an HTTP status, an error name and number, a message and per-field details.
#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace wbserver {

// Error numbers of the backend's Client API; they are part of the wire format.
enum class ErrorCode : int {
    InvalidParams = 1000,
    AccountNotFound = 1001,
    InvalidUsernameOrPassword = 1003,
    InvalidTitleId = 1004,
    InvalidEmailAddress = 1005,
    EmailAddressNotAvailable = 1006,
    InvalidUsername = 1007,
    InvalidPassword = 1008,
    UsernameNotAvailable = 1009,
    AccountAlreadyLinked = 1011,
    LinkedAccountAlreadyClaimed = 1012,
    InvalidFacebookToken = 1013,
    AccountNotLinked = 1014,
    InvalidGoogleToken = 1026,
    UnknownError = 1039,
    InvalidVirtualCurrency = 1051,
    NameNotAvailable = 1058,
    InvalidRequest = 1071,
    NotAuthenticated = 1074,
    InvalidSessionTicket = 1100,
    ServiceUnavailable = 1123,
    ConcurrentEditError = 1133,
    InvalidEmailOrPassword = 1142,
    InvalidContentType = 1144,
    LinkedIdentifierAlreadyClaimed = 1184,
    StatisticNotFound = 1195,
    APIClientRequestRateLimitExceeded = 1199,
    DuplicateStatisticName = 1253,
};

const char* errorName(ErrorCode code);

// Thrown by a call's handler; the router turns it into the error envelope.
class ApiError : public std::runtime_error {
public:
    ApiError(int httpStatus, ErrorCode code, std::string message, nlohmann::json details = nullptr)
        : std::runtime_error(std::move(message)),
          httpStatus_(httpStatus),
          code_(code),
          details_(std::move(details)) {}

    int httpStatus() const { return httpStatus_; }
    ErrorCode code() const { return code_; }
    const nlohmann::json& details() const { return details_; }

private:
    int httpStatus_;
    ErrorCode code_;
    nlohmann::json details_;
};

// A 400 answer, the status of every business error.
inline ApiError badRequest(ErrorCode code, std::string message) {
    return ApiError(400, code, std::move(message));
}

// An InvalidParams refusal naming one field.
ApiError invalidField(const std::string& field, const std::string& problem);

const char* httpStatusWord(int status);
nlohmann::json errorEnvelope(const ApiError& error);
nlohmann::json successEnvelope(nlohmann::json data);

}  // namespace wbserver
