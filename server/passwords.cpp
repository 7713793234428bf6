#include "server/passwords.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace wbserver {

bool initialiseSecrets() {
    // sodium_init returns 1 when it has already run, so repeated calls succeed too.
    return sodium_init() >= 0;
}

namespace {
std::string toHex(const unsigned char* bytes, size_t size) {
    // sodium_bin2hex also writes a terminating zero; the extra byte makes room for it and is then
    // popped.
    std::string out(size * 2 + 1, '\0');
    sodium_bin2hex(out.data(), out.size(), bytes, size);
    out.pop_back();
    return out;
}
}  // namespace

std::string randomHex(size_t bytes) {
    std::vector<unsigned char> buffer(bytes);
    randombytes_buf(buffer.data(), buffer.size());
    std::string out = toHex(buffer.data(), buffer.size());
    // Unlike a plain memset, this wipe is not optimised away.
    sodium_memzero(buffer.data(), buffer.size());
    return out;
}

std::string sha256Hex(const std::string& text) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    return toHex(digest, sizeof digest);
}

namespace {
struct PasswordGate {
    std::mutex mutex;
    std::condition_variable freed;
    int atOnce = 2;
    int waitMs = 3000;
    int busy = 0;
    int peak = 0;
};

PasswordGate& gate() {
    static PasswordGate instance;
    return instance;
}

// Holds one of the gate's places while a hash is made or checked.
class GatePlace {
public:
    GatePlace() {
        auto& g = gate();
        std::unique_lock lock(g.mutex);
        if (!g.freed.wait_for(lock, std::chrono::milliseconds(g.waitMs), [&] { return g.busy < g.atOnce; }))
            throw PasswordChecksBusy();
        ++g.busy;
        g.peak = std::max(g.peak, g.busy);
    }
    ~GatePlace() {
        auto& g = gate();
        {
            std::lock_guard lock(g.mutex);
            --g.busy;
        }
        g.freed.notify_one();
    }
    GatePlace(const GatePlace&) = delete;
    GatePlace& operator=(const GatePlace&) = delete;
};
}  // namespace

void limitPasswordChecks(int atOnce, int waitMs) {
    auto& g = gate();
    {
        std::lock_guard lock(g.mutex);
        g.atOnce = std::max(1, atOnce);
        g.waitMs = std::max(0, waitMs);
    }
    g.freed.notify_all();
}

int passwordChecksPeak() {
    std::lock_guard lock(gate().mutex);
    return gate().peak;
}

std::string hashPassword(const std::string& password, PasswordCost cost) {
    unsigned long long ops = crypto_pwhash_argon2id_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_argon2id_MEMLIMIT_INTERACTIVE;
    if (cost == PasswordCost::moderate) {
        ops = crypto_pwhash_argon2id_OPSLIMIT_MODERATE;
        mem = crypto_pwhash_argon2id_MEMLIMIT_MODERATE;
    } else if (cost == PasswordCost::minimum) {
        ops = crypto_pwhash_argon2id_OPSLIMIT_MIN;
        mem = crypto_pwhash_argon2id_MEMLIMIT_MIN;
    }
    char out[crypto_pwhash_argon2id_STRBYTES];
    GatePlace place;
    if (crypto_pwhash_argon2id_str(out, password.data(), password.size(), ops, mem) != 0) return {};
    return out;
}

namespace {
std::atomic<long> checksMade{0};
}  // namespace

long passwordChecksMade() { return checksMade.load(); }

bool verifyPassword(const std::string& hash, const std::string& password) {
    if (hash.empty() || hash.size() >= crypto_pwhash_argon2id_STRBYTES) return false;
    GatePlace place;
    ++checksMade;
    return crypto_pwhash_argon2id_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

}  // namespace wbserver
