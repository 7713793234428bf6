#pragma once
// Resources by path, from the game's content folder: text ("Levels/12" reads content/Levels/12.txt, or the
// file without the extension) and object templates ("Prefabs/TargetStar"), which the game registers with a
// builder and which are built on first use and kept for the engine's lifetime.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/result.h"

namespace wb {

class Engine;
class Object;

// The text of the file `file` + ".txt", else of `file` itself, or why there is none (as Resources::readText).
Result<std::string> readTextFile(const std::filesystem::path& file);

class Resources {
public:
    explicit Resources(Engine& engine) : engine_(&engine) {}

    // The content folder: $WUMBLETON_CONTENT if set; else share/wumbleton beside the running executable's
    // folder (an installed game: <prefix>/bin/wumbleton reads <prefix>/share/wumbleton) when it exists; else
    // the folder the build was made from.
    static std::filesystem::path defaultContentDir();
    // The same choice from given facts (an empty `env` is unset; `executable` may be empty when unknown).
    static std::filesystem::path chooseContentDir(const std::string& env, const std::filesystem::path& executable,
                                                  const std::filesystem::path& buildContent);
    void setContentDir(std::filesystem::path dir) { contentDir_ = std::move(dir); }
    const std::filesystem::path& contentDir() const { return contentDir_; }

    // The text at `path` (relative to the content folder, with or without ".txt"), or nothing.
    // Paths that climb out of the content folder are refused.
    std::optional<std::string> loadText(const std::string& path) const;
    // The same text, or why there is none: "not found", "is a folder", "is not a regular file",
    // "cannot be read (<system reason>)", "is outside the content folder".
    Result<std::string> readText(const std::string& path) const;
    // The full file path for `path`, or nothing if it is not inside the content folder.
    std::optional<std::filesystem::path> resolve(const std::string& path) const;

    // Templates: `build` fills the template object it is given (components, children).
    void registerTemplate(const std::string& path, std::function<void(Object&)> build);
    // The template at `path`, built on first use; nullptr (with an error logged) for an unknown path.
    Object* loadTemplate(const std::string& path);
    bool hasTemplate(const std::string& path) const { return builders_.count(path) > 0; }

private:
    Engine* engine_;
    std::filesystem::path contentDir_ = defaultContentDir();
    std::map<std::string, std::function<void(Object&)>> builders_;
    std::map<std::string, Object*> built_;
};

}  // namespace wb
