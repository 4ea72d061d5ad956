/*
 * Runs a background thread that sends the records waiting in the outbox to the fleet database.
 * Start creates the thread, Wake cuts an idle wait short and Stop raises the stop flag and joins.
 * These and Query share connected_, problem_, woken_ and stop_ under mutex_, with changed_ waking
 * the thread. Each round connects when needed, makes sure the schema exists and delivers entries
 * in the outbox's order, removing each one the database holds. Failures back off with doubling
 * pauses, and a stop still drains for up to kStopDrainMs when a connection is open.
 */
#include "fleet/FleetDelivery.h"

#include <algorithm>
#include <chrono>

#include "fleet/FleetDatabase.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/Timeout.h"
#include "records/LocalTime.h"

FleetDelivery::FleetDelivery(FleetOutbox& outbox, std::string conninfo)
    : outbox_(outbox), conninfo_(std::move(conninfo)) {}

FleetDelivery::~FleetDelivery() { Stop(); }

void FleetDelivery::Start() {
    // A second Start while the thread runs does nothing; after Stop has joined, Start runs again
    // with the flag cleared.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { Run(); });
}

void FleetDelivery::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Setting the flag under the mutex keeps a Pause from missing it between its check and its
        // wait.
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void FleetDelivery::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

FleetDelivery::State FleetDelivery::Query() const {
    State state;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Running needs a thread and no stop request, so it reads false as soon as Stop sets the
        // flag.
        state.running = thread_.joinable() && !stop_.load();
        state.connected = connected_;
        state.problem = problem_;
    }
    state.pending = outbox_.Pending().size();
    state.lastDelivery = outbox_.LastDelivery();
    return state;
}

void FleetDelivery::Note(bool connected, const std::string& problem) {
    bool told = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        told = connected != connected_ || problem != problem_;
        connected_ = connected;
        problem_ = problem;
    }
    // Once per change, not once per try: a database away for a day would flood the log.
    if (told)
        WriteDebugOutput("fleet delivery: " + std::string(connected ? "connected" : "not connected") +
                         (problem.empty() ? "" : ": " + problem));
}

void FleetDelivery::Pause(uint32_t ms, bool wakeable) {
    std::unique_lock<std::mutex> lock(mutex_);
    // The pause is given in clock ms and waited in real time. It ends early on stop and, when
    // wakeable, on Wake. woken_ is cleared afterwards either way, so a Wake during a back-off is
    // dropped.
    changed_.wait_for(lock, std::chrono::duration<double, std::milli>(Clock::ToRealMs(ms)),
                      [&] { return stop_.load() || (wakeable && woken_); });
    woken_ = false;
}

bool FleetDelivery::DeliverPending(FleetDatabase& db, bool stopping) {
    const Timeout drain(kStopDrainMs);
    for (uint64_t seq : outbox_.Pending()) {
        // When stopping, the drain ends once kStopDrainMs has passed; otherwise a stop ends the
        // pass. Either way true is returned, and the remaining entries stay in the outbox.
        if (stopping ? drain.Reached() : stop_.load()) return true;
        std::string problem;
        const std::optional<FleetRecord> record = outbox_.Read(seq, &problem);
        if (!record) {
            // An entry is never half written; one that does not read was damaged on disk.
            outbox_.SetAside(seq);
            WriteDebugOutput("fleet delivery: set aside: " + problem);
            continue;
        }
        // AlreadyThere counts as delivered: the row exists, and only the outbox entry was left
        // behind.
        switch (db.Deliver(*record)) {
            case FleetDatabase::Delivery::Inserted:
            case FleetDatabase::Delivery::AlreadyThere:
                outbox_.Remove(seq);
                outbox_.NoteDelivered(seq, FormatLocalTime("%Y-%m-%d %H:%M:%S", std::time(nullptr)));
                break;
            case FleetDatabase::Delivery::Clash:
            // A clash or failure ends the pass at this entry, so later ones keep their order; the
            // caller backs off and tries again.
            case FleetDatabase::Delivery::Failed: return false;
        }
    }
    return true;
}

void FleetDelivery::Run() {
    FleetDatabase db(conninfo_, &stop_);
    uint32_t backOff = kFirstBackOffMs;
    for (;;) {
        const bool stopping = stop_.load();
        bool delivered = db.Connected();
        // While stopping no new connection is tried; only an already open one drains.
        if (!delivered && !stopping) delivered = db.Connect() && db.EnsureSchema();
        if (delivered) {
            // Each statement is also bounded by the drain time, so a stalled database cannot hold
            // one statement past it.
            if (stopping) db.SetStatementTimeout(kStopDrainMs);
            delivered = DeliverPending(db, stopping);
        }
        Note(db.Connected(), delivered ? std::string() : db.Problem());
        if (stopping) break;
        if (delivered) {
            backOff = kFirstBackOffMs;
            Pause(kIdleLookMs, true);
        } else {
            Pause(backOff, false);
            // Pauses grow as kFirstBackOffMs, twice that, four times that and so on up to
            // kLastBackOffMs; any successful round resets them.
            backOff = std::min(backOff * 2, kLastBackOffMs);
        }
    }
    db.Disconnect();
    Note(false, {});
}
