#pragma once
#include <sys/types.h>

#include <memory>
#include <string>

#include "platform/FileLock.h"

// The station's single-instance lock: an exclusive lock named by the instance name,
// held until the object is destroyed. It lives in the user's runtime directory
// ($XDG_RUNTIME_DIR, else a private directory under /tmp), so every copy of the
// program that the same user starts, from whatever directory, sees the same lock.
// The holder writes its process id into the lock file, so a copy that is refused can
// say who holds it.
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
    // The process id the holder wrote into the lock file; 0 when there is none (the
    // holder has only just taken the lock, or the file holds something else).
    pid_t HolderPid() const;
    // "process 1234, lock file /run/user/1000/X.lock" (without the process when its id
    // is unknown), for the message of a refused copy.
    std::string HolderDescription() const;

    // The lock file of an instance name; empty when no lock directory can be had. The
    // one place that says where the lock is.
    static std::string LockPath(const std::string& name);
    // The directory the lock goes in; created (mode 0700) when missing.
    static std::string LockDirectory();

private:
    std::string path_;
    std::unique_ptr<FileLock> lock_;
};
