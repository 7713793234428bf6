// Secrets: random tickets and ids, their one-way digests, and Argon2id password hashes (libsodium).
#pragma once

#include <string>

namespace wbserver {

// How much work a password hash costs: `interactive` is libsodium's recommended cost for logins; `minimum`
// exists so that tests do not spend seconds hashing.
enum class PasswordCost { interactive, moderate, minimum };

bool initialiseSecrets();  // libsodium; false when it cannot start
std::string randomHex(size_t bytes);
std::string sha256Hex(const std::string& text);
// An Argon2id hash in libsodium's self-describing text form (salt and cost included); empty on failure.
std::string hashPassword(const std::string& password, PasswordCost cost);
bool verifyPassword(const std::string& hash, const std::string& password);

}  // namespace wbserver
