#include "server/database.h"

#include <charconv>

namespace wbserver {

namespace {
// A static, so text() has something to refer to for NULL.
const std::string& emptyText() {
    static const std::string value;
    return value;
}
}  // namespace

const std::string& SqlRow::text(size_t i) const {
    const auto& column = columns.at(i);
    return column ? *column : emptyText();
}

int64_t SqlRow::integer(size_t i) const {
    const auto& column = columns.at(i);
    if (!column) return 0;
    int64_t value = 0;
    auto [end, ec] = std::from_chars(column->data(), column->data() + column->size(), value);
    // Leftover characters count as failure: "12a" parses as 12 but stops short of the end, so it
    // throws.
    if (ec != std::errc() || end != column->data() + column->size()) {
        throw DatabaseError("column " + std::to_string(i) + " is not a whole number");
    }
    return value;
}

std::unique_ptr<Database> openDatabase(const std::string& address, std::string* error) {
    if (address.starts_with("postgresql://") || address.starts_with("postgres://")) {
        return openPostgres(address, 8, error);
    }
    return openSqlite(address, 2, error);
}

}  // namespace wbserver
