// SQLite storage in WAL mode: one writer connection, one write transaction at a time (BEGIN IMMEDIATE takes
// the write lock at once, so processes sharing the file queue instead of failing half-way), and a few reader
// connections whose transactions run beside the writer's and each other's.
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/database.h"

namespace wbserver {

namespace {

// SQLite numbers its parameters ?1, ?2 ...
std::string toSqlitePlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size());
    for (size_t i = 0; i < sql.size(); ++i) {
        bool placeholder = sql[i] == '$' && i + 1 < sql.size() && sql[i + 1] >= '0' && sql[i + 1] <= '9';
        out += placeholder ? '?' : sql[i];
    }
    return out;
}

class BusyError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// One SQLite connection and its prepared statements; used by one thread at a time.
class SqliteConnection final : public Sql {
public:
    explicit SqliteConnection(sqlite3* db) : db_(db) {}
    ~SqliteConnection() override {
        for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
        sqlite3_close(db_);
    }

    void transaction(const std::function<void(Sql&)>& work, const char* begin) {
        for (int attempt = 0;; ++attempt) {
            try {
                run(begin);
                try {
                    work(*this);
                    run("COMMIT");
                    return;
                } catch (...) {
                    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
                    throw;
                }
            } catch (const BusyError&) {
                if (attempt >= 50) throw DatabaseError("the database stayed locked by another process");
                std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt));
            }
        }
    }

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
        return sqlite3_changes(db_);
    }

    void savepoint(const std::function<void()>& work) override {
        run("SAVEPOINT inner_work");
        try {
            work();
        } catch (const UniqueViolation&) {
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
        sqlite3_clear_bindings(statement);
        for (size_t i = 0; i < params.size(); ++i) {
            int index = static_cast<int>(i + 1);
            const auto& value = params[i];
            if (std::holds_alternative<int64_t>(value)) {
                sqlite3_bind_int64(statement, index, std::get<int64_t>(value));
            } else if (std::holds_alternative<std::string>(value)) {
                const auto& s = std::get<std::string>(value);
                sqlite3_bind_text(statement, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            } else {
                sqlite3_bind_null(statement, index);
            }
        }
        return statement;
    }

    [[noreturn]] void fail(int rc, sqlite3_stmt* statement) {
        std::string message = sqlite3_errmsg(db_);
        sqlite3_reset(statement);
        int primary = rc & 0xFF;
        if (primary == SQLITE_CONSTRAINT &&
            (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY)) {
            throw UniqueViolation(message);
        }
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) throw BusyError(message);
        throw DatabaseError(message);
    }

    sqlite3* db_;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

std::unique_ptr<SqliteConnection> connect(const std::string& path, bool writer, std::string* error) {
    sqlite3* db = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, 5000);
    auto connection = std::make_unique<SqliteConnection>(db);
    try {
        if (writer) connection->run("PRAGMA journal_mode=WAL");
        // A commit reaches the file before it is acknowledged (WAL: a killed process loses nothing
        // committed; only a power cut may lose the last moments).
        connection->run("PRAGMA synchronous=NORMAL");
        connection->run("PRAGMA foreign_keys=ON");
        if (!writer) connection->run("PRAGMA query_only=ON");
    } catch (const DatabaseError& e) {
        if (error) *error = "cannot set up " + path + ": " + e.what();
        return nullptr;
    }
    return connection;
}

class SqliteDatabase final : public Database {
public:
    Dialect dialect() const override { return Dialect::sqlite; }

    void transaction(const std::function<void(Sql&)>& work) override {
        std::lock_guard lock(writerMutex_);
        ++inUse_;
        struct Release {
            std::atomic<int>& count;
            ~Release() { --count; }
        } release{inUse_};
        writer_->transaction(work, "BEGIN IMMEDIATE");
    }

    void read(const std::function<void(Sql&)>& work) override {
        size_t index = 0;
        {
            std::unique_lock lock(poolMutex_);
            freed_.wait(lock, [&] { return !free_.empty(); });
            index = free_.back();
            free_.pop_back();
        }
        ++inUse_;
        struct Release {
            SqliteDatabase& db;
            size_t index;
            ~Release() {
                --db.inUse_;
                {
                    std::lock_guard lock(db.poolMutex_);
                    db.free_.push_back(index);
                }
                db.freed_.notify_one();
            }
        } release{*this, index};
        readers_[index]->transaction(work, "BEGIN");
    }

    PoolUse poolUse() const override { return {static_cast<int>(readers_.size()) + 1, inUse_.load()}; }

    std::unique_ptr<SqliteConnection> writer_;
    std::vector<std::unique_ptr<SqliteConnection>> readers_;
    std::mutex writerMutex_;
    std::mutex poolMutex_;
    std::condition_variable freed_;
    std::vector<size_t> free_;
    std::atomic<int> inUse_{0};
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, int readers, std::string* error) {
    auto database = std::make_unique<SqliteDatabase>();
    database->writer_ = connect(path, true, error);
    if (!database->writer_) return nullptr;
    for (int i = 0; i < std::max(1, readers); ++i) {
        auto reader = connect(path, false, error);
        if (!reader) return nullptr;
        database->readers_.push_back(std::move(reader));
        database->free_.push_back(static_cast<size_t>(i));
    }
    return database;
}

}  // namespace wbserver
