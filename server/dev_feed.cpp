#include "server/dev_feed.h"

#include "server/http_transport.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "server/dev_identity.h"
#include "server/request_fields.h"

namespace wbserver {

namespace {

// Thrown by PostFields and caught in the feed route, which sends the message as a code 100 error.
// It does not derive from std::exception, so a handler for that type would miss it.
struct FieldProblem {
    std::string message;
};

// The post's fields, read from a JSON object or from the form and query parameters.
class PostFields {
public:
    explicit PostFields(const http::Request& req) : req_(req) {
        const std::string type = req.get_header_value("Content-Type");
        if (type.starts_with("application/json")) {
            json_ = nlohmann::json::parse(req.body, nullptr, false);
            if (!json_.is_object()) throw FieldProblem{"(#100) The body must be a JSON object"};
        }
    }

    std::string text(const char* name, size_t maxLength) const {
        std::string value;
        if (json_.is_object()) {
            auto it = json_.find(name);
            if (it != json_.end() && !it->is_null()) {
                if (!it->is_string()) throw FieldProblem{std::string("(#100) ") + name + " must be a string"};
                value = it->get<std::string>();
            }
        } else if (req_.has_param(name)) {
            value = req_.get_param_value(name);
        }
        auto length = utf8Length(value);
        if (!length) throw FieldProblem{std::string("(#100) ") + name + " is not valid UTF-8 text"};
        if (*length > maxLength) {
            throw FieldProblem{std::string("(#100) ") + name + " is longer than " +
                               std::to_string(maxLength) + " characters"};
        }
        // A line break is the one character below 0x20 that passes; tabs and carriage returns are
        // refused.
        for (unsigned char c : value) {
            if (c < 0x20 && c != '\n')
                throw FieldProblem{std::string("(#100) ") + name + " holds control characters"};
        }
        return value;
    }

    // An http(s) address without spaces, or empty.
    std::string address(const char* name) const {
        std::string value = text(name, DevFeed::kMaxAddress);
        if (value.empty()) return value;
        const bool web = value.starts_with("https://") || value.starts_with("http://");
        if (!web || value.find_first_of(" \n") != std::string::npos) {
            throw FieldProblem{std::string("(#100) ") + name + " must be an http or https address"};
        }
        return value;
    }

    // At most five comma-separated tags of 1 to 15 letters, digits or '_', as the feed dialog takes them.
    std::string ref() const {
        // Five tags of 15 characters with four commas make 79, so the cap of 80 never refuses a
        // valid list.
        std::string value = text("ref", 5 * 16);
        if (value.empty()) return value;
        int tags = 0;
        size_t start = 0;
        while (true) {
            size_t comma = value.find(',', start);
            std::string tag =
                value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            // Empty tags fail, so "a,,b" is refused, and so is "a,": its last pass starts at the
            // end of the text and gets an empty tag.
            bool good = !tag.empty() && tag.size() <= 15;
            for (char c : tag) good = good && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
            if (!good || ++tags > 5)
                throw FieldProblem{"(#100) ref must be up to 5 tags of 1 to 15 letters, digits or _"};
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        return value;
    }

private:
    const http::Request& req_;
    nlohmann::json json_;
};

}  // namespace

void DevFeed::installRoutes(http::Router& http) {
    const std::string version = R"(/graph(?:/v\d{1,2}\.\d{1,2})?)";
    http.Post(version + "/me/feed", [this](const http::Request& req, http::Response& res) {
        // The token first: nothing about the post is said to a caller who is not signed in.
        std::optional<DevAccountRecord> account;
        db_.transaction(
            [&](Sql& sql) { account = identities_.accountOfToken(sql, "facebook", graphToken(req)); });
        if (!account) return graphError(res, 190, "Error validating access token: the session is invalid.");
        DevPost post;
        try {
            PostFields fields(req);
            post.message = fields.text("message", kMaxMessage);
            post.link = fields.address("link");
            post.name = fields.text("name", kMaxShortText);
            post.caption = fields.text("caption", kMaxShortText);
            post.description = fields.text("description", kMaxDescription);
            post.picture = fields.address("picture");
            post.ref = fields.ref();
        } catch (const FieldProblem& problem) {
            return graphError(res, 100, problem.message);
        }
        if (post.message.empty() && post.link.empty() && post.caption.empty()) {
            return graphError(res, 100, "(#100) A post needs a message, a link or a caption");
        }
        post.account = account->name;
        post.created = serverNow(config_);
        bool limited = false;
        db_.transaction([&](Sql& sql) {
            // One numbering and one count for every server on the store.
            if (db_.dialect() == Dialect::postgres) sql.query("SELECT pg_advisory_xact_lock(7142028)");
            limited = false;
            const int64_t recent =
                sql.query("SELECT COUNT(*) FROM dev_posts WHERE name = $1 AND created > $2",
                          {post.account, post.created - kLimitWindowMs})[0]
                    .integer(0);
            if (recent >= config_.feedPostsPerHour) {
                limited = true;
                return;
            }
            post.id = sql.query("SELECT COALESCE(MAX(id), 0) + 1 FROM dev_posts")[0].integer(0);
            sql.execute(
                "INSERT INTO dev_posts (id, name, created, message, link, title, caption, description, "
                "picture, "
                "ref) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10)",
                {post.id, post.account, post.created, post.message, post.link, post.name, post.caption,
                 post.description, post.picture, post.ref});
        });
        if (limited) return graphError(res, 17, "(#17) User request limit reached: too many posts this hour");
        res.set_content(nlohmann::json{{"id", account->facebookId + "_" + std::to_string(post.id)}}.dump(),
                        "application/json");
    });
}

std::vector<DevPost> devPosts(Database& db) {
    std::vector<DevPost> posts;
    db.transaction([&](Sql& sql) {
        // Without this, a repeated run would append the rows a second time.
        posts.clear();
        for (const SqlRow& row :
             sql.query("SELECT id, name, created, message, link, title, caption, description, "
                       "picture, ref FROM dev_posts ORDER BY id")) {
            posts.push_back({row.integer(0), row.text(1), row.integer(2), row.text(3), row.text(4),
                             row.text(5), row.text(6), row.text(7), row.text(8), row.text(9)});
        }
    });
    return posts;
}

}  // namespace wbserver
