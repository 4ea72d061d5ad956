#include "app/SingleInstance.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

bool IsOwnPrivateDirectory(const std::string& dir) {
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0) return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0077) == 0;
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

SingleInstance::SingleInstance(const std::string& name) {
    const std::string dir = LockDirectory();
    if (!dir.empty()) path_ = dir + "/" + name + ".lock";
}

SingleInstance::Result SingleInstance::Acquire() {
    if (path_.empty()) return Result::Unavailable;
    if (!lock_) lock_ = std::make_unique<FileLock>(path_);
    if (lock_->Held() || lock_->TryLock()) return Result::Acquired;
    return lock_->LastError() == EWOULDBLOCK ? Result::HeldElsewhere : Result::Unavailable;
}
