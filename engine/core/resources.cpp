#include "engine/resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/log.h"

namespace wb {

std::filesystem::path Resources::chooseContentDir(const std::string& env, const std::filesystem::path& executable,
                                                  const std::filesystem::path& buildContent) {
    if (!env.empty()) return env;
    if (!executable.empty()) {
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
    auto full = resolve(path);
    if (!full) return std::nullopt;
    for (const auto& candidate : {std::filesystem::path(full->string() + ".txt"), *full}) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        std::ifstream in(candidate, std::ios::binary);
        if (!in) continue;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    return std::nullopt;
}

void Resources::registerTemplate(const std::string& path, std::function<void(Object&)> build) {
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
    Object& t = engine_->createTemplate(slash == std::string::npos ? path : path.substr(slash + 1));
    built_[path] = &t;
    b->second(t);
    return &t;
}

}  // namespace wb
