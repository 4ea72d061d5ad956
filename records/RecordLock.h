#pragma once
#include <condition_variable>
#include <mutex>
#include <string>

#include "platform/FileLock.h"

// The record lock: whoever appends an upgrade record, counts an attempt or exports the
// records holds it, so those never interleave, between the lines of one station and
// between a desktop and a command-line station running at the same time (a lock file
// beside the record store). It behaves like an auto-reset event: one holder at a
// time, waits have no time-out, and it can be created taken so that no job records
// anything before start-up has finished; the first Release() opens it.
class RecordLock {
public:
    // lockFilePath: the lock file beside the store; empty means within this process only.
    explicit RecordLock(std::string lockFilePath, bool createdTaken = false);
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

    // Waits until this process's gate is open and no other process holds the file lock.
    void Acquire();
    // Takes the lock only when that needs no wait; the UI thread can poll with it and
    // keep its event loop running meanwhile.
    bool TryAcquire();
    // Lets the next waiter in; called by the holder, or once at the end of start-up to
    // open a lock created taken.
    void Release();

    // Holds the lock for a scope.
    class Guard {
    public:
        explicit Guard(RecordLock& lock) : lock_(lock) { lock_.Acquire(); }
        ~Guard() { lock_.Release(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        RecordLock& lock_;
    };

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_;
    // Serialises the file lock's use: the thread that closed the gate owns it.
    FileLock fileLock_;
    bool useFile_;
};
