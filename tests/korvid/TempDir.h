/*
 * TempDir gives each test its own folder, named with a random UUID so that tests running in
 * parallel do not collide, and deletes the folder when the TempDir is destroyed. writeFile and
 * readFile are byte-exact helpers used by the tests that build file trees inside it.
 */
#pragma once
// A fresh directory under the system's temporary folder, removed with
// everything in it when the test ends.

#include "korvid/Model/Support/Uuid.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace korvid::test {

class TempDir {
public:
    TempDir() : path_(std::filesystem::temp_directory_path() / ("korvid-test-" + Uuid::random().toString())) {
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing. A folder that cannot be
        // removed is simply left behind.
        std::filesystem::remove_all(path_, ignored);
    }
    // Copying is disabled so that only one object ever deletes the folder.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const { return path_ / child; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    // Missing parent folders are created first, so a test can write "a/b/c.txt" straight into a
    // fresh TempDir.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode prevents newline translation, and an existing file is truncated and replaced.
    std::ofstream out(path, std::ios::binary);
    out << content;
}

inline std::string readFile(const std::filesystem::path& path) {
    // A file that cannot be opened gives no characters, so the result is an empty string rather
    // than an exception.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace korvid::test
