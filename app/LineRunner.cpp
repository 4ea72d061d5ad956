/*
 * Runs one line's threads: a job thread launched per START and a device watch that works the card
 * between jobs. The runner mutex guards the watch objects, the pause count, the job's pause flag,
 * the thread handle and the ports. Busy and stop live in LineContext. A job takes one counted
 * watch pause in BeginJob and gives it back in EndJobPause, and WatchPause adds its own, so the
 * watch runs only when no holder remains.
 */
#include "app/LineRunner.h"

#include <chrono>

#include "platform/Clock.h"
#include "records/RecordLock.h"

// Polls every 2 ms on the caller's thread and serves nothing meanwhile.
void SleepingUiWait(const std::function<bool()>& ready) {
    while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void UiPause(const UiWait& wait, uint32_t ms) {
    // Since measures from the start reading, e.g. ms 500 returns at the first check at least 500
    // clock ms after start.
    const uint32_t start = Clock::NowMs();
    wait([start, ms] { return Clock::Since(start) >= ms; });
}

LineRunner::LineRunner(int line, LineContext& ctx, DeviceWatchHost& watchHost, DeviceWatchShared& watchShared)
    : line_(line), ctx_(ctx), watchHost_(watchHost), watchShared_(watchShared) {}

// The stop request is raised before the join so that a running job can leave; without it, the join
// would wait for the whole job.
LineRunner::~LineRunner() {
    StopWatches();
    ctx_.stopRequested = true;
    JoinJob();
}

// ---------------------------------------------------------------- busy and stop

void LineRunner::RequestStop() {
    // A stop while idle is dropped, so it cannot carry over into the next job.
    if (ctx_.busy.load()) ctx_.stopRequested = true;
}

void LineRunner::BeginJob() {
    ctx_.stopRequested = false;
    ctx_.busy = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second BeginJob before EndJobPause takes no second hold, so one EndJobPause balances
        // the job's pause.
        if (jobHoldsPause_) return;
        jobHoldsPause_ = true;
    }
    HoldPause();
}

void LineRunner::EndJobPause() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!jobHoldsPause_) return;
        jobHoldsPause_ = false;
    }
    // The job's stop request ends with the job, before the watch runs again: the watch
    // talks through the same link, whose exchanges give up while the request stands.
    ctx_.stopRequested = false;
    ReleasePause();
}

void LineRunner::ClearBusy() {
    EndJobPause();
    ctx_.stopRequested = false;
    ctx_.busy = false;
}

// ---------------------------------------------------------------- the job thread

void LineRunner::FinishPreviousJob(const UiWait& wait) {
    // jobRunning_ turns false after body returns, just before the thread ends, so the join that
    // follows waits only briefly.
    wait([this] { return !jobRunning_.load(); });
    JoinJob();
}

void LineRunner::LaunchJob(JobSnapshot snapshot, std::function<void()> body) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The snapshot is written before the thread starts, so the job reads it without a lock.
    // Assigning to a joinable job_ would request stop and join it under the mutex, hence the
    // previous job is finished first.
    snapshot_ = std::move(snapshot);
    jobRunning_ = true;
    job_ = std::jthread([this, body = std::move(body)] {
        body();
        jobRunning_ = false;
    });
}

void LineRunner::JoinJob() {
    std::jthread job;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The handle is moved out under the mutex and joined outside it, so the join never holds
        // the runner mutex.
        job = std::move(job_);
    }
    if (job.joinable()) job.join();
}

// ---------------------------------------------------------------- the device watch

void LineRunner::StartWatch() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watch_) {
        // The old watch is only asked to stop and parked in retiredWatches_, so this call does not
        // wait for its thread; StopWatches ends it.
        watch_->RequestStop();
        retiredWatches_.push_back(std::move(watch_));
    }
    watch_ = std::make_unique<DeviceWatch>(watchHost_, watchShared_);
    // A pause held now, e.g. by a running job, holds the new watch from its start.
    if (pauseHolds_ > 0) watch_->RequestPause();
    watch_->Start(line_);
}

void LineRunner::RequestStopWatches() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watch_) watch_->RequestStop();
    for (auto& w : retiredWatches_) w->RequestStop();
}

void LineRunner::StopWatches() {
    // Watches are taken out under the mutex and stopped outside it; all are asked first and then
    // each is waited for, so their endings overlap.
    std::vector<std::unique_ptr<DeviceWatch>> ending;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (watch_) ending.push_back(std::move(watch_));
        for (auto& w : retiredWatches_) ending.push_back(std::move(w));
        retiredWatches_.clear();
    }
    for (auto& w : ending) w->RequestStop();
    for (auto& w : ending) w->Stop();
}

bool LineRunner::HasWatch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watch_ != nullptr;
}

DeviceWatch* LineRunner::Watch() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watch_.get();
}

void LineRunner::HoldPause() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the step from 0 to 1 requests a pause, and only 1 to 0 resumes: a job hold plus a
    // WatchPause gives 2, and the watch resumes after both release.
    if (pauseHolds_++ == 0 && watch_) watch_->RequestPause();
}

void LineRunner::ReleasePause() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A release at zero is ignored, so the count never goes negative.
    if (pauseHolds_ == 0) return;
    if (--pauseHolds_ == 0 && watch_) watch_->Resume();
}

bool LineRunner::WatchPausedOrGone() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return watch_ == nullptr || watch_->PausedOrEnded();
}

void LineRunner::WaitWatchPaused() const {
    // The watch object lives until StopWatches, which the station calls only once the
    // jobs have been asked to stop; the wait itself must not hold the runner mutex.
    DeviceWatch* watch = Watch();
    if (watch != nullptr) watch->WaitPaused();
}

LineRunner::WatchPause::WatchPause(LineRunner& runner, const UiWait& wait) : runner_(runner) {
    // The hold is taken before the wait and counted even when there is no watch, so the
    // destructor's release always balances it.
    runner_.HoldPause();
    // The watch pauses at its next sleep; a panel update it makes meanwhile needs the
    // interface thread, so the wait serves it.
    wait([this] { return runner_.WatchPausedOrGone(); });
}

LineRunner::WatchPause::~WatchPause() { runner_.ReleasePause(); }

// ---------------------------------------------------------------- the ports

int32_t LineRunner::DiagPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Reads take the mutex, so the interface thread sees both ports from the same SetPorts.
    return ctx_.settings.diagPort;
}

int32_t LineRunner::DataPort() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ctx_.settings.dataPort;
}

void LineRunner::SetPorts(int32_t diagPort, int32_t dataPort) {
    std::lock_guard<std::mutex> lock(mutex_);
    ctx_.settings.diagPort = diagPort;
    ctx_.settings.dataPort = dataPort;
}

// ---------------------------------------------------------------- record lock

RecordLockHold::RecordLockHold(RecordLock& lock) : lock_(lock) { lock_.Acquire(); }

RecordLockHold::RecordLockHold(RecordLock& lock, const UiWait& wait) : lock_(lock) {
    wait([this] { return lock_.TryAcquire(); });
}

RecordLockHold::~RecordLockHold() { lock_.Release(); }
