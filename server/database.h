// The storage connection behind the server: SQLite (one file, WAL) or PostgreSQL (libpq). Both speak one SQL
// text with $1, $2 ... placeholders; values always travel as bound parameters, never inside the SQL text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wbserver {

using SqlValue = std::variant<std::nullptr_t, int64_t, std::string>;

// One result row; every column is read as text (NULL is empty) and converted on access.
struct SqlRow {
    std::vector<std::optional<std::string>> columns;

    bool isNull(size_t i) const { return !columns.at(i).has_value(); }
    const std::string& text(size_t i) const;
    int64_t integer(size_t i) const;
};

// A storage failure the caller cannot fix (lost connection, full disk ...).
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A unique key was already taken (by a concurrent writer too): the transaction is rolled back.
class UniqueViolation : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

// Statements inside one transaction.
class Sql {
public:
    virtual ~Sql() = default;
    virtual std::vector<SqlRow> query(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
    // Returns the number of rows changed.
    virtual int64_t execute(std::string_view sql, const std::vector<SqlValue>& params = {}) = 0;
    // A savepoint around `work`: a UniqueViolation inside it undoes only its statements and is rethrown.
    virtual void savepoint(const std::function<void()>& work) = 0;
};

enum class Dialect { sqlite, postgres };

class Database {
public:
    virtual ~Database() = default;
    virtual Dialect dialect() const = 0;
    // Runs `work` in one transaction on one connection; commits when it returns, rolls back when it throws.
    // A transaction that lost a race with another writer (serialisation failure, deadlock, busy file) is run
    // again from the start, so `work` must only touch the database and its own locals.
    virtual void transaction(const std::function<void(Sql&)>& work) = 0;
    // A transaction that only reads: it may run beside others on a reader connection.
    virtual void read(const std::function<void(Sql&)>& work) { transaction(work); }

    struct PoolUse {
        int size = 0;
        int inUse = 0;
    };
    virtual PoolUse poolUse() const { return {}; }
};

// "postgresql://..." or "postgres://..." opens PostgreSQL; anything else is an SQLite file path.
std::unique_ptr<Database> openDatabase(const std::string& address, std::string* error);

// SQLite with one writer connection and `readers` reader connections (WAL lets them read beside it).
std::unique_ptr<Database> openSqlite(const std::string& path, int readers, std::string* error);
std::unique_ptr<Database> openPostgres(const std::string& url, int connections, std::string* error);

}  // namespace wbserver
