/*
 * Drives one card port on two threads. Run reads the transport and splits input into DIAG requests
 * (Diag kind) or CR-ended lines (Data kind). It has the card handle each request under the card's
 * mutex and passes the answer to Answer. Answer applies the port's fault knobs and then either
 * writes at once or queues the bytes with a due time; SendQueued, on the sender thread, writes the
 * queue in order. writeMutex_ with pulled_ keeps every write off a pulled port, and queueMutex_
 * with sending_ keeps later answers behind earlier ones.
 */
#include "sim/CardPortEndpoint.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "sim/CardOutput.h"
#include "sim/CardRequestReader.h"
#include "sim/VirtualCard.h"

CardPortEndpoint::CardPortEndpoint(VirtualCard& card, std::unique_ptr<CardTransport> transport, Kind kind)
    : card_(card),
      transport_(std::move(transport)),
      kind_(kind),
      faults_(kind == Kind::Diag ? card.diagFaults : card.dataFaults) {
    sender_ = std::jthread([this](std::stop_token stop) { SendQueued(stop); });
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CardPortEndpoint::~CardPortEndpoint() {
    // Both stops are requested before either join, so neither thread is left waiting on the
    // other's shutdown.
    thread_.request_stop();
    sender_.request_stop();
    if (thread_.joinable()) thread_.join();
    if (sender_.joinable()) sender_.join();
}

void CardPortEndpoint::Answer(const std::vector<uint8_t>& answer, uint32_t latencyMs) {
    if (answer.empty()) return;
    // ignoreNext drops whole answers, one per count: with 2, the next two non-empty answers vanish
    // and the third goes out.
    if (faults_.ignoreNext.load() > 0) {
        faults_.ignoreNext.fetch_sub(1);
        return;
    }
    if (faults_.silent.load()) return;
    const int answerOnly = faults_.answerOnly.load();
    // Only the first answerOnly requests get answers, and a negative value disables the check.
    // requestsSeen already includes the request being answered, so with 3, requests 4 and later go
    // unanswered.
    if (answerOnly >= 0 && faults_.requestsSeen.load() > static_cast<uint32_t>(answerOnly)) return;
    if (uint32_t delay = faults_.replyDelayMs.load()) Clock::Sleep(delay);
    std::vector<uint8_t> bytes;
    if (faults_.garbageBefore.load()) bytes = {0x13, 0x55, 0xAA, 0x7D};
    bytes.insert(bytes.end(), answer.begin(), answer.end());
    int partial = faults_.partialBytes.load();
    // partialBytes cuts the bytes, junk prefix included, to that many. A negative value, or one
    // not below the size, leaves them whole.
    if (partial >= 0 && static_cast<size_t>(partial) < bytes.size()) bytes.resize(static_cast<size_t>(partial));
    {
        std::lock_guard<std::mutex> lock(queueMutex_);
        // Behind answers still waiting, even one due at once: answers leave in order.
        if (latencyMs > 0 || !queue_.empty() || sending_) {
            // Latency is given in clock ms and converted to real ms. The due time is set on the
            // steady clock that SendQueued compares against.
            const auto wait = std::chrono::duration<double, std::milli>(Clock::ToRealMs(latencyMs));
            const TimePoint due =
                std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(wait);
            queue_.push_back({due, std::move(bytes)});
            queueChanged_.notify_all();
            return;
        }
    }
    Write(bytes);
}

void CardPortEndpoint::Write(const std::vector<uint8_t>& bytes) {
    // When trickling, each byte is written on its own with trickle clock ms between bytes.
    // writeMutex_ is taken per byte, so a pull between bytes stops the rest.
    const uint32_t trickle = faults_.trickleMs.load();
    if (trickle == 0) {
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (!pulled_) transport_->Write(bytes.data(), bytes.size());
        return;
    }
    auto last = std::chrono::steady_clock::now();
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) Clock::Sleep(trickle);
        std::lock_guard<std::mutex> lock(writeMutex_);
        if (pulled_) return;
        transport_->Write(&bytes[i], 1);
        const auto now = std::chrono::steady_clock::now();
        const auto gapUs = std::chrono::duration_cast<std::chrono::microseconds>(now - last).count();
        last = now;
        // The first byte has no gap to measure. Each later gap, in real microseconds, can raise
        // longestTrickleGapUs, clamped to 32 bits.
        if (i > 0 && gapUs > faults_.longestTrickleGapUs.load())
            faults_.longestTrickleGapUs.store(static_cast<uint32_t>(std::min<int64_t>(gapUs, UINT32_MAX)));
    }
}

void CardPortEndpoint::SendQueued(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(queueMutex_);
    for (;;) {
        // Returns only when a stop is requested while the queue is empty.
        if (!queueChanged_.wait(lock, stop, [this] { return !queue_.empty(); })) return;
        const TimePoint due = queue_.front().due;
        if (std::chrono::steady_clock::now() < due) {
            // Only a stop ends the wait early; then the loop looks again.
            queueChanged_.wait_until(lock, stop, due, [] { return false; });
            continue;
        }
        QueuedAnswer next = std::move(queue_.front());
        queue_.pop_front();
        // sending_ marks the taken answer as in flight, so Answer queues new answers behind it
        // instead of writing past it. The lock is dropped for the write so Answer and PulledAt are
        // not blocked meanwhile.
        sending_ = true;
        lock.unlock();
        Write(next.bytes);
        lock.lock();
        sending_ = false;
    }
}

bool CardPortEndpoint::PulledAt(uint32_t requests) {
    const int pullAfter = faults_.pullAfter.load();
    // With pullAfter 5, the fifth request pulls the card and neither it nor any later request is
    // handled.
    if (pullAfter < 0 || requests < static_cast<uint32_t>(pullAfter)) return false;
    {
        std::lock_guard<std::mutex> lock(writeMutex_);
        transport_->Pull();
        pulled_ = true;
    }
    // Answers still waiting go with the card.
    std::lock_guard<std::mutex> lock(queueMutex_);
    queue_.clear();
    return true;
}

void CardPortEndpoint::Run(std::stop_token stop) {
    CardRequestReader reader;
    std::string line;
    uint8_t buffer[4096];
    while (!stop.stop_requested()) {
        size_t got = transport_->Read(buffer, sizeof buffer, 20);
        if (got == 0) continue;
        if (kind_ == Kind::Diag) {
            reader.Feed(buffer, got);
            CardInput input;
            while (reader.Next(input)) {
                // Every complete input counts as a request, bad frames and text included.
                // Returning ends the reader thread for good once the card is pulled.
                if (PulledAt(faults_.requestsSeen.fetch_add(1) + 1)) return;
                CardOutput out;
                uint32_t latency = 0;
                {
                    // The program that handles the request sets its answer's latency.
                    std::lock_guard<std::recursive_mutex> lock(card_.mutex);
                    latency = card_.ReplyLatencyMs();
                    card_.HandleDiagInput(input, out);
                }
                Answer(out.Bytes(), latency);
            }
        } else {
            for (size_t i = 0; i < got; ++i) {
                char c = static_cast<char>(buffer[i]);
                // LF is dropped wherever it appears and CR ends a line. A line keeps at most 1024
                // characters; extra ones are discarded until the CR.
                if (c == '\n') continue;
                if (c != '\r') {
                    if (line.size() < 1024) line.push_back(c);
                    continue;
                }
                if (PulledAt(faults_.requestsSeen.fetch_add(1) + 1)) return;
                std::string answer;
                uint32_t latency = 0;
                {
                    std::lock_guard<std::recursive_mutex> lock(card_.mutex);
                    latency = card_.ReplyLatencyMs();
                    card_.HandleAtLine(line, answer);
                }
                line.clear();
                // An empty answer string is dropped by Answer, so a line the card leaves
                // unanswered produces no write.
                Answer(std::vector<uint8_t>(answer.begin(), answer.end()), latency);
            }
        }
    }
}
