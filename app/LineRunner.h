#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/StationConfig.h"
#include "device/DeviceWatch.h"
#include "job/LineContext.h"
#include "job/RunTimeOptions.h"
#include "platform/Language.h"

class RecordLock;

// The threads of one line and the flags between them: the job thread, the device
// watch, the busy flag and the stop request (both in the line's LineContext, which the
// jobs read), the watch's pauses and the ports the interface thread may look at.
//
// Lock order (a lock is only ever taken after those left of it):
//
//   runner mutex → DeviceWatch mutex
//   record lock  → UpgradeCounters / UpgradeRecordStore mutexes
//
// The mode-switch lock and the record lock are never held together, and neither is
// held with a runner mutex. The view's options and config-snapshot mutexes and the
// lines' claims (device/LocationClaims.h) are leaves.
//
// No thread makes a blocking front call (a panel update, a message box, a dialog)
// while it holds the record lock or the mode-switch lock: a line thread's front call
// waits for the interface thread, which may itself be waiting for that lock. Decide
// under the lock, talk to the operator after leaving it.
//
// The interface thread never blocks on a line thread without serving it: where it has
// to wait (a watch to pause, a job thread to end, the record lock, a hand-over pause)
// it goes through a UiWait, which keeps running the line threads' queued front calls.

// How the interface thread waits for a condition that a line thread may need it for.
using UiWait = std::function<void(const std::function<bool()>& ready)>;
// The UiWait of a front that runs every call on its caller's thread: short sleeps.
void SleepingUiWait(const std::function<bool()>& ready);
// Waits ms clock milliseconds through wait.
void UiPause(const UiWait& wait, uint32_t ms);

// What a job reads of the station's settings, taken on the interface thread when the
// job starts: the operator may change the language, the options or the station config
// while the job runs, and the job never sees those writes.
struct JobSnapshot {
    Language language = Language::English;
    bool actionLog = true;
    bool useReleaseLoader = true;
    RunTimeOptions options;
    std::shared_ptr<const StationConfig> config = std::make_shared<StationConfig>();
};

class LineRunner {
public:
    LineRunner(int line, LineContext& ctx, DeviceWatchHost& watchHost, DeviceWatchShared& watchShared);
    // Stops the watches, raises the stop request and joins the job thread.
    ~LineRunner();
    LineRunner(const LineRunner&) = delete;
    LineRunner& operator=(const LineRunner&) = delete;

    int LineIndex() const { return line_; }

    // ---- busy and stop ----

    bool Busy() const { return ctx_.busy.load(); }
    // The stop button: only while busy; the job ends through its end step.
    void RequestStop();
    // Marks the line busy with its stop request cleared and takes the job's watch pause
    // (interface thread, START).
    void BeginJob();
    // Gives back the job's watch pause (once; the job end calls it before ClearBusy).
    void EndJobPause();
    // Busy and stop request cleared; the job's pause is given back if the job kept it.
    void ClearBusy();

    // ---- the job thread ----

    // The line's job thread has not returned yet (a released line's job may still be
    // making its last front calls).
    bool JobThreadRunning() const { return jobRunning_.load(); }
    // Waits through wait until the previous job thread has returned, then joins it.
    void FinishPreviousJob(const UiWait& wait);
    // Starts the job thread with a snapshot of the settings; the previous job thread
    // must have been finished. body runs on the new thread.
    void LaunchJob(JobSnapshot snapshot, std::function<void()> body);
    // The snapshot of the running (or last) job; read by the job thread only.
    const JobSnapshot& Snapshot() const { return snapshot_; }
    // Joins the job thread (it must not need the calling thread any more).
    void JoinJob();

    // ---- the device watch ----

    // (Re)starts the watch; an earlier watch is asked to end. A pause held now holds
    // the new watch too.
    void StartWatch();
    // Asks every watch of the line to end, then waits for each.
    void StopWatches();
    // Asks every watch of the line to end without waiting.
    void RequestStopWatches();
    bool HasWatch() const;
    // For tests and the fronts: the current watch, or null.
    DeviceWatch* Watch() const;

    // A pause of the watch, counted: the watch runs again when the last holder lets go.
    // Hold() asks for the pause and returns at once; Paused() tells whether the watch
    // has reached it (or has none, or ended).
    void HoldPause();
    void ReleasePause();
    bool WatchPausedOrGone() const;
    // Waits on the calling (line) thread until the watch has paused.
    void WaitWatchPaused() const;

    // Paused on construction (waiting through wait until the watch has stopped using the
    // line's ports), resumed on destruction.
    class WatchPause {
    public:
        WatchPause(LineRunner& runner, const UiWait& wait);
        ~WatchPause();
        WatchPause(const WatchPause&) = delete;
        WatchPause& operator=(const WatchPause&) = delete;

    private:
        LineRunner& runner_;
    };

    // ---- the ports ----

    // The DIAG port for the interface thread: the watch or the job writes the line's
    // ports through SetPorts and reads them directly; everyone else reads here.
    int32_t DiagPort() const;
    int32_t DataPort() const;
    void SetPorts(int32_t diagPort, int32_t dataPort);

private:
    const int line_;
    LineContext& ctx_;
    DeviceWatchHost& watchHost_;
    DeviceWatchShared& watchShared_;

    mutable std::mutex mutex_;
    std::unique_ptr<DeviceWatch> watch_;
    std::vector<std::unique_ptr<DeviceWatch>> retiredWatches_;
    int pauseHolds_ = 0;
    bool jobHoldsPause_ = false;
    std::jthread job_;
    std::atomic<bool> jobRunning_{false};
    JobSnapshot snapshot_;
};

// Holds the record lock for a scope. A line thread simply waits; the interface thread
// waits through its UiWait, serving the line threads that hold the lock meanwhile.
class RecordLockHold {
public:
    explicit RecordLockHold(RecordLock& lock);
    RecordLockHold(RecordLock& lock, const UiWait& wait);
    ~RecordLockHold();
    RecordLockHold(const RecordLockHold&) = delete;
    RecordLockHold& operator=(const RecordLockHold&) = delete;

private:
    RecordLock& lock_;
};
