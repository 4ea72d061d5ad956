#pragma once
#include <memory>
#include <string>

#include "platform/FileLock.h"

// The station's single-instance lock: an exclusive lock named by the instance name,
// held until the object is destroyed. It lives in the user's runtime directory
// ($XDG_RUNTIME_DIR, else a private directory under /tmp), so every copy of the
// program that the same user starts, from whatever directory, sees the same lock.
class SingleInstance {
public:
    explicit SingleInstance(const std::string& name);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Result {
        Acquired,
        HeldElsewhere,  // another copy runs
        Unavailable,    // the lock cannot be made here; the program runs without it
    };
    Result Acquire();
    bool Held() const { return lock_ && lock_->Held(); }
    const std::string& Path() const { return path_; }

    // The directory the lock goes in; created (mode 0700) when missing.
    static std::string LockDirectory();

private:
    std::string path_;
    std::unique_ptr<FileLock> lock_;
};
