#include "app/SingleInstance.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

namespace {

bool IsOwnPrivateDirectory(const std::string& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
}

// Replaces the lock file's content by "<pid>\n". The lock file is opened again for
// this: the lock belongs to the FileLock's descriptor and is not touched.
void WriteOwnPid(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(fd, text.data(), text.size(), 0);
    }
    ::close(fd);
}

}  // namespace

std::string SingleInstance::LockDirectory() {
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
    const std::string dir = LockDirectory();
    return dir.empty() ? std::string() : dir + "/" + name + ".lock";
}

SingleInstance::SingleInstance(const std::string& name) : path_(LockPath(name)) {}

SingleInstance::Result SingleInstance::Acquire() {
    if (path_.empty()) return Result::Unavailable;
    if (!lock_) lock_ = std::make_unique<FileLock>(path_);
    if (lock_->Held()) return Result::Acquired;
    if (lock_->TryLock()) {
        WriteOwnPid(path_);
        return Result::Acquired;
    }
    return lock_->LastError() == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
}

std::string SingleInstance::HolderDescription() const {
    const pid_t pid = HolderPid();
    return (pid > 0 ? "process " + std::to_string(pid) + ", " : std::string()) + "lock file " + path_;
}

pid_t SingleInstance::HolderPid() const {
    if (path_.empty()) return 0;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return 0;
    char buffer[24] = {};
    const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
    ::close(fd);
    if (n <= 0) return 0;
    // Digits, then the newline: anything else is no pid of ours.
    long pid = 0;
    for (ssize_t i = 0; i < n; ++i) {
        const char c = buffer[i];
        if (c == '\n' && i > 0) return static_cast<pid_t>(pid);
        if (c < '0' || c > '9' || pid > 99999999) return 0;
        pid = pid * 10 + (c - '0');
    }
    return 0;
}
