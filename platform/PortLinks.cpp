/*
 * Manages a directory of COM<N> symlinks that stand for card ports. It prepares a private
 * directory, reads the links back by number, and replaces or removes one link at a time. It also
 * picks free numbers from a counter kept in a file. A link is replaced by renaming a temporary
 * link over its name, and removal touches only symlinks.
 */
#include "platform/PortLinks.h"
#include "platform/ErrnoText.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace {

// Accepts "COM" followed by decimal digits with no leading zero: "COM12" gives 12, while "COM",
// "COM0" and "COM1a" are rejected. The value > 100000 check stops the loop before the number can
// outgrow an int.
bool ParseComName(const char* name, int& number) {
    if (std::strncmp(name, "COM", 3) != 0 || name[3] < '1' || name[3] > '9') return false;
    long value = 0;
    for (const char* p = name + 3; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9' || value > 100000) return false;
        value = value * 10 + (*p - '0');
    }
    number = static_cast<int>(value);
    return true;
}

}  // namespace

std::map<int, std::string> ReadPortLinks(const std::string& portDir) {
    std::map<int, std::string> links;
    DIR* dir = ::opendir(portDir.c_str());
    if (dir == nullptr) return links;
    while (dirent* entry = ::readdir(dir)) {
        int number = 0;
        if (!ParseComName(entry->d_name, number)) continue;
        char target[PATH_MAX];
        // readlink adds no terminator, so the target is taken by its returned length. Entries that
        // are not symlinks fail here and are skipped.
        ssize_t n = ::readlink((portDir + "/" + entry->d_name).c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        links[number] = std::string(target, static_cast<size_t>(n));
    }
    ::closedir(dir);
    return links;
}

bool PublishPortLink(const std::string& portDir, int number, const std::string& target, std::string& error) {
    static std::atomic<unsigned> counter{0};
    std::string link = portDir + "/COM" + std::to_string(number);
    // The pid and a process-wide counter make the temporary name unique across processes and
    // threads. The leading dot keeps ReadPortLinks from taking it for a COM name.
    std::string temporary = portDir + "/.COM" + std::to_string(number) + ".new." + std::to_string(::getpid()) + "." +
                            std::to_string(counter++);
    ::unlink(temporary.c_str());
    if (::symlink(target.c_str(), temporary.c_str()) != 0 || ::rename(temporary.c_str(), link.c_str()) != 0) {
        // The message is built from errno before the cleanup unlink can change it.
        error = "cannot publish " + link + ": " + ErrnoText(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool RemovePortLink(const std::string& portDir, int number) {
    std::string link = portDir + "/COM" + std::to_string(number);
    struct stat info {};
    // lstat examines the link itself, and a name that is already missing counts as removed.
    if (::lstat(link.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return false;
    // ENOENT here means the link vanished between lstat and unlink, which still leaves no link.
    return ::unlink(link.c_str()) == 0 || errno == ENOENT;
}

bool PreparePortDir(const std::string& portDir, std::string& error) {
    std::error_code ec;
    std::filesystem::path dir(portDir);
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path(), ec);
    if (::mkdir(portDir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot create the port dir " + portDir + ": " + ErrnoText(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(portDir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        error = "the port dir " + portDir + " is not a directory";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        error = "the port dir " + portDir + " belongs to another user; set MCDL_PORT_DIR to a directory of your own";
        return false;
    }
    return true;
}

int AllocatePortNumber(const std::string& counterFile, const std::function<bool(int)>& inUse, int firstNumber,
                       int maxNumber) {
    int next = firstNumber;
    int fd = ::open(counterFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        char text[16] = {};
        ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        if (n > 0) {
            long value = std::strtol(text, nullptr, 10);
            if (value >= firstNumber && value <= maxNumber) next = static_cast<int>(value);
        }
    }
    // With the defaults 3 and 255, span is 253. A counter of 255 tries 255 first, then
    // (255-3+1)%253 = 0 gives 3. If 255 is picked, 3 is stored as the next start.
    int span = maxNumber - firstNumber + 1;
    for (int i = 0; i < span; ++i) {
        int candidate = firstNumber + (next - firstNumber + i) % span;
        if (inUse(candidate)) continue;
        int following = candidate == maxNumber ? firstNumber : candidate + 1;
        std::string temporary = counterFile + ".new." + std::to_string(::getpid());
        int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (out >= 0) {
            std::string text = std::to_string(following) + "\n";
            bool ok = ::write(out, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(out);
            // A failed counter update does not withdraw the pick: the number is still returned,
            // and the next call starts from the old counter.
            if (!ok || ::rename(temporary.c_str(), counterFile.c_str()) != 0) ::unlink(temporary.c_str());
        }
        return candidate;
    }
    return 0;
}
