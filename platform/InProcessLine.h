#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/SerialDevice.h"

// A virtual cable between the station (PC end, a SerialDevice) and a simulated
// card (card end) inside one process. Each direction is a byte queue; an optional
// bandwidth limit delays when written bytes become readable, like a real USB link.
// Unplug() is the card pulled out: the PC end then reads nothing and writes fail.
class InProcessLine : public std::enable_shared_from_this<InProcessLine> {
public:
    static std::shared_ptr<InProcessLine> Create();

    // Opens the PC end; null while unplugged or while the PC end is already open.
    std::unique_ptr<SerialDevice> OpenPcEnd();
    bool PcEndOpen() const;

    // Card end: waits up to realTimeoutMs real milliseconds for bytes from the PC.
    size_t CardRead(uint8_t* buffer, size_t max, int realTimeoutMs);
    // Card end: sends bytes to the PC (dropped while unplugged).
    void CardWrite(const uint8_t* data, size_t length);
    // Card end: drops what the PC sent and the card has not read yet.
    void CardPurgeInput();

    void Unplug();
    void Plug();
    bool Plugged() const;

    // Bytes per second in each direction; 0 (the default) means unlimited.
    void SetBandwidth(uint64_t bytesPerSecond);

private:
    friend class InProcessPcEnd;
    using TimePoint = std::chrono::steady_clock::time_point;
    struct Chunk {
        std::vector<uint8_t> bytes;
        size_t pos = 0;
        TimePoint readyAt;
    };
    struct Direction {
        std::deque<Chunk> chunks;
        TimePoint lastReady{};
    };

    InProcessLine() = default;
    // PC end: waits until bytes from the card are readable (their ready time reached).
    SerialDevice::InputWait PcWaitReadable(int realTimeoutMs);
    void Push(Direction& dir, const uint8_t* data, size_t length);
    size_t Ready(const Direction& dir, TimePoint now) const;
    size_t Take(Direction& dir, uint8_t* buffer, size_t max, TimePoint now);

    mutable std::mutex mutex_;
    std::condition_variable cardWake_;
    // Woken when the card writes or the line is unplugged.
    std::condition_variable pcWake_;
    Direction toCard_;
    Direction toPc_;
    bool plugged_ = true;
    bool pcOpen_ = false;
    uint64_t bytesPerSecond_ = 0;
};
