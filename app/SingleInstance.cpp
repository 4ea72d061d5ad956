#include "app/SingleInstance.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "app/ViewCommandTexts.h"
#include "platform/ErrnoText.h"
#include "platform/TextFormat.h"

namespace {

constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

bool IsOwnPrivateDirectory(const std::string& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// A shared lock directory must keep its files from being removed or replaced by other
// users: owned by root or by us, and sticky when others may write into it. Otherwise
// anyone could swap the lock file and two stations would each hold a lock.
std::string SharedDirectoryProblem(const std::string& dir) {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) return ErrnoText(errno);
    if (!S_ISDIR(info.st_mode)) return "not a directory";
    if (info.st_uid != 0 && info.st_uid != ::getuid()) return "owned by another user";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0)
        return "writable by others without the sticky bit";
    return {};
}

// The lock file must be a plain file with no other name: a link planted at its name
// is never followed, and nothing else is ever truncated for the pid.
std::string LockFileProblem(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return ErrnoText(errno);
    if (!S_ISREG(info.st_mode)) return "not a regular file";
    if (info.st_nlink != 1) return "has other links";
    return {};
}

struct OpenedLockFile {
    int fd = -1;
    bool writable = false;
    std::string problem;
};

// Opens the lock file in the shared directory without ever following a link. An
// existing file is opened as it is (it may belong to the user who started a station
// first; the protected-files rule of sticky directories refuses O_CREAT on it);
// a missing one is created exclusively and made readable and writable for everyone,
// whatever the umask, so that the next user's station can open it too. A file we may
// not write is still good for the lock, only without our pid.
OpenedLockFile OpenSharedLockFile(const std::string& path) {
    OpenedLockFile opened;
    for (int attempt = 0; attempt < 3 && opened.fd < 0; ++attempt) {
        opened.fd = ::open(path.c_str(), O_RDWR | kOpenFlags);
        opened.writable = opened.fd >= 0;
        if (opened.fd < 0 && errno == EACCES) opened.fd = ::open(path.c_str(), O_RDONLY | kOpenFlags);
        if (opened.fd >= 0 || errno != ENOENT) break;
        opened.fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | kOpenFlags, 0666);
        if (opened.fd >= 0) {
            opened.writable = true;
            ::fchmod(opened.fd, 0666);
        } else if (errno != EEXIST) {
            break;
        }  // EEXIST: another copy made it meanwhile; the next round opens that one
    }
    if (opened.fd < 0) {
        opened.problem = ErrnoText(errno);
    } else if (opened.problem = LockFileProblem(opened.fd); !opened.problem.empty()) {
        ::close(opened.fd);
        opened.fd = -1;
    }
    return opened;
}

// The per-user lock file, in a directory only this user can write.
OpenedLockFile OpenUserLockFile(const std::string& path) {
    OpenedLockFile opened;
    opened.fd = ::open(path.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0600);
    opened.writable = opened.fd >= 0;
    if (opened.fd >= 0 && !LockFileProblem(opened.fd).empty()) {
        ::close(opened.fd);
        opened.fd = -1;
    }
    return opened;
}

struct SharedDirectory {
    std::string dir;
    std::string problem;  // empty: usable
};

// The machine's shared lock directory, or the first candidate and what is wrong with it.
// A chosen directory is the only candidate (tests and stations kept apart on purpose).
SharedDirectory FindSharedDirectory() {
    if (const char* chosen = std::getenv("MCDL_LOCK_DIR"); chosen != nullptr && chosen[0] != '\0')
        return {chosen, chosen[0] == '/' ? SharedDirectoryProblem(chosen) : "not an absolute path"};
    SharedDirectory first;
    for (const char* dir : {"/run/lock", "/var/lock"}) {
        std::string problem = SharedDirectoryProblem(dir);
        if (problem.empty()) return {dir, {}};
        if (first.dir.empty()) first = {dir, std::move(problem)};
    }
    return first;
}

struct LockPlace {
    std::string path;
    OpenedLockFile file;
    std::optional<SingleInstance::Fallback> fallback;
};

LockPlace OpenLockPlace(const std::string& name) {
    LockPlace place;
    const std::string fileName = "/" + name + ".lock";
    const SharedDirectory shared = FindSharedDirectory();
    const std::string machinePath = shared.dir + fileName;
    std::string reason = shared.problem;
    if (reason.empty()) {
        place.file = OpenSharedLockFile(machinePath);
        if (place.file.fd >= 0) {
            place.path = machinePath;
            return place;
        }
        reason = place.file.problem;
    }
    place.fallback = SingleInstance::Fallback{machinePath, reason};
    if (const std::string dir = SingleInstance::UserLockDirectory(); !dir.empty()) {
        place.path = dir + fileName;
        place.file = OpenUserLockFile(place.path);
        if (place.file.fd < 0) place.path.clear();
    }
    return place;
}

}  // namespace

std::string SingleInstance::MachineLockDirectory() {
    SharedDirectory shared = FindSharedDirectory();
    return shared.problem.empty() ? std::move(shared.dir) : std::string();
}

std::string SingleInstance::UserLockDirectory() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && runtime[0] == '/') {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) return runtime;
    }
    // No runtime directory: a private one under /tmp that nobody else can have planted.
    const std::string dir = "/tmp/MultiCDMADownLoad-" + std::to_string(::getuid());
    ::mkdir(dir.c_str(), 0700);
    return IsOwnPrivateDirectory(dir) ? dir : std::string();
}

std::string SingleInstance::LockPath(const std::string& name) {
    LockPlace place = OpenLockPlace(name);
    if (place.file.fd >= 0) ::close(place.file.fd);
    return place.path;
}

SingleInstance::SingleInstance(std::string name) : name_(std::move(name)) {}

SingleInstance::~SingleInstance() {
    if (fd_ >= 0) ::close(fd_);  // ends the lock
}

SingleInstance::Result SingleInstance::Acquire() {
    if (held_) return Result::Acquired;
    if (fd_ < 0) {
        LockPlace place = OpenLockPlace(name_);
        fallback_ = std::move(place.fallback);
        if (place.file.fd < 0) return Result::Unavailable;
        path_ = std::move(place.path);
        fd_ = place.file.fd;
        writable_ = place.file.writable;
    }
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
    }
    held_ = true;
    if (writable_) {
        const std::string text = std::to_string(::getpid()) + "\n";
        if (::ftruncate(fd_, 0) == 0) {
            [[maybe_unused]] const ssize_t written = ::pwrite(fd_, text.data(), text.size(), 0);
        }
    }
    return Result::Acquired;
}

std::string SingleInstance::FallbackWarning(Language language) const {
    if (!fallback_) return {};
    return StringPrintf(kMachineLockFallback.In(language), fallback_->machinePath.c_str(), fallback_->reason.c_str(),
                        path_.empty() ? "-" : path_.c_str());
}

std::string SingleInstance::HolderDescription() const {
    const pid_t pid = HolderPid();
    return (pid > 0 ? "process " + std::to_string(pid) + ", " : std::string()) + "lock file " + path_;
}

pid_t SingleInstance::HolderPid() const {
    if (path_.empty()) return 0;
    const int fd = ::open(path_.c_str(), O_RDONLY | kOpenFlags);
    if (fd < 0) return 0;
    char buffer[24] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    // Digits, then the newline: anything else is no pid of ours.
    long pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\n' && i > 0) {
            // A pid left by a holder that could not write its own is no longer running.
            if (pid <= 0) return 0;
            const bool running = ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
            return running ? static_cast<pid_t>(pid) : 0;
        }
        if (c < '0' || c > '9' || pid > 99999999) return 0;
        pid = pid * 10 + (c - '0');
    }
    return 0;
}
