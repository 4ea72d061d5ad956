#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "fleet/FleetOutbox.h"

// The delivery thread: sends the outbox's entries to the fleet database, lowest number
// first, and removes an entry only once the database has confirmed it. A database that
// is away, slow or refusing holds up nothing but this thread: it keeps the entries and
// tries again after a pause that doubles from 1 s up to 60 s (clock time). It takes no
// station lock; the jobs only wake it (Wake, the outbox's added hook).
//
// Stop ends it within a bounded time: a connection under way is given up at once, and a
// thread that is connected first sends what is pending for at most kStopDrainMs.
class FleetDelivery {
public:
    static constexpr uint32_t kFirstBackOffMs = 1000;
    static constexpr uint32_t kLastBackOffMs = 60000;
    static constexpr uint32_t kStopDrainMs = 2000;
    // How often an idle thread looks at the outbox anyway.
    static constexpr uint32_t kIdleLookMs = 60000;

    FleetDelivery(FleetOutbox& outbox, std::string conninfo);
    ~FleetDelivery();
    FleetDelivery(const FleetDelivery&) = delete;
    FleetDelivery& operator=(const FleetDelivery&) = delete;

    void Start();
    void Stop();
    // New entries are waiting.
    void Wake();

    struct State {
        bool running = false;
        bool connected = false;
        size_t pending = 0;
        std::string problem;       // why the last attempt failed (password masked); empty when none
        std::string lastDelivery;  // "<seq> <time>", empty when none is known
    };
    // For any thread (the desktop's status bar, `mcdl`).
    State Query() const;

private:
    void Run();
    // Sends the pending entries in order; false when one could not be delivered.
    bool DeliverPending(class FleetDatabase& db, bool stopping);
    // Waits clock ms, or until a stop (and with wakeable, a wake-up).
    void Pause(uint32_t ms, bool wakeable);
    void Note(bool connected, const std::string& problem);

    FleetOutbox& outbox_;
    std::string conninfo_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false;
    bool connected_ = false;
    std::string problem_;
};
