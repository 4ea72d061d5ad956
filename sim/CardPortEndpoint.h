#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "sim/CardTransport.h"

class VirtualCard;
struct PortFaults;

// Runs one of the card's ports: reads what the station sends, hands it to the card
// and writes the card's answer in one piece (after the port's fault knobs).
//
// An answer of a card with a reply latency waits in a queue until it is due while the
// card goes on reading and handling requests; a sender thread writes the queue in
// order. Without latency (and with nothing queued) the answer is written at once.
class CardPortEndpoint {
public:
    enum class Kind { Diag, Data };
    CardPortEndpoint(VirtualCard& card, std::unique_ptr<CardTransport> transport, Kind kind);
    ~CardPortEndpoint();
    CardTransport& Transport() { return *transport_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    struct QueuedAnswer {
        TimePoint due;
        std::vector<uint8_t> bytes;
    };

    void Run(std::stop_token stop);
    // Applies the fault knobs to an answer and sends it latencyMs clock ms from now.
    void Answer(const std::vector<uint8_t>& answer, uint32_t latencyMs);
    // Writes the bytes (a byte at a time when trickling); nothing once pulled.
    void Write(const std::vector<uint8_t>& bytes);
    void SendQueued(std::stop_token stop);
    // True (and the port pulled) once the card has received its pullAfter-th request.
    bool PulledAt(uint32_t requests);

    VirtualCard& card_;
    std::unique_ptr<CardTransport> transport_;
    Kind kind_;
    PortFaults& faults_;

    // Answers waiting for their time, oldest first (guarded by queueMutex_, as is
    // sending_: an answer taken from the queue and not yet written).
    std::mutex queueMutex_;
    std::condition_variable_any queueChanged_;
    std::deque<QueuedAnswer> queue_;
    bool sending_ = false;
    // Held for every write and for the pull, so nothing is written to a pulled port.
    std::mutex writeMutex_;
    bool pulled_ = false;

    std::jthread sender_;
    std::jthread thread_;
};
