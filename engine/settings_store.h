#pragma once
// The player's key-value settings store: int, float and string values by key, kept in an SQLite file.
//
// Every value lives in memory; reads never touch the disk. Changes are written by save(), which commits all
// changes since the last save in one durable transaction (write-ahead log, synchronous=FULL): once save()
// has returned true, a crash or a kill of the process loses nothing. The game saves after every change.
//
// Types are strict: a key holds one value of one type, and reading it as another type (also getFloat on an
// int key) returns the caller's default, as for a missing key. Setting a key with another type replaces it.
//
// Damage never crashes the game and never deletes the player's file: a file that is not a database, fails
// SQLite's check, or has a foreign layout is reported in one log line, renamed to
// settings.db.damaged-<UTC time> beside it, and a fresh store starts. If the disk cannot be used at all,
// the store keeps working in memory, save() reports the failure and each later save() tries again.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

struct sqlite3;
struct sqlite3_stmt;

namespace wb {

class SettingsStore {
  public:
    // Opens (or creates) folder/settings.db, creating the folder. Never throws, never returns null.
    static std::unique_ptr<SettingsStore> open(const std::filesystem::path& folder);

    // $XDG_DATA_HOME/wumbleton when that is set to an absolute path, else ~/.local/share/wumbleton.
    static std::filesystem::path defaultFolder();

    ~SettingsStore();  // saves pending changes
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    int getInt(std::string_view key, int def = 0) const;
    float getFloat(std::string_view key, float def = 0.f) const;
    std::string getString(std::string_view key, std::string_view def = "") const;

    void setInt(std::string_view key, int v);
    // A NaN cannot be kept durably; it is refused with a warning and the key keeps its value.
    void setFloat(std::string_view key, float v);
    void setString(std::string_view key, std::string_view v);

    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // Writes every change since the last successful save durably. Returns false (and logs) when the disk
    // refused; the values stay in memory and the changes stay pending, so a later save() retries them.
    bool save();

    const std::filesystem::path& path() const { return path_; }

    // The message logged when the file found on open was damaged and set aside; none otherwise.
    std::optional<std::string> openWarning() const { return openWarning_; }

  private:
    using Value = std::variant<int, float, std::string>;  // index = type code stored in the file

    explicit SettingsStore(std::filesystem::path folder);

    enum class Connect { ready, failed };
    // Opens and checks the file, setting a damaged one aside and starting afresh; fills values_ with what the
    // file holds for keys this session has not changed. On failure the connection stays closed and `error`
    // says why (not logged here).
    Connect connect(std::string& error);
    int setUp(bool fresh, std::string& error);  // SQLite result code
    int load(std::string& error);
    void disconnect();
    // Renames the damaged file and its companion files to settings.db.damaged-<UTC time>. `line` is the one
    // report line for the log (not logged here).
    bool setAside(const std::string& reason, std::string& line);
    int writeChanges(std::string& error);  // one transaction; SQLite result code
    void reportSaveError(const std::string& message);
    void markChanged(std::string_view key);

    std::filesystem::path folder_;
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;

    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> changed_;  // keys set or deleted since the last save
    bool clearFile_ = false;  // deleteAll() pending: empty the file before writing changes
    std::optional<std::string> openWarning_;
    std::string lastSaveError_;  // repeated identical failures are logged once
};

}  // namespace wb
