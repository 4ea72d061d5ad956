#include "records/RecordLock.h"

#include <cerrno>
#include <utility>

RecordLock::RecordLock(std::string lockFilePath, bool createdTaken)
    : open_(!createdTaken), fileLock_(lockFilePath), useFile_(!lockFilePath.empty()) {}

void RecordLock::Acquire() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        open_ = false;
    }
    // Only the gate's holder reaches this point, so the file lock has one user at a
    // time. A lock file that cannot be opened (no rights in the store's directory)
    // leaves the in-process exclusion alone; the store cannot be written there anyway.
    if (useFile_) fileLock_.Lock();
}

bool RecordLock::TryAcquire() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!open_) return false;
        open_ = false;
    }
    if (useFile_ && !fileLock_.TryLock() && fileLock_.LastError() == EWOULDBLOCK) {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = true;
        opened_.notify_one();
        return false;
    }
    return true;
}

void RecordLock::Release() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fileLock_.Held()) fileLock_.Unlock();
    open_ = true;
    opened_.notify_one();
}
