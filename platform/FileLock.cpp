/*
 * Wraps flock on a lock file that is opened once, on the first Lock or TryLock, and kept until
 * destruction. Both lock calls go through Take, while Unlock releases only the lock and keeps the
 * descriptor.
 */
#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

FileLock::FileLock(std::string path) : path_(std::move(path)) {}

FileLock::~FileLock() {
    Unlock();
    if (fd_ >= 0) ::close(fd_);
}

bool FileLock::Open() {
    if (fd_ >= 0) return true;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    return fd_ >= 0;
}

bool FileLock::Take(int operation) {
    if (held_) return true;
    if (!Open()) {
        lastError_ = errno;
        return false;
    }
    // Retries when a signal interrupts a blocking wait; any other errno, such as EWOULDBLOCK from
    // TryLock, is kept for LastError.
    while (::flock(fd_, operation) != 0) {
        if (errno != EINTR) {
            lastError_ = errno;
            return false;
        }
    }
    held_ = true;
    return true;
}

bool FileLock::Lock() { return Take(LOCK_EX); }

bool FileLock::TryLock() { return Take(LOCK_EX | LOCK_NB); }

void FileLock::Unlock() {
    if (!held_) return;
    ::flock(fd_, LOCK_UN);
    held_ = false;
}
