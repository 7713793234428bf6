/*
 * Finds the content folder, reads text files and builds object templates on first request. Paths
 * given as strings pass through resolve before readTextFile opens them, while a direct call of
 * readTextFile takes whatever path it is given. Templates go from a registered builder to a cached
 * object, which later requests for the same path share.
 */
#include "engine/resources.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"

namespace wb {

std::filesystem::path Resources::chooseContentDir(const std::string& env, const std::filesystem::path& executable,
                                                  const std::filesystem::path& buildContent) {
    // The environment value wins without a check that the folder exists.
    if (!env.empty()) return env;
    if (!executable.empty()) {
        // An executable /opt/game/bin/run gives /opt/game/share/wumbleton. It is accepted only if
        // it has a Levels folder; otherwise the build's content folder is used.
        const std::filesystem::path installed = executable.parent_path().parent_path() / "share" / "wumbleton";
        std::error_code ec;
        if (std::filesystem::is_directory(installed / "Levels", ec)) return installed;
    }
    return buildContent;
}

std::filesystem::path Resources::defaultContentDir() {
    const char* env = std::getenv("WUMBLETON_CONTENT");
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#ifdef WB_CONTENT_DIR
    const std::filesystem::path built = WB_CONTENT_DIR;
#else
    const std::filesystem::path built = "content";
#endif
    // An unreadable link becomes an empty path, which skips the installed folder.
    return chooseContentDir(env ? env : "", ec ? std::filesystem::path() : exe, built);
}

std::optional<std::filesystem::path> Resources::resolve(const std::string& path) const {
    std::filesystem::path rel(path);
    if (path.empty() || rel.is_absolute() || rel.has_root_name()) return std::nullopt;
    for (const auto& part : rel) {
        if (part == "..") return std::nullopt;  // resource paths never leave the content folder
    }
    return contentDir_ / rel;
}

std::optional<std::string> Resources::loadText(const std::string& path) const {
    Result<std::string> text = readText(path);
    if (!text) return std::nullopt;
    return std::move(*text);
}

Result<std::string> Resources::readText(const std::string& path) const {
    auto full = resolve(path);
    if (!full) return Error{"is outside the content folder"};
    return readTextFile(*full);
}

Result<std::string> readTextFile(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    const fs::path* full = &file;
    std::string problem = "not found";
    // For "intro" this tries "intro.txt", then "intro". A candidate that exists but cannot be used
    // does not end the search.
    for (const auto& candidate : {fs::path(full->string() + ".txt"), *full}) {
        std::error_code ec;
        const fs::file_status status = fs::status(candidate, ec);
        if (!fs::exists(status)) continue;
        // The file with ".txt" names the problem when both are there but neither can be read.
        const bool first = problem == "not found";
        if (fs::is_directory(status)) {
            if (first) problem = "is a folder";
            continue;
        }
        if (!fs::is_regular_file(status)) {
            // A pipe or a device would block or never end: never opened.
            if (first) problem = "is not a regular file";
            continue;
        }
        // Clearing errno keeps an older error out of the message; EIO fills in when opening fails
        // without setting it.
        errno = 0;
        std::ifstream in(candidate, std::ios::binary);
        if (!in) {
            if (first) problem = str("cannot be read (", std::strerror(errno ? errno : EIO), ")");
            continue;
        }
        std::ostringstream text;
        text << in.rdbuf();
        if (in.bad()) {
            if (first) problem = "cannot be read (input/output error)";
            continue;
        }
        return text.str();
    }
    return Error{problem};
}

void Resources::registerTemplate(const std::string& path, std::function<void(Object&)> build) {
    // Registering a path again replaces the builder, but an object already in built_ is still
    // returned.
    builders_[path] = std::move(build);
}

Object* Resources::loadTemplate(const std::string& path) {
    if (auto it = built_.find(path); it != built_.end()) return it->second;
    auto b = builders_.find(path);
    if (b == builders_.end()) {
        logError(str("no template at \"", path, "\""));
        return nullptr;
    }
    auto slash = path.rfind('/');
    // The name is what follows the last slash: "Props/Crate" gives "Crate".
    Object& t = engine_->createTemplate(slash == std::string::npos ? path : path.substr(slash + 1));
    // Cached before the builder runs, so a builder that asks for its own path gets this object
    // instead of recursing.
    built_[path] = &t;
    b->second(t);
    return &t;
}

}  // namespace wb
