#pragma once
#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/Language.h"

// The station's single-instance lock: an exclusive lock (flock) on a lock file named by
// the instance name, held until the object is destroyed. One station per machine: the
// lock file lives in the machine's shared lock directory ($MCDL_LOCK_DIR, else /run/lock,
// else /var/lock), so the copies every user starts see the same lock. When no lock file
// can be had there, the lock falls back to the user's runtime directory
// ($XDG_RUNTIME_DIR, else a private directory under /tmp) and says so: it then keeps out
// only the same user's copies. The holder writes its process id into the lock file, so
// a copy that is refused can say who holds it.
class SingleInstance {
public:
    explicit SingleInstance(std::string name);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    enum class Result {
        Acquired,
        HeldElsewhere,  // another copy runs
        Unavailable,    // the lock cannot be made here; the program runs without it
    };
    Result Acquire();
    bool Held() const { return held_; }
    // The lock file opened by Acquire (empty before it, or when none could be opened).
    const std::string& Path() const { return path_; }
    // The process id the holder wrote into the lock file; 0 when there is none (the
    // holder has only just taken the lock, the file holds something else, or that
    // process has ended).
    pid_t HolderPid() const;
    // "process 1234, lock file /run/lock/X.lock" (without the process when its id is
    // unknown), for the message of a refused copy.
    std::string HolderDescription() const;

    // Why Acquire could not use the machine-wide lock file and took the per-user one:
    // the machine-wide file and the reason. Unset when the machine-wide lock is used.
    struct Fallback {
        std::string machinePath;
        std::string reason;
    };
    const std::optional<Fallback>& MachineLockFallback() const { return fallback_; }
    // The operator's warning about that fallback; empty when there was none.
    std::string FallbackWarning(Language language) const;

    // The lock file of an instance name, machine-wide when it can be had there (it is
    // created then), else the per-user one; empty when neither can. The one place that
    // says where the lock is.
    static std::string LockPath(const std::string& name);
    // The machine's shared lock directory; empty when none is usable.
    static std::string MachineLockDirectory();
    // The user's own lock directory; created (mode 0700) when missing.
    static std::string UserLockDirectory();

private:
    std::string name_;
    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    bool held_ = false;
    std::optional<Fallback> fallback_;
};
