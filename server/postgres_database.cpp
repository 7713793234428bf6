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

class RetryableError : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

struct ResultHolder {
    PGresult* result;
    ~ResultHolder() { PQclear(result); }
};

class Connection final : public Sql {
public:
    explicit Connection(PGconn* conn) : conn_(conn) {
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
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
        return tuples && *tuples ? std::stoll(tuples) : 0;
    }

    void savepoint(const std::function<void()>& work) override {
        plain("SAVEPOINT inner_work");
        try {
            work();
        } catch (const UniqueViolation&) {
            plain("ROLLBACK TO SAVEPOINT inner_work");
            throw;
        }
        plain("RELEASE SAVEPOINT inner_work");
    }

    void plain(const char* sql) { ResultHolder holder{run(sql, {})}; }

    bool healthy() const { return PQstatus(conn_) == CONNECTION_OK; }
    void reset() {
        PQreset(conn_);
        prepared_.clear();
    }

private:
    PGresult* run(std::string_view sql, const std::vector<SqlValue>& params) {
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
        auto it = prepared_.find(text);
        if (it == prepared_.end()) {
            std::string name = std::to_string(prepared_.size());
            name.insert(name.begin(), 's');
            ResultHolder prepared{PQprepare(conn_, name.c_str(), text.c_str(), 0, nullptr)};
            check(prepared.result);
            it = prepared_.emplace(text, name).first;
        }
        PGresult* result = PQexecPrepared(conn_, it->second.c_str(), static_cast<int>(values.size()),
                                          values.data(), nullptr, nullptr, 0);
        try {
            check(result);
        } catch (...) {
            PQclear(result);
            throw;
        }
        return result;
    }

    void check(PGresult* result) {
        auto status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return;
        std::string message = result ? PQresultErrorMessage(result) : PQerrorMessage(conn_);
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        std::string code = state ? state : "";
        if (code == "23505") throw UniqueViolation(message);
        if (code == "40001" || code == "40P01") throw RetryableError(message);
        if (PQstatus(conn_) != CONNECTION_OK) {
            prepared_.clear();
            throw RetryableError("lost the connection: " + message);
        }
        throw DatabaseError(message);
    }

    PGconn* conn_;
    std::unordered_map<std::string, std::string> prepared_;
};

class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(std::vector<std::unique_ptr<Connection>> pool) : pool_(std::move(pool)) {
        for (auto& conn : pool_) idle_.push_back(conn.get());
    }

    Dialect dialect() const override { return Dialect::postgres; }

    void transaction(const std::function<void(Sql&)>& work) override {
        onConnection("the transaction kept failing against concurrent writers", [&](Connection& conn) {
            conn.plain("BEGIN");
            try {
                work(conn);
                try {
                    conn.plain("COMMIT");
                } catch (const RetryableError&) {
                    // A connection lost during COMMIT leaves the outcome unknown: running the work
                    // again could apply it twice.
                    if (!conn.healthy()) throw DatabaseError("lost the connection while committing");
                    throw;
                }
            } catch (...) {
                if (conn.healthy()) {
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
        available_.notify_one();
    }

    std::vector<std::unique_ptr<Connection>> pool_;
    std::vector<Connection*> idle_;
    mutable std::mutex mutex_;
    std::condition_variable available_;
};

}  // namespace

std::unique_ptr<Database> openPostgres(const std::string& url, int connections, std::string* error) {
    std::vector<std::unique_ptr<Connection>> pool;
    for (int i = 0; i < std::max(1, connections); ++i) {
        PGconn* conn = PQconnectdb(url.c_str());
        if (PQstatus(conn) != CONNECTION_OK) {
            // The message names the host and the user, never the password.
            if (error) *error = std::string("cannot connect to PostgreSQL: ") + PQerrorMessage(conn);
            PQfinish(conn);
            return nullptr;
        }
        pool.push_back(std::make_unique<Connection>(conn));
    }
    return std::make_unique<PostgresDatabase>(std::move(pool));
}

}  // namespace wbserver
