/*
 * Makes random identifiers and describes the operating system. A desktop device id is 32 lowercase
 * hex digits kept in a file: it is read back when valid, and otherwise created and stored for
 * later runs. GUIDs come from the same random digits but are not stored.
 */
#include "game/online/device_id.h"

#include <sys/utsname.h>

#include <array>
#include <cstdint>
#include <fstream>
#include <random>
#include <system_error>

#include "engine/log.h"

namespace wb::online {

namespace {

std::string randomHex(std::size_t bytes, std::array<uint8_t, 16>* raw = nullptr) {
    std::random_device rd;
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < bytes; ++i) {
        auto b = static_cast<uint8_t>(rd() & 0xff);
        if (raw && i < raw->size()) (*raw)[i] = b;
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// Strict on purpose: an upper-case digit or a wrong length makes desktopDeviceId replace the kept
// id with a new one.
bool isDeviceId(const std::string& s) {
    if (s.size() != 32) return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string newGuid() {
    std::string h = randomHex(16);
    h[12] = '4';                                     // version 4
    // Keeps the low two bits of the random digit and sets the upper two to 10. For example "e" is
    // 14, 14 & 3 is 2, and "89ab"[2] gives "a".
    h[16] = "89ab"[std::string("0123456789abcdef").find(h[16]) & 3];  // variant 10xx
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20, 12);
}

std::string desktopDeviceId(const std::filesystem::path& folder) {
    const auto file = folder / "device-id";
    {
        std::ifstream in(file);
        std::string line;
        if (in && std::getline(in, line) && isDeviceId(line)) return line;
    }
    std::string id = randomHex(16);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const auto temp = folder / "device-id.new";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << id << "\n";
        // Closed before the test because buffered text may reach the disk only now, so a full disk
        // shows up here.
        out.close();
        if (!out) {
            logWarning(str("online: the device id could not be kept in ", folder.string()));
            // The id still serves this run, but since nothing was kept the next call creates a
            // different one.
            return id;
        }
    }
    // Renaming within one folder replaces the file in one step, so a reader never sees a
    // half-written id.
    std::filesystem::rename(temp, file, ec);
    if (ec) logWarning(str("online: the device id could not be kept in ", folder.string(), ": ", ec.message()));
    return id;
}

std::string operatingSystemDescription() {
    utsname u{};
    // If the system call fails, a fixed name is returned, so the result is never empty.
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}

}  // namespace wb::online
