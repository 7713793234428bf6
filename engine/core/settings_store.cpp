/*
 * Holds typed settings in memory and keeps them in an SQLite file. Getters read values_; plain
 * setters also note the key in changed_, while addInt and raiseInt note an operation in merges_,
 * and save writes both kinds in one transaction. Opening tries a writable connection first, then a
 * read-only load, and otherwise goes on in memory. access_ records the outcome and decides whether
 * save may touch the file. A damaged file is renamed and a new one started in its place.
 */
#include "engine/settings_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "engine/log.h"

namespace wb {
namespace fs = std::filesystem;

namespace {

constexpr const char* kFileName = "settings.db";
constexpr int kApplicationId = 0x57554d42;  // "WUMB": marks the file as this game's store
// checkFile treats any other version as damage, so changing this number makes connect set existing
// stores aside unless a conversion is added.
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 2000;  // another process briefly holding the file is waited for, not damage

// The companion files SQLite keeps beside the store; they belong to it and move with it.
constexpr const char* kCompanions[] = {"-wal", "-shm", "-journal"};

// The difference between the last two matters: damaged lets connect rename the file and start
// again, while unavailable leaves it where it is.
enum class Check { ok, empty, damaged, unavailable };

struct CheckResult {
    Check check;
    std::string message;
};

bool isDamageCode(int rc) {
    // Extended result codes carry the primary code in their low byte: 267 & 0xff is 11,
    // SQLITE_CORRUPT.
    int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string errorText(sqlite3* db, int rc) {
    // The connection's message is used only if it belongs to rc; a later call may have replaced
    // it, and db may be null after a failed open.
    if (db && sqlite3_errcode(db) == rc) return sqlite3_errmsg(db);
    return sqlite3_errstr(rc);
}

// Runs a statement that returns no rows we need. Returns the SQLite result code.
int exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// First column of the first row of a query as text, or the error.
int queryText(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            // NULL and a missing row both come out as an empty string with SQLITE_OK, so callers
            // compare the text and need no extra case.
            out = text ? text : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out.clear();
            rc = SQLITE_OK;
        }
    }
    // Finalizing a null statement does nothing, so a failed prepare can pass through here too.
    sqlite3_finalize(stmt);
    return rc;
}

CheckResult failure(sqlite3* db, int rc, const char* what) {
    std::string message = str(what, ": ", errorText(db, rc));
    // A file SQLite may not open (permissions, a folder in its place) is out of reach, not damaged.
    if (isDamageCode(rc)) return {Check::damaged, message};
    return {Check::unavailable, message};
}

// SQLite's check lists one problem per line; the report names the first and counts the rest, so the damage
// is still reported in one log line.
std::string firstProblem(const std::string& report) {
    std::vector<std::string> problems;
    std::string line;
    std::istringstream in(report);
    while (std::getline(in, line)) {
        // Lines that begin with "***" are headings in the report, not problems. With problems A, B
        // and C the result is "A and 2 more problems"; a report of headings alone is returned
        // whole.
        if (!line.empty() && line.rfind("***", 0) != 0) problems.push_back(line);
    }
    if (problems.empty()) return report;
    if (problems.size() == 1) return problems[0];
    return str(problems[0], " and ", problems.size() - 1, " more problems");
}

// Decides whether an opened file is a sound store of ours, an empty file to set up, or damaged.
CheckResult checkFile(sqlite3* db) {
    std::string text;
    int rc = queryText(db, "PRAGMA quick_check", text);
    if (rc != SQLITE_OK) return failure(db, rc, "reading it failed");
    if (text != "ok") return {Check::damaged, str("it failed the integrity check: ", firstProblem(text))};

    rc = queryText(db, "SELECT count(*) FROM sqlite_master", text);
    if (rc != SQLITE_OK) return failure(db, rc, "reading it failed");
    // This has to come before the identity test. A new file has application id 0 and would
    // otherwise be taken for another program's database.
    if (text == "0") return {Check::empty, ""};

    rc = queryText(db, "PRAGMA application_id", text);
    if (rc != SQLITE_OK) return failure(db, rc, "reading it failed");
    // queryText returns text, so the number is compared in its decimal form.
    if (text != std::to_string(kApplicationId))
        return {Check::damaged, "it is a database of another program"};
    rc = queryText(db, "PRAGMA user_version", text);
    if (rc != SQLITE_OK) return failure(db, rc, "reading it failed");
    if (text != std::to_string(kSchemaVersion)) {
        return {Check::damaged, str("it has layout version ", text, ", this game knows ", kSchemaVersion)};
    }
    // Sorting by cid makes the column order part of the test. If the table is missing, the result
    // is an empty string and the file is rejected as well.
    rc = queryText(db,
                   "SELECT group_concat(name, ',') FROM (SELECT name FROM pragma_table_info('settings') "
                   "ORDER BY cid)",
                   text);
    if (rc != SQLITE_OK) return failure(db, rc, "reading it failed");
    if (text != "key,type,value") return {Check::damaged, "its settings table has an unknown layout"};
    return {Check::ok, ""};
}

// Makes a newly created file's directory entry durable, so a power cut right after the first save
// cannot lose the whole file. Failure only weakens that guarantee, so it is not reported.
void syncFolder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

std::string utcStamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    // The stamp has no colons or spaces because it becomes part of a file name. Its 16 characters
    // and the terminator fit in buf.
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

// True when something (file, folder, dangling link) has that name.
bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path withSuffix(const fs::path& p, std::string_view suffix) {
    return fs::path(p.string() + std::string(suffix));
}

// "file:" and the path with the characters that mean something in a URI escaped, then `query`.
std::string fileUri(const fs::path& p, std::string_view query) {
    static const char digits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    // The unsigned type matters for bytes above 127: isalnum needs a non-negative value, and c >>
    // 4 must stay within 0 to 15. A '?' (0x3F) becomes "%3F", which keeps it from starting the
    // query part.
    for (unsigned char c : p.string()) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 0xf];
        }
    }
    return uri + "?" + std::string(query);
}

}  // namespace

// ---------------------------------------------------------------------------------------------- opening

SettingsStore::SettingsStore(fs::path folder) : folder_(std::move(folder)), path_(folder_ / kFileName) {}

// Returns a store in every case, so callers need no null check; what went wrong is kept in
// openWarning_ or lastSaveError_. The file's presence is tested after connect, because a file that
// exists but cannot be written may still be loaded.
std::unique_ptr<SettingsStore> SettingsStore::open(const fs::path& folder) {
    std::unique_ptr<SettingsStore> store(new SettingsStore(folder));
    std::string error;
    if (store->connect(error) == Connect::ready) {
        store->access_ = Access::readWrite;
    } else if (present(store->path_)) {
        store->openReadOnly(error);
    } else {
        logError(str("settings store ", store->path_, " cannot be used (", error,
                     "); settings are kept in memory and saving will be tried again"));
        // Remembering the error here keeps the first failing save from logging the same text
        // again. As db_ is still null, save starts with another connect.
        store->lastSaveError_ = error;
    }
    return store;
}

std::unique_ptr<SettingsStore> SettingsStore::inMemory() {
    std::unique_ptr<SettingsStore> store(new SettingsStore(fs::path()));
    // With this flag save only drops the marks of pending changes and returns before any file
    // access.
    store->memoryOnly_ = true;
    return store;
}

// Loads the values through a temporary connection and leaves db_ null. Success and damage both end
// the loop at once; only a file that is unavailable gets the second attempt. whyNotWritable is the
// message connect gave, and it ends up in the warning.
void SettingsStore::openReadOnly(const std::string& whyNotWritable) {
    // Read-only first; a read-only folder without the write-ahead log's index needs the file read as
    // it stands on disk.
    std::string readError = whyNotWritable;
    for (const char* query : {"mode=ro", "immutable=1"}) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(fileUri(path_, query).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                                 nullptr);
        CheckResult check{Check::unavailable, str("it cannot be opened: ", errorText(db, rc))};
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            check = checkFile(db);
        }
        if (check.check == Check::ok) {
            std::string loadError;
            // A file that passed the check can still fail while its rows are read, so that result
            // is sorted into damaged or unavailable as well.
            rc = load(db, loadError);
            if (rc != SQLITE_OK) check = {isDamageCode(rc) ? Check::damaged : Check::unavailable, loadError};
        }
        // SQLite may hand out a connection even when opening fails, so it is closed on both
        // outcomes. The loaded values are already copied into values_.
        sqlite3_close_v2(db);
        if (check.check == Check::ok || check.check == Check::empty) {
            // Read-only does not stop later saves: save refuses only an unreadable store, and a
            // connect that succeeds by then makes this one writable.
            access_ = Access::readOnly;
            openWarning_ = str("settings store ", path_, " can be read but not written (", whyNotWritable,
                               "); your progress is loaded, but what this session changes is not saved "
                               "until the file can be written");
            logError(*openWarning_);
            lastSaveError_ = whyNotWritable;
            return;
        }
        if (check.check == Check::damaged) {
            // Unlike read-only, this state makes save return false for the rest of the session, so
            // the file is not replaced by a store that lacks its contents.
            access_ = Access::unreadable;
            openWarning_ = str("settings store ", path_, " is damaged (", check.message,
                               ") and cannot be set aside (", whyNotWritable,
                               "); it is left as it is and this session's progress is not saved");
            logError(*openWarning_);
            lastSaveError_ = *openWarning_;
            return;
        }
        readError = check.message;
    }
    access_ = Access::unreadable;
    openWarning_ = str("settings store ", path_, " cannot be read (", readError,
                       "); it is left untouched and this session's progress is not saved");
    logError(*openWarning_);
    lastSaveError_ = *openWarning_;
}

fs::path SettingsStore::defaultFolder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as an empty one is. The next choices are HOME, then the
    // home folder in the user database, and last the current folder.
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return fs::path(xdg) / "wumbleton";
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
    }
    fs::path base = home && *home ? fs::path(home) : fs::current_path();
    return base / ".local" / "share" / "wumbleton";
}

// On ready, db_ and the three prepared statements are set and the file's values are loaded. On
// failure db_ is null and error tells why, so the call can be repeated later.
SettingsStore::Connect SettingsStore::connect(std::string& error) {
    std::error_code ec;
    // A folder that already exists is not an error here.
    fs::create_directories(folder_, ec);
    if (ec) {
        error = str("cannot create the folder ", folder_, ": ", ec.message());
        return Connect::failed;
    }
    // Two rounds: the file found may be damaged and set aside, then a fresh one is made.
    for (int round = 0; round < 2; ++round) {
        // Taken before the open call, which may itself create the file. Failing to create a file
        // is reported as unavailable, so there is nothing to set aside.
        bool existed = present(path_);
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        CheckResult check{Check::ok, ""};
        if (rc != SQLITE_OK) {
            check = existed ? CheckResult{isDamageCode(rc) ? Check::damaged : Check::unavailable,
                                          str("it cannot be opened: ", errorText(db, rc))}
                            : CheckResult{Check::unavailable, str("cannot create it: ", errorText(db, rc))};
        } else if (sqlite3_db_readonly(db, "main") == 1) {
            // SQLite can open a write-protected file read-only although writing was requested, so
            // a successful open does not prove that saving will work.
            check = {Check::unavailable, "it is read-only"};
        } else {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            check = checkFile(db);
        }

        if (check.check == Check::ok || check.check == Check::empty) {
            // setUp works on db_, so it is assigned first. If setUp fails, disconnect closes it
            // along with the statements prepared so far.
            db_ = db;
            std::string loadError;
            int loadRc = setUp(check.check == Check::empty, loadError);
            if (loadRc == SQLITE_OK) return Connect::ready;
            disconnect();
            check = isDamageCode(loadRc) ? CheckResult{Check::damaged, loadError}
                                         : CheckResult{Check::unavailable, loadError};
        } else {
            sqlite3_close_v2(db);
        }

        // Only damage found in the first round goes further. Damage in the second round is
        // returned as a failure, so one call sets aside at most one file.
        if (check.check == Check::unavailable || round == 1) {
            error = check.message;
            return Connect::failed;
        }
        std::string line;
        // Both branches above have closed the connection, so the files are not renamed while this
        // store has them open.
        if (!setAside(check.message, line)) {
            error = line;
            return Connect::failed;
        }
        logError(line);
        openWarning_ = line;
    }
    // Not reached: the second round returns on each of its paths.
    error = "unreachable";
    return Connect::failed;
}

// Prepares db_ for use and returns an SQLite code. It does no clean-up of its own on failure; the
// caller is expected to call disconnect.
int SettingsStore::setUp(bool fresh, std::string& error) {
    auto fail = [&](int rc, const char* what) {
        error = str(what, ": ", errorText(db_, rc));
        return rc;
    };
    // The write-ahead log makes a durable commit one append and one fsync; FULL syncs it on every commit.
    std::string mode;
    // The answer in mode is not tested, so a store for which SQLite keeps another journal mode is
    // used as it is.
    int rc = queryText(db_, "PRAGMA journal_mode=WAL", mode);
    if (rc != SQLITE_OK) return fail(rc, "setting it up failed");
    rc = exec(db_, "PRAGMA synchronous=FULL");
    if (rc != SQLITE_OK) return fail(rc, "setting it up failed");

    if (fresh) {
        // Table, application id and version are committed together. If creation is interrupted,
        // the file is still empty and the next start sets it up again; a table without the id
        // would be taken for another program's database. The value column has no declared type, so
        // numbers and text keep the storage class they were bound with.
        std::string schema =
            str("BEGIN IMMEDIATE;"
                "CREATE TABLE settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value NOT NULL)"
                " WITHOUT ROWID;"
                "PRAGMA application_id=",
                kApplicationId, ";PRAGMA user_version=", kSchemaVersion, ";COMMIT;");
        rc = exec(db_, schema.c_str());
        if (rc != SQLITE_OK) {
            // exec stops at the first statement that fails, which can leave the transaction open.
            exec(db_, "ROLLBACK");
            return fail(rc, "creating it failed");
        }
        syncFolder(folder_);
    }

    // These statements live as long as the connection and are reused by each save. ?1 is the key
    // in all three.
    rc = sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO settings(key, type, value) VALUES(?1, ?2, ?3)", -1,
                            &upsert_, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_prepare_v2(db_, "DELETE FROM settings WHERE key = ?1", -1, &erase_, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v2(db_, "SELECT type, value FROM settings WHERE key = ?1", -1, &select_,
                                nullptr);
    }
    if (rc != SQLITE_OK) return fail(rc, "preparing it failed");
    // A fresh file has no rows, so loading is skipped.
    return fresh ? SQLITE_OK : load(db_, error);
}

// The connection is a parameter because openReadOnly passes one that is not db_. Values go into
// values_ without being marked as changed, so loading alone gives save nothing to do.
int SettingsStore::load(sqlite3* db, std::string& error) {
    // A deleteAll() still pending means the file's values are going to be dropped anyway.
    if (clearFile_) return SQLITE_OK;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT key, type, value FROM settings", -1, &stmt, nullptr);
    int skipped = 0;
    while (rc == SQLITE_OK || rc == SQLITE_ROW) {
        // Leaving here keeps the final code in rc: SQLITE_DONE after the last row, or the error
        // that ended the reading.
        if ((rc = sqlite3_step(stmt)) != SQLITE_ROW) break;
        // Built from pointer and byte count, so a zero byte inside a key does not cut it short.
        std::string key(static_cast<const char*>(sqlite3_column_blob(stmt, 0)),
                        static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
        // Keys this session already set or deleted (when the file is reached only later) keep their new
        // state.
        if (values_.count(key) || changed_.count(key)) continue;
        int type = sqlite3_column_int(stmt, 1);
        int storage = sqlite3_column_type(stmt, 2);
        // The type number is the index in Value that writeChanges stored: 0 int, 1 float, 2
        // string. The storage class has to agree with it, since the column accepts anything.
        if (type == 0 && storage == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(stmt, 2);
            // A stored 3000000000 does not fit an int; it falls through to the skipped count
            // rather than being cut down.
            if (v >= INT32_MIN && v <= INT32_MAX) {
                values_.emplace(std::move(key), Value(std::in_place_index<0>, static_cast<int>(v)));
                continue;
            }
        } else if (type == 1 && storage == SQLITE_FLOAT) {
            values_.emplace(std::move(key), Value(std::in_place_index<1>,
                                                  static_cast<float>(sqlite3_column_double(stmt, 2))));
            continue;
        } else if (type == 2 && storage == SQLITE_TEXT) {
            values_.emplace(std::move(key),
                            Value(std::in_place_index<2>,
                                  std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 2)),
                                              static_cast<size_t>(sqlite3_column_bytes(stmt, 2)))));
            continue;
        }
        // Reached only by rows that no branch accepted. They stay in the file and are missing from
        // memory.
        ++skipped;
    }
    if (rc == SQLITE_DONE) rc = SQLITE_OK;
    if (rc != SQLITE_OK) error = str("reading it failed: ", errorText(db, rc));
    sqlite3_finalize(stmt);
    if (rc == SQLITE_OK && skipped > 0) {
        logWarning(str("settings store ", path_, ": ignored ", skipped,
                       " entries of an unknown type or out of range"));
    }
    return rc;
}

// On success line holds the text to log, on failure the error. The connection to the file must be
// closed before this is called.
bool SettingsStore::setAside(const std::string& reason, std::string& line) {
    std::string stamp = utcStamp();
    fs::path aside = withSuffix(path_, ".damaged-" + stamp);
    std::error_code ec;
    // A second damaged file within the same second gets the ending "-2", the next one "-3", so an
    // earlier copy is not replaced.
    for (int n = 2; present(aside); ++n) {
        aside = withSuffix(path_, str(".damaged-", stamp, "-", n));
    }
    fs::rename(path_, aside, ec);
    if (!ec) {
        for (const char* companion : kCompanions) {
            // A "-wal" file left behind would lie beside the new store under the name SQLite
            // expects for its log. Each companion takes the new base name plus its own suffix, so
            // it still belongs to the file that was kept.
            fs::path from = withSuffix(path_, companion);
            if (present(from)) fs::rename(from, withSuffix(aside, companion), ec);
            if (ec) break;
        }
    }
    if (ec) {
        line = str("it is damaged (", reason, ") and could not be moved aside: ", ec.message());
        return false;
    }
    line = str("settings store ", path_, " is damaged (", reason, "); it was kept as ", aside,
               " and a fresh store was started");
    return true;
}

// Statements are finalized before the connection closes. Null pointers are accepted and all
// members are reset, so a second call does nothing.
void SettingsStore::disconnect() {
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    sqlite3_finalize(select_);
    upsert_ = erase_ = select_ = nullptr;
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

SettingsStore::~SettingsStore() {
    // The last attempt to save, with nobody to receive the result. Callers that want to report
    // lost changes use saveAtExit before this.
    if (hasUnsavedChanges()) save();
    disconnect();
}

// ---------------------------------------------------------------------------------------------- values

int SettingsStore::getInt(std::string_view key, int def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // Types are not converted: a key that holds a float or a string gives def here, just like a
    // missing key.
    const int* v = std::get_if<0>(&it->second);
    return v ? *v : def;
}

float SettingsStore::getFloat(std::string_view key, float def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    const float* v = std::get_if<1>(&it->second);
    return v ? *v : def;
}

std::string SettingsStore::getString(std::string_view key, std::string_view def) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(def);
    const std::string* v = std::get_if<2>(&it->second);
    return v ? *v : std::string(def);
}

bool SettingsStore::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

// Marks a key whose value in memory replaces the file's. A waiting merge is dropped because its
// result is already part of that value; this keeps a key from being in changed_ and merges_ at
// once.
void SettingsStore::markChanged(std::string_view key) {
    if (auto m = merges_.find(key); m != merges_.end()) merges_.erase(m);
    if (changed_.find(key) == changed_.end()) changed_.emplace(key);
}

// Applies the change to memory now and keeps the delta for the file. With 95 in memory, delta 10
// and limits 0 to 100, memory shows 100; if another process has left 50 in the file by the time of
// the save, 60 is written and then shown.
void SettingsStore::addInt(std::string_view key, int64_t delta, int lo, int hi, int def) {
    // The sum is made in 64 bits so that it cannot overflow int before it is clamped.
    const int64_t now = static_cast<int64_t>(getInt(key, def)) + delta;
    values_.insert_or_assign(std::string(key),
                             Value(std::in_place_index<0>, static_cast<int>(std::clamp<int64_t>(now, lo, hi))));
    // A plain value waiting to be saved stays plain: the file's value is replaced anyway.
    if (changed_.count(key)) return;
    auto m = merges_.find(key);
    // A waiting raise and an add cannot be held as one operation, so the key becomes a plain value
    // and the file's number is replaced.
    if (m != merges_.end() && m->second.kind != Merge::Kind::add) {
        markChanged(key);
        return;
    }
    if (m == merges_.end()) m = merges_.emplace(std::string(key), Merge{}).first;
    // Deltas add up over several calls, while the limits and the default of the latest call apply
    // to the sum.
    m->second.delta += delta;
    m->second.lo = lo;
    m->second.hi = hi;
    m->second.def = def;
}

// Keeps the higher of two numbers: with 7 stored, raising to 5 leaves 7 and raising to 9 gives 9.
// The comparison is repeated against the file on saving, so a better result written there
// meanwhile is kept.
void SettingsStore::raiseInt(std::string_view key, int v, int def) {
    const int now = std::max(getInt(key, def), v);
    values_.insert_or_assign(std::string(key), Value(std::in_place_index<0>, now));
    if (changed_.count(key)) return;
    auto m = merges_.find(key);
    if (m != merges_.end() && m->second.kind != Merge::Kind::raise) {
        markChanged(key);
        return;
    }
    if (m == merges_.end()) m = merges_.emplace(std::string(key), Merge{Merge::Kind::raise}).first;
    // now already includes earlier raises, so the waiting value does not go down from call to
    // call.
    m->second.value = now;
    m->second.def = def;
}

// Returns nothing if there was nothing to save or the save worked; otherwise the logged message is
// returned too, for the caller to show.
std::optional<std::string> SettingsStore::saveAtExit() {
    if (!hasUnsavedChanges() || save()) return std::nullopt;
    std::string keys;
    for (const std::string& key : unsavedKeys()) keys += (keys.empty() ? "" : ", ") + quoted(key, 60);
    if (clearFile_) keys += keys.empty() ? "the wiping of all settings" : " and the wiping of all settings";
    // save returns early for an unreadable file, and lastSaveError_ then holds the long opening
    // warning, so a short reason is given instead.
    const std::string why = access_ == Access::unreadable ? "the file could not be read" : lastSaveError_;
    std::string message = str("settings store ", path_, ": these changes could not be saved (", why, "): ", keys);
    logError(message);
    return message;
}

// Reads one key again, so that a value written by another process becomes visible. A change
// waiting in this session wins and counts as success without a read. The result is false if there
// is no connection or the read fails, and the old value stays.
bool SettingsStore::refresh(std::string_view key) {
    if (memoryOnly_ || changed_.count(key) || merges_.count(key)) return true;
    if (!db_) return false;
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT type, value FROM settings WHERE key = ?1", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // The key is bound without a copy; it outlives the statement, which is finalized before
        // the return.
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        rc = sqlite3_step(stmt);
    }
    bool ok = rc == SQLITE_ROW || rc == SQLITE_DONE;
    // No row means the key is gone from the file, so it leaves memory too. A row of an unexpected
    // type or range changes nothing, and the call still returns true.
    if (rc == SQLITE_DONE) values_.erase(std::string(key));
    if (rc == SQLITE_ROW) {
        const int type = sqlite3_column_int(stmt, 0);
        const int storage = sqlite3_column_type(stmt, 1);
        std::string k(key);
        if (type == 0 && storage == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(stmt, 1);
            if (v >= INT32_MIN && v <= INT32_MAX) values_.insert_or_assign(k, Value(std::in_place_index<0>, static_cast<int>(v)));
        } else if (type == 1 && storage == SQLITE_FLOAT) {
            values_.insert_or_assign(k, Value(std::in_place_index<1>, static_cast<float>(sqlite3_column_double(stmt, 1))));
        } else if (type == 2 && storage == SQLITE_TEXT) {
            values_.insert_or_assign(
                k, Value(std::in_place_index<2>, std::string(static_cast<const char*>(sqlite3_column_blob(stmt, 1)),
                                                             static_cast<size_t>(sqlite3_column_bytes(stmt, 1)))));
        }
    }
    sqlite3_finalize(stmt);
    return ok;
}

std::vector<std::string> SettingsStore::unsavedKeys() const {
    // The set sorts the keys and removes repeats.
    std::set<std::string> keys(changed_.begin(), changed_.end());
    for (const auto& [key, merge] : merges_) keys.insert(key);
    return {keys.begin(), keys.end()};
}

void SettingsStore::setInt(std::string_view key, int v) {
    // Replaces the value whatever type it had before; the new type is saved along with it.
    values_.insert_or_assign(std::string(key), Value(std::in_place_index<0>, v));
    markChanged(key);
}

void SettingsStore::setFloat(std::string_view key, float v) {
    if (std::isnan(v)) {
        // SQLite stores NaN as NULL, which would make the value unreadable after a restart.
        logWarning(str("settings store: refused to set \"", key, "\" to NaN; it keeps its value"));
        return;
    }
    values_.insert_or_assign(std::string(key), Value(std::in_place_index<1>, v));
    markChanged(key);
}

void SettingsStore::setString(std::string_view key, std::string_view v) {
    values_.insert_or_assign(std::string(key), Value(std::in_place_index<2>, std::string(v)));
    markChanged(key);
}

void SettingsStore::deleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    // A key that is in changed_ but not in values_ is how writeChanges recognizes a deletion, so
    // both steps are needed.
    values_.erase(it);
    markChanged(key);
}

void SettingsStore::deleteAll() {
    values_.clear();
    changed_.clear();
    merges_.clear();
    // The flag makes the next save empty the table first, so single marks can be dropped. Keys set
    // after this call are marked anew and written after the wipe.
    clearFile_ = true;
}

// ---------------------------------------------------------------------------------------------- saving

int SettingsStore::fileInt(const std::string& key, int def, int& rc) {
    // Reads the number the file holds at this moment. A missing row, another type or a value
    // outside int gives def with rc set to SQLITE_OK; rc reports only real read errors.
    sqlite3_reset(select_);
    sqlite3_bind_text(select_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    int value = def;
    rc = sqlite3_step(select_);
    if (rc == SQLITE_ROW) {
        if (sqlite3_column_int(select_, 0) == 0 && sqlite3_column_type(select_, 1) == SQLITE_INTEGER) {
            const sqlite3_int64 v = sqlite3_column_int64(select_, 1);
            if (v >= INT32_MIN && v <= INT32_MAX) value = static_cast<int>(v);
        }
        rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
        rc = SQLITE_OK;
    }
    sqlite3_reset(select_);
    // The binding points into the caller's string, so it is removed before that string can go
    // away.
    sqlite3_clear_bindings(select_);
    return value;
}

int SettingsStore::writeChanges(std::string& error) {
    // IMMEDIATE takes the write lock at the start. Otherwise another process could write between
    // the reads in fileInt and the commit, and its change would be lost.
    int rc = exec(db_, "BEGIN IMMEDIATE");
    // The wipe comes first so that it does not remove rows written below.
    if (rc == SQLITE_OK && clearFile_) rc = exec(db_, "DELETE FROM settings");
    for (auto it = changed_.begin(); rc == SQLITE_OK && it != changed_.end(); ++it) {
        const std::string& key = *it;
        auto found = values_.find(key);
        // No value in memory means that the key was deleted.
        sqlite3_stmt* stmt = found == values_.end() ? erase_ : upsert_;
        sqlite3_reset(stmt);
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        if (found != values_.end()) {
            const Value& v = found->second;
            // load and refresh rely on this index to choose the type again.
            sqlite3_bind_int(stmt, 2, static_cast<int>(v.index()));
            if (const int* i = std::get_if<0>(&v)) sqlite3_bind_int(stmt, 3, *i);
            if (const float* f = std::get_if<1>(&v)) sqlite3_bind_double(stmt, 3, *f);
            if (const std::string* s = std::get_if<2>(&v)) {
                sqlite3_bind_text(stmt, 3, s->data(), static_cast<int>(s->size()), SQLITE_STATIC);
            }
        }
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
    // Counters and best results against what the file holds now, inside the same transaction.
    std::vector<std::pair<std::string, int>> merged;
    for (auto it = merges_.begin(); rc == SQLITE_OK && it != merges_.end(); ++it) {
        const auto& [key, m] = *it;
        // After a wipe in this transaction the row is gone, so the merge starts from its default.
        const int held = fileInt(key, m.def, rc);
        if (rc != SQLITE_OK) break;
        // An add applies the summed delta to the file's number; a raise with 120 in the file and
        // 90 waiting writes 120.
        const int v = m.kind == Merge::Kind::add
                          ? static_cast<int>(std::clamp<int64_t>(held + m.delta, m.lo, m.hi))
                          : std::max(held, m.value);
        sqlite3_reset(upsert_);
        sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        sqlite3_bind_int(upsert_, 2, 0);
        sqlite3_bind_int(upsert_, 3, v);
        rc = sqlite3_step(upsert_);
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
        sqlite3_reset(upsert_);
        sqlite3_clear_bindings(upsert_);
        // The results are collected and reach values_ only after the commit, so a rollback leaves
        // memory as it was.
        merged.emplace_back(key, v);
    }
    if (rc == SQLITE_OK) rc = exec(db_, "COMMIT");
    if (rc != SQLITE_OK) {
        // The message is taken before the rollback, which would replace it.
        error = errorText(db_, rc);
        // Some errors make SQLite roll back by itself. Autocommit is then on again and there is no
        // transaction left to end.
        if (!sqlite3_get_autocommit(db_)) exec(db_, "ROLLBACK");
        return rc;
    }
    for (auto& [key, v] : merged) values_.insert_or_assign(std::move(key), Value(std::in_place_index<0>, v));
    // Marks are cleared only after a successful commit; on an error they remain for the next save.
    merges_.clear();
    changed_.clear();
    clearFile_ = false;
    return SQLITE_OK;
}

void SettingsStore::reportSaveError(const std::string& message) {
    if (message == lastSaveError_) return;  // the game saves after every change: say it once
    // A successful save empties this text, so the same error is logged again if it returns later.
    lastSaveError_ = message;
    logError(str("settings store ", path_, ": saving failed (", message,
                 "); the changes are kept in memory and saved again on the next save"));
}

// Returns true when nothing is left to save, including when there was nothing to begin with. On
// failure the pending changes stay in memory.
bool SettingsStore::save() {
    if (!hasUnsavedChanges()) return true;
    if (memoryOnly_) {
        changed_.clear();
        merges_.clear();
        clearFile_ = false;
        return true;
    }
    // A file that could not be read is never written over.
    if (access_ == Access::unreadable) return false;
    std::string error;
    // db_ is null after a read-only or failed opening. connect also loads the file's values now,
    // but keys this session has set or deleted keep their state.
    if (!db_ && connect(error) == Connect::failed) {
        reportSaveError(error);
        return false;
    }
    int rc = writeChanges(error);
    if (rc != SQLITE_OK && isDamageCode(rc)) {
        // Damage SQLite found only now: keep the file for inspection, start a new one and write all that
        // memory holds, which is the whole store as the game sees it.
        disconnect();
        std::string line;
        if (!setAside(error, line)) {
            reportSaveError(line);
            return false;
        }
        logError(line);
        // The new file starts empty, so each value in memory is marked for writing, not just those
        // changed since the last save.
        for (const auto& [key, value] : values_) changed_.insert(key);
        merges_.clear();  // memory already holds their results
        clearFile_ = false;
        // If connect fails, the code only signals failure; the text to report is already in error.
        rc = connect(error) == Connect::ready ? writeChanges(error) : SQLITE_CANTOPEN;
    }
    if (rc != SQLITE_OK) {
        reportSaveError(error);
        return false;
    }
    // Also the point where a store that was opened read-only becomes writable.
    access_ = Access::readWrite;
    if (!lastSaveError_.empty()) {
        logInfo(str("settings store ", path_, ": saving works again"));
        lastSaveError_.clear();
    }
    return true;
}

}  // namespace wb
