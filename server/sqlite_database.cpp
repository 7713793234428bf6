// SQLite storage in WAL mode: one writer connection, one write transaction at a time (BEGIN IMMEDIATE takes
// the write lock at once, so processes sharing the file queue instead of failing half-way), and a few reader
// connections whose transactions run beside the writer's and each other's.
#include <pthread.h>
#include <semaphore.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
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
                // Kept prepared, as every statement here (sqlite3_exec would parse them each time).
                execute(begin, {});
                try {
                    work(*this);
                    execute("COMMIT", {});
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
        execute("SAVEPOINT inner_work", {});
        try {
            work();
        } catch (const UniqueViolation&) {
            run("ROLLBACK TO inner_work");
            run("RELEASE inner_work");
            throw;
        }
        execute("RELEASE inner_work", {});
    }

    void rollback() { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    sqlite3* handle() { return db_; }

    void run(const char* sql) {
        int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) throw BusyError(sqlite3_errmsg(db_));
        if (rc != SQLITE_OK) throw DatabaseError(sqlite3_errmsg(db_));
    }

private:
    sqlite3_stmt* prepare(std::string_view sql, const std::vector<SqlValue>& params) {
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            std::string translated = toSqlitePlaceholders(sql);
            sqlite3_stmt* statement = nullptr;
            int rc = sqlite3_prepare_v3(db_, translated.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &statement,
                                        nullptr);
            if (rc != SQLITE_OK) throw DatabaseError(std::string("cannot prepare: ") + sqlite3_errmsg(db_));
            it = statements_.emplace(std::string(sql), statement).first;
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
                // Not copied: the text outlives the statement's steps (query() resets it before it
                // returns, and the next use binds anew).
                const auto& s = std::get<std::string>(value);
                sqlite3_bind_text(statement, index, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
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
    // Looked up by the statement's text as the caller holds it, without making a string of it first.
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> statements_;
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
        if (writer) {
            connection->run("PRAGMA journal_mode=WAL");
            // Checkpoints run on their own thread; the writer never makes one after a commit (see
            // restartWal for how the WAL is kept short).
            connection->run("PRAGMA wal_autocheckpoint=0");
            // The writer's pages stay valid between its own transactions: keep the tables' upper levels
            // and recent pages in memory (64 MB) instead of reading them again.
            connection->run("PRAGMA cache_size=-65536");
            // Each request's savepoint in a group keeps the pages it changes first in a journal of its
            // own: in memory, not a file written page by page.
            connection->run("PRAGMA temp_store=MEMORY");
        }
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
    ~SqliteDatabase() override {
        stopWriter();
        {
            std::lock_guard lock(checkpointMutex_);
            closing_ = true;
        }
        checkpointWake_.notify_all();
        if (checkpointer_.joinable()) checkpointer_.join();
    }

    Dialect dialect() const override { return Dialect::sqlite; }

    // The WAL is copied back into the file by a thread of its own, beside the writer and the readers, so
    // that a commit never waits for a checkpoint and its flush to disk.
    void startCheckpoints(std::unique_ptr<SqliteConnection> connection) {
        checkpointConnection_ = std::move(connection);
        checkpointer_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "wb-checkpoint");
            std::unique_lock lock(checkpointMutex_);
            while (!checkpointWake_.wait_for(lock, std::chrono::milliseconds(50), [&] { return closing_; })) {
                lock.unlock();
                // Copies back what no reader still needs and flushes it to disk, beside the writer. Once
                // the WAL is long and (nearly) all copied, the writer is asked to start it again.
                int inWal = 0, copied = 0;
                int rc = sqlite3_wal_checkpoint_v2(checkpointConnection_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                                   &inWal, &copied);
                // (Also when readers kept it from copying much for long: the writer's copy then does it.)
                if (rc == SQLITE_OK && inWal >= kRestartFrames &&
                    (inWal - copied < kRestartFrames / 8 || inWal >= 4 * kRestartFrames))
                    restartWanted_ = true;
                // Busy or failed: the next round tries again.
                lock.lock();
            }
        });
    }

    // Writes are committed in groups by a thread of their own: a request's transaction waits in a queue; the
    // writer takes every waiting one, runs them in one SQLite transaction, each inside a savepoint of its
    // own (so one that fails is undone alone), commits them together and wakes exactly their callers. Each
    // caller returns only after the commit that holds its work, so nothing is acknowledged before it is in
    // the file. The writer goes straight on to the next group while the callers answer.
    void transaction(const std::function<void(Sql&)>& work) override {
        WriteJob job{&work};
        sem_init(&job.done, 0, 0);
        {
            std::lock_guard lock(queueMutex_);
            queue_.push_back(&job);
            if (queue_.size() == 1) writerWake_.notify_one();
        }
        while (sem_wait(&job.done) != 0) {
        }
        sem_destroy(&job.done);
        if (job.error) std::rethrow_exception(job.error);
    }

    // The WAL starts again from its beginning only when a write begins while nothing in it is still
    // waiting to be copied back and no reader is on it. Under steady writes and reads that moment never
    // comes by itself, and the WAL would grow without end (every page read would search a longer index).
    // So once the checkpoint thread finds it long and has copied back (and flushed) nearly all of it, the
    // writer, between two groups, waits for the readers to leave it, copies the little that is left and
    // lets the next group start it again: a short pause every few thousand pages written, instead of a
    // checkpoint with its flushes to disk after every commit, or a WAL that only grows.
    static constexpr int kRestartFrames = 4096;

    void restartWal() {
        sqlite3_wal_checkpoint_v2(writer_->handle(), nullptr, SQLITE_CHECKPOINT_RESTART, nullptr, nullptr);
    }

    void startWriter() {
        writerThread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "wb-writer");
            std::unique_lock lock(queueMutex_);
            for (;;) {
                writerWake_.wait(lock, [&] { return writerStop_ || !queue_.empty(); });
                if (queue_.empty()) return;
                if (restartWanted_.exchange(false)) {
                    lock.unlock();
                    restartWal();
                    lock.lock();
                }
                std::vector<WriteJob*> batch;
                size_t take = std::min<size_t>(queue_.size(), kMostInAGroup);
                batch.assign(queue_.begin(), queue_.begin() + static_cast<long>(take));
                queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(take));
                lock.unlock();
                inUse_ += 1;
                commitGroup(batch);
                inUse_ -= 1;
                // Each caller waits on a semaphore of its own: posting it needs no lock, and a woken
                // caller runs at once instead of queueing on the writer's lock.
                for (WriteJob* done : batch) sem_post(&done->done);
                lock.lock();
            }
        });
    }

    void stopWriter() {
        {
            std::lock_guard lock(queueMutex_);
            writerStop_ = true;
        }
        writerWake_.notify_all();
        if (writerThread_.joinable()) writerThread_.join();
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

    struct WriteJob {
        const std::function<void(Sql&)>* work;
        std::exception_ptr error;
        sem_t done;  // posted once the group's commit is over
    };
    static constexpr size_t kMostInAGroup = 64;

    void commitGroup(const std::vector<WriteJob*>& batch) {
        SqliteConnection& sql = *writer_;
        for (int attempt = 0;; ++attempt) {
            try {
                sql.execute("BEGIN IMMEDIATE", {});
                try {
                    for (WriteJob* job : batch) {
                        job->error = nullptr;
                        sql.execute("SAVEPOINT group_item", {});
                        try {
                            (*job->work)(sql);
                            sql.execute("RELEASE group_item", {});
                        } catch (const BusyError&) {
                            throw;
                        } catch (...) {
                            job->error = std::current_exception();
                            sql.run("ROLLBACK TO group_item");
                            sql.run("RELEASE group_item");
                        }
                    }
                    sql.execute("COMMIT", {});
                } catch (...) {
                    sql.rollback();
                    throw;
                }
                return;
            } catch (const BusyError&) {
                if (attempt < 50) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(5 + attempt));
                    continue;
                }
                for (WriteJob* job : batch) {
                    job->error = std::make_exception_ptr(DatabaseError("the database stayed locked by another process"));
                }
                return;
            } catch (...) {
                for (WriteJob* job : batch) job->error = std::current_exception();
                return;
            }
        }
    }

    PoolUse poolUse() const override { return {static_cast<int>(readers_.size()) + 1, inUse_.load()}; }

    std::unique_ptr<SqliteConnection> writer_;
    std::vector<std::unique_ptr<SqliteConnection>> readers_;
    std::unique_ptr<SqliteConnection> checkpointConnection_;
    std::thread checkpointer_;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool closing_ = false;
    std::mutex queueMutex_;
    std::deque<WriteJob*> queue_;
    std::condition_variable writerWake_;
    std::thread writerThread_;
    bool writerStop_ = false;  // the writer ends once the queue is empty
    std::mutex poolMutex_;
    std::condition_variable freed_;
    std::vector<size_t> free_;
    std::atomic<int> inUse_{0};
    std::atomic<bool> restartWanted_{false};  // the checkpoint thread asks the writer to start the WAL again
};

}  // namespace

std::unique_ptr<Database> openSqlite(const std::string& path, int readers, std::string* error) {
    // SQLite counts its memory use under one process-wide mutex on every allocation, which all readers and
    // the writer then queue on; nothing here reads those counts. (Only possible before SQLite starts up.)
    static std::once_flag noMemoryCounts;
    std::call_once(noMemoryCounts, [] {
        if (sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK) sqlite3_initialize();
    });
    auto database = std::make_unique<SqliteDatabase>();
    database->writer_ = connect(path, true, error);
    if (!database->writer_) return nullptr;
    for (int i = 0; i < std::max(1, readers); ++i) {
        auto reader = connect(path, false, error);
        if (!reader) return nullptr;
        database->readers_.push_back(std::move(reader));
        database->free_.push_back(static_cast<size_t>(i));
    }
    auto checkpoints = connect(path, false, error);
    if (!checkpoints) return nullptr;
    checkpoints->run("PRAGMA query_only=OFF");
    database->startCheckpoints(std::move(checkpoints));
    database->startWriter();
    return database;
}

}  // namespace wbserver
