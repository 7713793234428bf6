// SQLite storage: one connection in WAL mode, one transaction at a time (BEGIN IMMEDIATE takes the write lock
// at once, so processes sharing the file queue instead of failing half-way).
#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/database.h"

namespace wbserver {

namespace {

// SQLite numbers its parameters ?1, ?2 ...
std::string toSqlitePlaceholders(std::string_view sql) {
    // Rewrites a $ only where a digit follows, so "id = $1" becomes "id = ?1" and keeps its
    // number.
    std::string out;
    out.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) {
        bool placeholder = sql[i] == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9';
        out += placeholder ? '?' : sql[i];
    }
    return out;
}

// Kept apart from other database errors because transaction catches this type, and no other, to
// try again.
class BusyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Sql is a private base, so holders of a Database reach the query methods only through the
// reference that transaction passes to its work, with the mutex held.
class SqliteDatabase final : public Database, private Sql {
public:
    explicit SqliteDatabase(sqlite3* db) : db_(db) {}
    ~SqliteDatabase() override {
        // Statements go first: sqlite3_close refuses to close a connection that still has
        // unfinalized ones.
        for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    Dialect dialect() const override { return Dialect::sqlite; }

    // A BusyError from BEGIN, the work or COMMIT starts the whole round again, so work may run
    // several times and must not keep effects outside the database from an abandoned round.
    // Calling transaction from inside work would block on the mutex, which is not recursive.
    void transaction(const std::function<void(Sql&)>& work) override {
        std::lock_guard lock(mutex_);
        for (int attempt = 0;; ++attempt) {
            try {
                run("BEGIN IMMEDIATE");
                try {
                    work(*this);
                    run("COMMIT");
                    return;
                } catch (...) {
                    // Bypasses run so that a failing rollback cannot throw and replace the
                    // exception already on its way.
                    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            } catch (const BusyError&) {
                // Attempts 0 to 49 sleep 5 to 54 ms, about 1.5 s in total, on top of SQLite's own
                // busy timeout; the 51st failure gives up.
                if (attempt >= 50) throw DatabaseError("the database stayed locked by another process");
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt));
            }
        }
    }

    // Collects every row before returning, which leaves the cached statement free for the next
    // call with the same text.
    std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params) override {
        sqlite3_stmt* statement = prepare(sql, params);
        std::vector<SqlRow> rows;
        for (;;) {
            int rc = sqlite3_step(statement);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(rc, statement);
            SqlRow row;
            int count = sqlite3_column_count(statement);
            row.columns.reserve(count);
            for (int c = 0; c < count; ++c) {
                if (sqlite3_column_type(statement, c) == SQLITE_NULL) {
                    row.columns.emplace_back();
                } else {
                    // The text is fetched before its length, as this call may convert a number to
                    // text and so change the byte count.
                    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, c));
                    row.columns.emplace_back(std::string(text, sqlite3_column_bytes(statement, c)));
                }
            }
            rows.push_back(std::move(row));
        }
        sqlite3_reset(statement);
        return rows;
    }

    int64_t execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        query(sql, params);
        // SQLite counts rows for INSERT, UPDATE and DELETE; after other statements this is still
        // the count of an earlier one.
        return sqlite3_changes(db_);
    }

    void savepoint(const std::function<void()>& work) override {
        run("SAVEPOINT inner_work");
        try {
            work();
        } catch (const UniqueViolation&) {
            // ROLLBACK TO undoes the work but leaves the savepoint on the stack, hence the RELEASE
            // after it. Other exceptions pass through, and the rollback in transaction clears the
            // savepoint.
            run("ROLLBACK TO inner_work");
            run("RELEASE inner_work");
            throw;
        }
        run("RELEASE inner_work");
    }

    void run(const char* sql) {
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw BusyError(sqlite3_errmsg(db_));
        if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db_));
    }

private:
    sqlite3_stmt* prepare(std::string_view sql, const std::vector<SqlValue>& params) {
        std::string text(sql);
        // The cache is keyed by the text before translation and owns its statements until the
        // destructor.
        auto it = statements_.find(text);
        if (it == statements_.end()) {
            std::string translated = toSqlitePlaceholders(sql);
            sqlite3_stmt* statement = nullptr;
            int rc = sqlite3_prepare_v3(db_, translated.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                        nullptr);
            if (rc != SQLITE_OK) throw DatabaseError(std::string("cannot prepare: ") + sqlite3_errmsg(db_));
            it = statements_.emplace(std::move(text), statement).first;
        }
        sqlite3_stmt* statement = it->second;
        sqlite3_reset(statement);
        // A reset keeps the old bindings, so without this a shorter parameter list would reuse
        // values from the previous call.
        sqlite3_clear_bindings(statement);
        for (size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i + 1);
            const auto& value = params[i];
            if (std::holds_alternative<int64_t>(value)) {
                sqlite3_bind_int64(statement, index, std::get<int64_t>(value));
            } else if (std::holds_alternative<std::string>(value)) {
                const auto& s = std::get<std::string>(value);
                // SQLITE_TRANSIENT makes SQLite copy the bytes, so the statement does not depend
                // on how long params lives.
                sqlite3_bind_text(statement, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        return statement;
    }

    [[noreturn]] void fail(int rc, sqlite3_stmt* statement) {
        // Copied before the reset, which may change the connection's error text.
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        // The low byte is the primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is
        // 19, SQLITE_CONSTRAINT. Other constraints, such as a foreign key, end as a plain
        // DatabaseError.
        int primary = rc & 0xFF;
        if (primary == SQLITE_CONSTRAINT &&
            (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)) {
            throw UniqueViolation(message);
        }
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw BusyError(message);
        throw DatabaseError(message);
    }

    sqlite3* db_;
    std::mutex mutex_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    // NOMUTEX turns off SQLite's own locking of the connection; mutex_ in transaction takes its
    // place.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        // A failed open can still hand back a handle that must be closed; closing null does
        // nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // Without extended codes fail could not tell a unique violation from other constraint errors.
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    auto database = std::make_unique<SqliteDatabase>(db);
    try {
        database->run("PRAGMA journal_mode=WAL");
        database->run("PRAGMA synchronous=NORMAL");
        // SQLite applies REFERENCES clauses only when this is set, and it has to be set on each
        // connection.
        database->run("PRAGMA foreign_keys=ON");
    } catch (const DatabaseError& e) {
        if (error) *error = "cannot set up " + path + ": " + e.what();
        return nullptr;
    }
    return database;
}

}  // namespace wbserver
