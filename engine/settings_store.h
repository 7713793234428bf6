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
// Damage never crashes the game and never deletes the player's file: a file that SQLite says is not a
// database or is corrupt, or that has a foreign layout, is reported in one log line, renamed to
// settings.db.damaged-<UTC time> beside it, and a fresh store starts. A file that is only out of reach is
// never damage: one that can be read but not written (a read-only file, folder or file system, a full
// disk) is loaded and the session plays on it read-only, trying to save again at every save(); one that
// cannot be read at all (no permission) is left untouched and nothing is ever written to it this session.
// Either is said once, with the file's path (openWarning()). If the folder cannot be used at all, the
// store keeps working in memory, save() reports the failure and each later save() tries again.
//
// Several copies of the game may share one file. Counters and best results that both may change are kept
// with addInt() and raiseInt(): their save reads what the file holds and writes the sum or the higher
// value in the same transaction, so one copy never overwrites the other's gems or best results with
// an older value.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace wb {

class SettingsStore {
  public:
    // Opens (or creates) folder/settings.db, creating the folder. Never throws, never returns null.
    static std::unique_ptr<SettingsStore> open(const std::filesystem::path& folder);
    // A store of this session only: no file, save() always succeeds.
    static std::unique_ptr<SettingsStore> inMemory();

    // How the file on disk can be used.
    enum class Access {
        readWrite,   // loaded and saved
        readOnly,    // loaded; saving fails until the disk lets it
        unreadable,  // not loaded and left untouched; nothing is saved
        none,        // no file (in memory, or the folder cannot be used); saving is tried again
    };
    Access access() const { return access_; }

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
    // Changes an int by `delta` (the result kept within lo..hi). Saved as "what the file holds plus the
    // delta", read and written in one transaction, so another copy's changes to the key are kept.
    // A key that is not an int counts as `def`.
    void addInt(std::string_view key, int64_t delta, int lo, int hi, int def = 0);
    // Raises an int to at least `v` (a best result). Saved as the higher of `v` and what the file holds.
    void raiseInt(std::string_view key, int v, int def = 0);
    // Reads a key again from the file (another copy may have changed it), unless this session has a change
    // of it waiting to be saved. Returns false when the file could not be read.
    bool refresh(std::string_view key);

    bool hasKey(std::string_view key) const;
    void deleteKey(std::string_view key);
    void deleteAll();

    // Writes every change since the last successful save durably. Returns false (and logs) when the disk
    // refused; the values stay in memory and the changes stay pending, so a later save() retries them.
    bool save();

    const std::filesystem::path& path() const { return path_; }

    // The message logged when the file found on open was damaged and set aside, or could be read but not
    // written, or could not be read; none otherwise.
    std::optional<std::string> openWarning() const { return openWarning_; }
    // Why the last save() failed; empty after a successful one.
    const std::string& saveError() const { return lastSaveError_; }
    // True while changes are waiting for a successful save.
    bool hasUnsavedChanges() const { return !changed_.empty() || !merges_.empty() || clearFile_; }
    // The keys waiting for a successful save, sorted.
    std::vector<std::string> unsavedKeys() const;
    // At the end of a session: tries once more to save what is waiting. When that fails, returns (and
    // logs) the one message that says which values were not saved, where and why.
    std::optional<std::string> saveAtExit();

  private:
    using Value = std::variant<int, float, std::string>;  // index = type code stored in the file

    explicit SettingsStore(std::filesystem::path folder);

    // A change saved against the file's value instead of as a plain value.
    struct Merge {
        enum class Kind { add, raise } kind = Kind::add;
        int64_t delta = 0;  // add: the sum of the deltas since the last save
        int lo = 0, hi = 0;
        int value = 0;  // raise: the value to reach
        int def = 0;    // what a missing or non-int key counts as
    };

    enum class Connect { ready, failed };
    // Opens and checks the file, setting a damaged one aside and starting afresh; fills values_ with what the
    // file holds for keys this session has not changed. On failure the connection stays closed and `error`
    // says why (not logged here).
    Connect connect(std::string& error);
    int setUp(bool fresh, std::string& error);  // SQLite result code
    int load(sqlite3* db, std::string& error);
    // After a failed connect: loads what the file holds through a read-only connection, and decides
    // whether this session plays read-only on it or leaves it untouched.
    void openReadOnly(const std::string& whyNotWritable);
    // The int the file holds for `key` inside the current transaction, or `def`.
    int fileInt(const std::string& key, int def, int& rc);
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
    std::map<std::string, Merge, std::less<>> merges_;  // keys added to or raised since the last save
    sqlite3_stmt* select_ = nullptr;
    Access access_ = Access::none;
    bool memoryOnly_ = false;
    bool clearFile_ = false;  // deleteAll() pending: empty the file before writing changes
    std::optional<std::string> openWarning_;
    std::string lastSaveError_;  // repeated identical failures are logged once
};

}  // namespace wb
