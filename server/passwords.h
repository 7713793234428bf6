// Secrets: random tickets and ids, their one-way digests, and Argon2id password hashes (libsodium).
#pragma once

#include <stdexcept>
#include <string>

namespace wbserver {

// How much work a password hash costs: `interactive` is libsodium's recommended cost for logins; `minimum`
// exists so that tests do not spend seconds hashing.
enum class PasswordCost { interactive, moderate, minimum };

bool initialiseSecrets();  // libsodium; false when it cannot start
std::string randomHex(size_t bytes);
std::string sha256Hex(const std::string& text);
// Argon2id checks take 64 MiB each (at the interactive cost): at most this many run at once in the process,
// so that a crowd of guessers cannot push memory up. Others wait their turn up to `waitMs`, then
// PasswordChecksBusy is thrown.
void limitPasswordChecks(int atOnce, int waitMs);
struct PasswordChecksBusy : std::runtime_error {
    PasswordChecksBusy() : std::runtime_error("too many password checks at once") {}
};
// The most checks that ran at once since the process started (for the metrics and the benchmark).
int passwordChecksPeak();
// Passwords checked against their hash since the process started.
long passwordChecksMade();

// An Argon2id hash in libsodium's self-describing text form (salt and cost included); empty on failure.
std::string hashPassword(const std::string& password, PasswordCost cost);
bool verifyPassword(const std::string& hash, const std::string& password);

}  // namespace wbserver
