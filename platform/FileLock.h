#pragma once
#include <string>

// An exclusive lock that holds across processes: flock() on a lock file. Two FileLock
// objects on the same path exclude each other whether they live in one process or in
// two. One object is used by one thread at a time (callers put their own mutex in
// front when threads share it). The lock file is created on first use and left in
// place; a link planted at its name is not followed.
class FileLock {
public:
    explicit FileLock(std::string path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits without limit. False when the lock file cannot be opened or locked.
    bool Lock();
    // Takes the lock only when no one else holds it.
    bool TryLock();
    void Unlock();
    bool Held() const { return held_; }
    // errno of the last failed Lock/TryLock (EWOULDBLOCK: someone else holds it).
    int LastError() const { return lastError_; }
    const std::string& Path() const { return path_; }

private:
    bool Open();
    bool Take(int operation);

    std::string path_;
    int fd_ = -1;
    bool held_ = false;
    int lastError_ = 0;
};
