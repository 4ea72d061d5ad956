#include "device/DeviceWatch.h"

#include <chrono>

#include "device/DeviceWatchHost.h"
#include "platform/Clock.h"

namespace {

constexpr int kSearchingAfter = 3;
constexpr int kInstallerAfter = 8;
constexpr int kWebOrCdromAfter = 12;
constexpr int kTriesWrap = 30;
constexpr int kWebEntries = 4;
constexpr int kSwitchTries = 3;

// Greys the close box for a tool step and releases it on every way out, a stop
// included.
class CloseBoxGrey {
public:
    explicit CloseBoxGrey(DeviceWatchHost& host) : host_(host) { host_.SetCloseBoxEnabled(false); }
    ~CloseBoxGrey() { host_.SetCloseBoxEnabled(true); }
    CloseBoxGrey(const CloseBoxGrey&) = delete;
    CloseBoxGrey& operator=(const CloseBoxGrey&) = delete;

private:
    DeviceWatchHost& host_;
};

}  // namespace

DeviceWatch::DeviceWatch(DeviceWatchHost& host, DeviceWatchShared& shared) : host_(host), shared_(shared) {}

DeviceWatch::~DeviceWatch() { Stop(); }

void DeviceWatch::Start(int line) {
    if (thread_.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = true;
    }
    thread_ = std::jthread([this, line](std::stop_token stop) { Run(stop, line); });
}

void DeviceWatch::RequestStop() {
    thread_.request_stop();
    changed_.notify_all();
}

void DeviceWatch::Stop() {
    RequestStop();
    if (thread_.joinable()) thread_.join();
}

void DeviceWatch::RequestPause() {
    std::lock_guard<std::mutex> lock(mutex_);
    pauseRequested_ = true;
    changed_.notify_all();
}

void DeviceWatch::WaitPaused() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return paused_ || !running_ || !pauseRequested_; });
}

void DeviceWatch::Resume() {
    std::lock_guard<std::mutex> lock(mutex_);
    pauseRequested_ = false;
    changed_.notify_all();
}

bool DeviceWatch::Paused() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_;
}

bool DeviceWatch::PausedOrEnded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return paused_ || !running_;
}

bool DeviceWatch::Sleep(std::stop_token& stop, uint32_t ms) {
    using namespace std::chrono;
    const auto deadline =
        steady_clock::now() + duration_cast<steady_clock::duration>(duration<double, std::milli>(Clock::ToRealMs(ms)));
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (stop.stop_requested()) return false;
        if (pauseRequested_) {
            paused_ = true;
            changed_.notify_all();
            changed_.wait(lock, stop, [this] { return !pauseRequested_; });
            paused_ = false;
            changed_.notify_all();
            // The pause ends the sleep: the job that ran meanwhile took longer than it.
            return !stop.stop_requested();
        }
        if (steady_clock::now() >= deadline) return true;
        changed_.wait_until(lock, stop, deadline, [this] { return pauseRequested_; });
    }
}

void DeviceWatch::Run(std::stop_token stop, int line) {
    host_.OpenDiagPort(line);
    host_.EnableLineStart(line, false);
    while (!stop.stop_requested()) {
        if (!WaitForPorts(stop, line)) break;
        WithCard(stop, line);
    }
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = false;
    changed_.notify_all();
}

bool DeviceWatch::WaitForPorts(std::stop_token& stop, int line) {
    int tries = 0;
    for (;;) {
        if (!Sleep(stop, 1000)) return false;
        if (host_.FindLinePorts(line)) return true;
        // No ports, no card: whatever answers here next has arrived and gets the arrival
        // steps. The card may have gone while a job held the watch, which never saw it go;
        // the line stops showing it as there.
        if (cardWasPresent_.exchange(false)) {
            host_.MarkNoCard(line);
            host_.ShowLinePhone(line);
        }
        ++tries;
        if (tries == kSearchingAfter) {
            host_.ShowSearching(line);
            host_.EnableLineStart(line, false);
            host_.SetLineMessageBox(line, "");
        }
        if (tries == kWebOrCdromAfter) {
            bool goOn = false;
            Escalate(stop, line, goOn);
            if (stop.stop_requested()) return false;
            if (goOn) return true;
        }
        if (tries == kTriesWrap) tries = 0;
        if (tries == kInstallerAfter && !shared_.driverInstallerStarted.exchange(true)) {
            // The flag is taken before the tool runs, so two lines reaching their eighth
            // search together start it once.
            CloseBoxGrey grey(host_);
            host_.StartDriverInstaller(line);
            if (!Sleep(stop, 5000)) return false;
            host_.ReenumerateDevices();
            if (!Sleep(stop, 1000)) return false;
        }
        cycles_.fetch_add(1);
    }
}

void DeviceWatch::Escalate(std::stop_token& stop, int line, bool& goOn) {
    for (int entry = 0; entry < kWebEntries; ++entry) {
        if (host_.QueryWebMode(line, entry)) break;
        if (host_.FindLinePorts(line)) break;
    }
    CloseBoxGrey grey(host_);
    if (host_.WebModeIsWork(line)) {
        host_.SwitchWebModeToFactory(line);
        if (!Sleep(stop, 3000)) return;
        host_.ReenumerateDevices();
        if (!Sleep(stop, 6000)) return;
        goOn = true;  // on to the card, without another search
        return;
    }
    host_.StartCdromTool(line);
    if (!Sleep(stop, 3000)) return;
    host_.ReenumerateDevices();
    shared_.cdromToolStarted = true;
}

void DeviceWatch::WithCard(std::stop_token& stop, int line) {
    if (!Sleep(stop, 200)) return;
    host_.OpenDiagPort(line);
    host_.OpenDataPort(line);
    const bool wasPresent = cardWasPresent_.load();
    bool shownGone = false;
    if (!wasPresent && host_.OpenDiagPort(line)) {
        if (!Sleep(stop, 200)) return;
        host_.IdentifyCardMode(line);
    }
    host_.CheckImei(line);
    if (host_.ProbeCard(line) && !wasPresent) {
        // The card has just arrived: give it back its normal start-up behaviour.
        CloseBoxGrey grey(host_);
        for (int i = 0; i < kSwitchTries && !host_.SetDownloadSwitchOff(line); ++i)
            if (!Sleep(stop, 5000)) return;
        for (int i = 0; i < kSwitchTries && !host_.SetAutorunOn(line); ++i)
            if (!Sleep(stop, 5000)) return;
        host_.ShowReady(line);
        host_.ShowLineMessage(line, "", true);
        host_.EnableLineStart(line, true);
        if (!Sleep(stop, 1000)) return;
    } else if (!host_.ProbeCard(line)) {
        host_.ShowSearching(line);
        host_.EnableLineStart(line, false);
        host_.SetLineMessageBox(line, "");
        host_.MarkNoCard(line);
        shownGone = true;
        if (!Sleep(stop, 1000)) return;
    }
    // Only the arrival steps enable START again: a card that answers the last probe of a
    // cycle that has just disabled START still has to arrive.
    const bool answers = host_.ProbeCard(line);
    cardWasPresent_ = answers && !shownGone;
    host_.ShowLinePhone(line);
    host_.ShowLinePort(line);
    cycles_.fetch_add(1);
}
