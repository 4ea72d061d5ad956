#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>

class DeviceWatchHost;

// Flags shared by the watches of all lines for one run of the station.
struct DeviceWatchShared {
    // The driver installer has been started in this run (by any line); it runs once.
    std::atomic<bool> driverInstallerStarted{false};
    // The CD-ROM tool has been started at least once; the close handling reads it.
    std::atomic<bool> cdromToolStarted{false};
};

// The watch of one line between jobs: waits for the card's ports and escalates when
// they do not show (Searching after 3 failed searches, the driver installer once after
// 8, the web mode query with the factory switch or the CD-ROM tool after 12, the count
// starting again after 30), then finds out in which program the card answers, gives it
// back its normal start-up behaviour and keeps the panel in step with the card.
//
// A job pauses the watch cooperatively: RequestPause() is answered at the next sleep of
// the watch (every sleep is a pause point; it never pauses inside a port operation, a
// tool step's lock or a host call), WaitPaused() blocks until then, Resume() lets it go
// on. The thread ends when the object is destroyed or Stop() is called.
class DeviceWatch {
public:
    DeviceWatch(DeviceWatchHost& host, DeviceWatchShared& shared);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Starts the thread for the line (once).
    void Start(int line);
    // Ends the thread and waits for it (at most the current host call).
    void Stop();
    // Asks the thread to end without waiting for it.
    void RequestStop();

    void RequestPause();
    // Waits until the watch has paused (or ended); returns at once when not running.
    void WaitPaused();
    void Resume();
    bool Paused() const;
    // Paused, or not running (never started, or ended): the line's ports are free.
    bool PausedOrEnded() const;

    // The card answered at the end of the last cycle, and no cycle since has found the
    // line without it (a failed port search, a card that did not answer): only a card
    // that was not present gets the arrival steps, which alone enable START again.
    bool CardWasPresent() const { return cardWasPresent_.load(); }
    // Completed wait-loop searches and cycles, for tests and the console front.
    uint32_t Cycles() const { return cycles_.load(); }

private:
    void Run(std::stop_token stop, int line);
    // Sleeps ms clock milliseconds; pauses here when asked. False when the thread
    // should end.
    bool Sleep(std::stop_token& stop, uint32_t ms);
    bool WaitForPorts(std::stop_token& stop, int line);
    void WithCard(std::stop_token& stop, int line);
    void Escalate(std::stop_token& stop, int line, bool& goOn);

    DeviceWatchHost& host_;
    DeviceWatchShared& shared_;
    std::jthread thread_;

    mutable std::mutex mutex_;
    std::condition_variable_any changed_;
    bool pauseRequested_ = false;
    bool paused_ = false;
    bool running_ = false;
    std::atomic<bool> cardWasPresent_{false};
    std::atomic<uint32_t> cycles_{0};
};
