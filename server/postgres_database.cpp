// PostgreSQL storage over libpq: a small pool of connections, one transaction per call. Several server
// processes may share one database; a transaction that loses a race (serialisation failure or deadlock) is
// run again.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/database.h"

namespace wbserver {

namespace {

// Marks failures that transaction() answers by running the work again. It does not leave that
// function: once the attempts run out, a plain DatabaseError takes its place.
class RetryableError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

struct ResultHolder {
    PGresult* result;
    ~ResultHolder() { PQclear(result); }
};

// A pooled connection in libpq's pipeline mode. Commands whose answer nobody waits for (BEGIN, SAVEPOINT,
// RELEASE) are queued and go out together with the next statement, and a statement not yet prepared on
// this connection is prepared in the same message: a statement costs one round trip to the server,
// whatever went before it. Errors of the queued commands come back with that statement's answer.
class Connection final : public Sql {
public:
    explicit Connection(PGconn* conn) : conn_(conn) {
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
        configure();
    }
    ~Connection() override { PQfinish(conn_); }

    std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params) override {
        ResultHolder holder{run(sql, params)};
        std::vector<SqlRow> rows;
        int count = PQntuples(holder.result);
        int fields = PQnfields(holder.result);
        rows.reserve(count);
        for (int r = 0; r < count; ++r) {
            SqlRow row;
            row.columns.reserve(fields);
            for (int c = 0; c < fields; ++c) {
                if (PQgetisnull(holder.result, r, c)) {
                    // SQL NULL becomes a default-made value, which keeps it distinct from an empty
                    // string.
                    row.columns.emplace_back();
                } else {
                    row.columns.emplace_back(
                        std::string(PQgetvalue(holder.result, r, c), PQgetlength(holder.result, r, c)));
                }
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    int64_t execute(std::string_view sql, const std::vector<SqlValue>& params) override {
        ResultHolder holder{run(sql, params)};
        const char* tuples = PQcmdTuples(holder.result);
        // PQcmdTuples gives an empty string for statements without a row count, such as CREATE
        // TABLE, and stoll would throw on it.
        return tuples && *tuples ? std::stoll(tuples) : 0;
    }

    void savepoint(const std::function<void()>& work) override {
        later("SAVEPOINT inner_work");
        try {
            work();
        } catch (const UniqueViolation&) {
            plain("ROLLBACK TO SAVEPOINT inner_work");
            throw;
        }
        later("RELEASE SAVEPOINT inner_work");
    }

    // Runs a command without parameters now (with whatever is queued before it).
    void plain(const char* sql) { ResultHolder holder{run(sql, {}, true)}; }
    // Queues a command without parameters to go out with the next statement.
    void later(std::string sql) { queued_.push_back(std::move(sql)); }
    // Whether `sql` is all that waits to be sent (a transaction that has run nothing yet).
    bool onlyQueued(const char* sql) const { return queued_.size() == 1 && queued_[0] == sql; }
    // Forgets what waits to be sent (a lost DEALLOCATE only leaves a statement no one runs again).
    void dropQueued() { queued_.clear(); }

    bool healthy() const { return !broken_ && PQstatus(conn_) == CONNECTION_OK; }
    void reset() {
        PQreset(conn_);
        prepared_.clear();
        queued_.clear();
        broken_ = false;
        configure();
    }

private:
    void configure() { PQenterPipelineMode(conn_); }

    // Sends the queued commands, the statement's preparation when it is new, the statement and a sync
    // point, then reads every answer up to the sync; the first error is thrown once all are read, so the
    // connection is ready for the next command either way. Returns the statement's result.
    PGresult* run(std::string_view sql, const std::vector<SqlValue>& params, bool plainCommand = false) {
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            if (std::holds_alternative<int64_t>(params[i])) {
                texts[i] = std::to_string(std::get<int64_t>(params[i]));
                values[i] = texts[i].c_str();
            } else if (std::holds_alternative<std::string>(params[i])) {
                values[i] = std::get<std::string>(params[i]).c_str();
            } else {
                values[i] = nullptr;
            }
        }
        std::string text(sql);
        bool preparing = false;
        Prepared* statement = nullptr;
        if (!plainCommand) {
            auto it = prepared_.find(text);
            const auto clock = std::chrono::steady_clock::now();
            if (it != prepared_.end() && (it->second.runs >= it->second.replan.runs || clock >= it->second.replanBy)) {
                // PostgreSQL keeps the plan it settles on after a statement's first runs; one made while a
                // table was nearly empty would scan the whole table once it has grown. So a statement is
                // prepared again, and planned afresh for the tables as they are, each time its runs grow
                // tenfold or its plan's age fourfold (from 1 s, at most an hour).
                later("DEALLOCATE " + it->second.name);
                Replan next = it->second.replan;
                next.runs *= 10;
                next.age = std::min<std::chrono::seconds>(next.age * 4, std::chrono::hours(1));
                prepared_.erase(it);
                it = prepared_.end();
                replans_[text] = next;
            }
            if (it == prepared_.end()) {
                Prepared fresh;
                fresh.name = std::to_string(named_++);
                fresh.name.insert(fresh.name.begin(), 's');
                auto due = replans_.find(text);
                if (due != replans_.end()) fresh.replan = due->second;
                fresh.replanBy = clock + fresh.replan.age;
                it = prepared_.emplace(text, std::move(fresh)).first;
                preparing = true;
            }
            statement = &it->second;
        }
        std::vector<std::string> queued = std::move(queued_);
        queued_.clear();
        bool sent = true;
        for (const std::string& command : queued)
            sent = sent && PQsendQueryParams(conn_, command.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        if (plainCommand) {
            sent = sent && PQsendQueryParams(conn_, text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        } else {
            if (preparing) sent = sent && PQsendPrepare(conn_, statement->name.c_str(), text.c_str(), 0, nullptr) == 1;
            ++statement->runs;
            sent = sent && PQsendQueryPrepared(conn_, statement->name.c_str(), static_cast<int>(values.size()),
                                               values.data(), nullptr, nullptr, 0) == 1;
        }
        sent = sent && PQpipelineSync(conn_) == 1;
        if (!sent) {
            // What went out may or may not have run: the connection is not used again as it is.
            if (preparing) prepared_.erase(text);
            broken_ = true;
            throw RetryableError(std::string("could not send to PostgreSQL: ") + PQerrorMessage(conn_));
        }
        // The answers in order: each queued command, the preparation, the statement; then the sync.
        const size_t preparation = preparing ? queued.size() : SIZE_MAX;
        const size_t expected = queued.size() + (preparing ? 1 : 0) + 1;
        PGresult* mine = nullptr;
        PGresult* failure = nullptr;
        bool lost = false, preparedOk = false;
        for (size_t i = 0; i < expected; ++i) {
            PGresult* result = PQgetResult(conn_);
            if (!result) {
                lost = true;
                break;
            }
            // Each command's answer ends with a null.
            while (PGresult* extra = PQgetResult(conn_)) PQclear(extra);
            auto status = PQresultStatus(result);
            bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
            if (i == preparation) preparedOk = ok;
            if (!ok && !failure && status != PGRES_PIPELINE_ABORTED) {
                failure = result;
            } else if (i + 1 == expected && ok) {
                mine = result;
            } else {
                PQclear(result);
            }
        }
        if (!lost) {
            PGresult* sync = PQgetResult(conn_);
            if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC) lost = true;
            PQclear(sync);
        }
        if (preparing && !preparedOk) prepared_.erase(text);
        if (lost) {
            PQclear(mine);
            PQclear(failure);
            broken_ = true;
            throw RetryableError(std::string("lost the connection: ") + PQerrorMessage(conn_));
        }
        if (failure || !mine) {
            PQclear(mine);
            ResultHolder holder{failure};
            throwError(failure);
        }
        return mine;
    }

    [[noreturn]] void throwError(PGresult* result) {
        std::string message = result ? PQresultErrorMessage(result) : "PostgreSQL sent no answer";
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        std::string code = state ? state : "";
        if (code == "23505") throw UniqueViolation(message);
        if (code == "40001" || code == "40P01") throw RetryableError(message);
        if (PQstatus(conn_) != CONNECTION_OK) {
            broken_ = true;
            throw RetryableError("lost the connection: " + message);
        }
        throw DatabaseError(message);
    }

    struct Replan {
        int64_t runs = 100;
        std::chrono::seconds age{1};
    };
    struct Prepared {
        std::string name;
        int64_t runs = 0;
        Replan replan;  // prepared again after this many runs, or this long
        std::chrono::steady_clock::time_point replanBy;
    };

    PGconn* conn_;
    std::unordered_map<std::string, Prepared> prepared_;
    std::unordered_map<std::string, Replan> replans_;  // kept across a statement's preparations
    std::vector<std::string> queued_;
    int64_t named_ = 0;    // prepared statements get names s0, s1 ... never used twice
    bool broken_ = false;  // out of step with the server: made anew before its next use
};

class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(std::vector<std::unique_ptr<Connection>> pool) : pool_(std::move(pool)) {
        for (auto& conn : pool_) idle_.push_back(conn.get());
    }

    Dialect dialect() const override { return Dialect::postgres; }

    void transaction(const std::function<void(Sql&)>& work) override {
        onConnection("the transaction kept failing against concurrent writers", [&](Connection& conn) {
            conn.later("BEGIN");
            try {
                work(conn);
                if (conn.onlyQueued("BEGIN")) {
                    conn.dropQueued();  // nothing was run: nothing to commit
                    return;
                }
                try {
                    conn.plain("COMMIT");
                } catch (const RetryableError&) {
                    // A connection lost during COMMIT leaves the outcome unknown: running the work
                    // again could apply it twice.
                    if (!conn.healthy()) throw DatabaseError("lost the connection while committing");
                    throw;
                }
            } catch (...) {
                if (conn.onlyQueued("BEGIN")) {
                    conn.dropQueued();  // refused before it ran anything
                } else if (conn.healthy()) {
                    conn.dropQueued();  // a queued command could fail and keep the ROLLBACK from running
                    try {
                        conn.plain("ROLLBACK");
                    } catch (const DatabaseError&) {
                    }
                }
                throw;
            }
        });
    }

    // A call that only reads runs its statements without BEGIN and COMMIT: at the READ COMMITTED level used
    // here each statement sees the latest commits either way, and two round trips fewer are spent.
    void read(const std::function<void(Sql&)>& work) override {
        onConnection("the read kept failing", [&](Connection& conn) { work(conn); });
    }

    PoolUse poolUse() const override {
        std::lock_guard lock(mutex_);
        return {static_cast<int>(pool_.size()), static_cast<int>(pool_.size() - idle_.size())};
    }

private:
    // Runs `body` on a pooled connection (made anew when it broke), again after a short wait while it fails
    // with a retryable error, at most 20 times more; the connection goes back to the pool however it ends.
    template <typename Body>
    void onConnection(const char* givingUp, Body&& body) {
        Connection* conn = acquire();
        struct Release {
            PostgresDatabase* self;
            Connection* conn;
            ~Release() { self->release(conn); }
        } release{this, conn};
        for (int attempt = 0;; ++attempt) {
            try {
                if (!conn->healthy()) conn->reset();
                conn->dropQueued();
                body(*conn);
                return;
            } catch (const RetryableError&) {
                if (attempt >= 20) throw DatabaseError(givingUp);
                std::this_thread::sleep_for(std::chrono::milliseconds(1 + attempt * 2));
            }
        }
    }

    Connection* acquire() {
        std::unique_lock lock(mutex_);
        // Blocks while all connections are in use; the predicate also covers spurious wake-ups.
        available_.wait(lock, [&] { return !idle_.empty(); });
        Connection* conn = idle_.back();
        idle_.pop_back();
        return conn;
    }

    void release(Connection* conn) {
        {
            std::lock_guard lock(mutex_);
            idle_.push_back(conn);
        }
        // Notifying after the lock is dropped spares the woken thread from waiting on the mutex
        // again.
        available_.notify_one();
    }

    std::vector<std::unique_ptr<Connection>> pool_;
    std::vector<Connection*> idle_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
};

}  // namespace

// Opens all connections up front, at least one. If any fails the result is null, and those already
// opened are closed as `pool` is destroyed.
std::unique_ptr<Database> openPostgres(const std::string& url, int connections, std::string* error) {
    std::vector<std::unique_ptr<Connection>> pool;
    for (int i = 0; i < std::max(1, connections); ++i) {
        PGconn* conn = PQconnectdb(url.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            // The message names the host and the user, never the password.
            if (error) *error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn);
            // This connection has no owner yet, so it is closed by hand, and only after its error
            // message, which lives inside it, has been copied.
            PQfinish(conn);
            return nullptr;
        }
        pool.push_back(std::make_unique<Connection>(conn));
    }
    return std::make_unique<PostgresDatabase>(std::move(pool));
}

}  // namespace wbserver
