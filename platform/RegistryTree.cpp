/*
 * Stores the registry as a directory tree below root_. Each key segment is a directory and each
 * value a file holding its text, with a DWORD kept as decimal text. Names are checked segment by
 * segment before any path is built. Reads trim the text and reject non-regular or oversized files.
 * Writes go to a dot-named temporary file that is renamed over the value, so a reader sees the old
 * text or the new one.
 */
#include "platform/RegistryTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

namespace {

// A value file is a few bytes; anything far larger is not ours.
constexpr size_t kMaxValueFileBytes = 65536;

std::string Trim(const std::string& text) {
    const char* blanks = " \t\r\n\v\f";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Rejecting empty, "." and ".." segments and any '/' keeps every path inside root_. For example,
// "A\\..\\B" fails and "A\\B" maps to root_/A/B.
bool ValidSegment(const std::string& segment) {
    return !segment.empty() && segment != "." && segment != ".." && segment.find('/') == std::string::npos &&
           segment.find('\0') == std::string::npos;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// A leading dot is refused because the temporary files that WriteString creates start with one.
bool RegistryTree::ValidValueName(const std::string& name) { return ValidSegment(name) && name[0] != '.'; }

bool RegistryTree::KeyPath(const std::string& key, std::string& path) const {
    path = root_;
    // The empty key names the root itself.
    if (key.empty()) return true;
    size_t start = 0;
    for (;;) {
        size_t slash = key.find('\\', start);
        std::string segment = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (!ValidSegment(segment)) return false;
        path += "/" + segment;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

bool RegistryTree::ValuePath(const std::string& key, const std::string& name, std::string& path) const {
    if (!ValidValueName(name) || !KeyPath(key, path)) return false;
    path += "/" + name;
    return true;
}

bool RegistryTree::KeyExists(const std::string& key) {
    std::string path;
    struct stat info {};
    return KeyPath(key, path) && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RegistryTree::ReadText(const std::string& key, const std::string& name, std::string& text) {
    std::string path;
    if (!ValuePath(key, name, path)) return false;
    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then rejects.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    std::string bytes;
    char buffer[4096];
    while (ok) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > kMaxValueFileBytes) ok = false;
        // Writers replace a value file whole, never in place: once its size is read, the
        // value is complete without another read to meet the end.
        if (bytes.size() >= static_cast<size_t>(info.st_size)) break;
    }
    ::close(fd);
    if (!ok) return false;
    text = Trim(bytes);
    return true;
}

bool RegistryTree::ReadDword(const std::string& key, const std::string& name, uint32_t& value) {
    std::string text;
    // Only plain decimal digits pass, with no sign or blanks inside. "4294967295" passes;
    // "4294967296" has 10 digits but fails the range check, and 11 digits fail at once.
    if (!ReadText(key, name, text) || text.empty() || text.size() > 10) return false;
    uint64_t number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint64_t>(c - '0');
    }
    if (number > 0xFFFFFFFFull) return false;
    value = static_cast<uint32_t>(number);
    return true;
}

bool RegistryTree::ReadString(const std::string& key, const std::string& name, std::string& value, size_t maxBytes) {
    std::string text;
    // The limit applies to the trimmed text.
    if (!ReadText(key, name, text) || text.size() >= maxBytes) return false;
    value = std::move(text);
    return true;
}

bool RegistryTree::WriteString(const std::string& key, const std::string& name, const std::string& value) {
    std::string dir, path;
    if (!KeyPath(key, dir) || !ValuePath(key, name, path)) return false;
    std::error_code ec;
    // A failure here goes unchecked; the open below then fails instead.
    std::filesystem::create_directories(dir, ec);
    static std::atomic<unsigned> counter{0};
    std::string temporary = dir + "/." + name + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    // O_EXCL refuses an existing file, and O_NOFOLLOW a symlink, so nothing already at the
    // temporary name is written through.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return false;
    // Trim removes the newline again on read.
    bool ok = WriteAll(fd, value + "\n");
    // close can report a failed write, so its error counts too.
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

bool RegistryTree::WriteDword(const std::string& key, const std::string& name, uint32_t value) {
    return WriteString(key, name, std::to_string(value));
}

bool RegistryTree::DeleteValue(const std::string& key, const std::string& name) {
    std::string path;
    if (!ValuePath(key, name, path)) return false;
    // A value that is already gone counts as deleted.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RegistryTree::DeleteKey(const std::string& key) {
    std::string path;
    // The empty key is refused, so the whole root is never removed.
    if (key.empty() || !KeyPath(key, path)) return false;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    // remove_all reports no error for a missing key, so deleting a key that is not there succeeds.
    return !ec;
}
