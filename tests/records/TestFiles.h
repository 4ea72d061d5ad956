/*
 * Helpers shared by the record tests: a throwaway directory, whole-file binary write, read and
 * existence checks, and a shell probe for external commands.
 */
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// A fresh directory under /tmp for one test, removed with everything in it afterwards.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/mcdl-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        // mkdtemp fills in the X's of pattern in place and returns it; on failure the path is /tmp
        // itself.
        path_ = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code error;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, error);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Only joins strings, so dir / "a/b" names a nested path without creating it.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed, which yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

inline bool CommandAvailable(const std::string& name) {
    // command -v exits with 0 only when the shell finds the name.
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}
