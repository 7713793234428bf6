#pragma once
// A fresh folder under the system's temp directory, removed with the object (test programs of any folder).
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace wbtest {

class TempDir {
public:
    explicit TempDir(const std::string& prefix = "wb_test_") {
        static int counter = 0;
        path_ = std::filesystem::temp_directory_path() /
                (prefix + std::to_string(::getpid()) + "_" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace wbtest
