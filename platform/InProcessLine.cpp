/*
 * Implements both ends of an in-process serial cable. Each direction is a deque of chunks stamped
 * with the time they become readable, and readers see only chunks whose time has come. The PC end
 * is a SerialDevice holding a shared pointer to the line, so the line outlives it, and only one
 * can be open at a time. All queue state sits behind one mutex, and each writer notifies the other
 * side's condition variable after releasing it. Unplug empties both queues and wakes both sides.
 */
#include "platform/InProcessLine.h"

#include <algorithm>

class InProcessPcEnd : public SerialDevice {
public:
    explicit InProcessPcEnd(std::shared_ptr<InProcessLine> line) : line_(std::move(line)) {}
    // Clearing the flag lets the next OpenPcEnd succeed.
    ~InProcessPcEnd() override {
        std::lock_guard<std::mutex> lock(line_->mutex_);
        line_->pcOpen_ = false;
    }
    int BytesWaiting() override {
        std::lock_guard<std::mutex> lock(line_->mutex_);
        if (!line_->plugged_) return 0;
        // Counts only bytes that have arrived; chunks still in flight are not yet waiting.
        return static_cast<int>(line_->Ready(line_->toPc_, std::chrono::steady_clock::now()));
    }
    int Read(uint8_t* buffer, int max) override {
        if (max <= 0) return 0;
        std::lock_guard<std::mutex> lock(line_->mutex_);
        if (!line_->plugged_) return 0;
        return static_cast<int>(
            line_->Take(line_->toPc_, buffer, static_cast<size_t>(max), std::chrono::steady_clock::now()));
    }
    InputWait WaitReadable(int realTimeoutMs) override { return line_->PcWaitReadable(realTimeoutMs); }
    // Reports the full length even when the bandwidth limit delays delivery; while unplugged it
    // returns 0 and the bytes are lost.
    int Write(const uint8_t* data, int length, uint32_t) override {
        if (length <= 0) return 0;
        {
            std::lock_guard<std::mutex> lock(line_->mutex_);
            if (!line_->plugged_) return 0;
            line_->Push(line_->toCard_, data, static_cast<size_t>(length));
        }
        // Notified after the lock is released, so the woken card reader can take the mutex at
        // once.
        line_->cardWake_.notify_all();
        return length;
    }
    void PurgeInput() override {
        std::lock_guard<std::mutex> lock(line_->mutex_);
        auto now = std::chrono::steady_clock::now();
        // Only bytes that have arrived can be purged; bytes still "on the wire" arrive later.
        auto& chunks = line_->toPc_.chunks;
        while (!chunks.empty() && chunks.front().readyAt <= now) chunks.pop_front();
    }
    void PurgeOutput() override {}

private:
    std::shared_ptr<InProcessLine> line_;
};

// Built with new because make_shared cannot reach the private constructor; only shared ownership
// lets OpenPcEnd call shared_from_this.
std::shared_ptr<InProcessLine> InProcessLine::Create() { return std::shared_ptr<InProcessLine>(new InProcessLine()); }

std::unique_ptr<SerialDevice> InProcessLine::OpenPcEnd() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!plugged_ || pcOpen_) return nullptr;
    pcOpen_ = true;
    // Bytes the card sent before this open are discarded, so a new PC end starts with empty input.
    toPc_.chunks.clear();
    return std::make_unique<InProcessPcEnd>(shared_from_this());
}

bool InProcessLine::PcEndOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return pcOpen_;
}

void InProcessLine::Push(Direction& dir, const uint8_t* data, size_t length) {
    Chunk chunk;
    chunk.bytes.assign(data, data + length);
    auto now = std::chrono::steady_clock::now();
    if (bytesPerSecond_ == 0) {
        chunk.readyAt = now;
    } else {
        // A chunk starts on the wire when the previous one is ready, or now if that is later.
        // Example: at 1000 bytes/s, two 100-byte writes made together become ready at now+100 ms
        // and now+200 ms.
        auto start = std::max(now, dir.lastReady);
        auto wire = std::chrono::nanoseconds(length * 1000000000ull / bytesPerSecond_);
        chunk.readyAt = start + wire;
    }
    dir.lastReady = chunk.readyAt;
    dir.chunks.push_back(std::move(chunk));
}

size_t InProcessLine::Ready(const Direction& dir, TimePoint now) const {
    size_t count = 0;
    for (const Chunk& c : dir.chunks) {
        // Stops at the first chunk not yet ready, so nothing after it is counted.
        if (c.readyAt > now) break;
        count += c.bytes.size() - c.pos;
    }
    return count;
}

size_t InProcessLine::Take(Direction& dir, uint8_t* buffer, size_t max, TimePoint now) {
    size_t taken = 0;
    while (taken < max && !dir.chunks.empty() && dir.chunks.front().readyAt <= now) {
        Chunk& c = dir.chunks.front();
        size_t n = std::min(max - taken, c.bytes.size() - c.pos);
        std::copy_n(c.bytes.begin() + static_cast<std::ptrdiff_t>(c.pos), n, buffer + taken);
        c.pos += n;
        taken += n;
        // A partly read chunk stays at the front with pos advanced, so a short buffer resumes
        // mid-chunk on the next read.
        if (c.pos == c.bytes.size()) dir.chunks.pop_front();
    }
    return taken;
}

SerialDevice::InputWait InProcessLine::PcWaitReadable(int realTimeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    for (;;) {
        // Checked on every pass, so an Unplug during the wait ends it as Gone.
        if (!plugged_) return SerialDevice::InputWait::Gone;
        const auto now = std::chrono::steady_clock::now();
        const auto& chunks = toPc_.chunks;
        if (!chunks.empty() && chunks.front().readyAt <= now) return SerialDevice::InputWait::Readable;
        if (now >= deadline) return SerialDevice::InputWait::TimedOut;
        // Bytes on a limited link become readable at their ready time, without a wake-up.
        auto wakeAt = deadline;
        if (!chunks.empty()) wakeAt = std::min(wakeAt, chunks.front().readyAt);
        // Early or spurious wake-ups simply rerun the checks above.
        pcWake_.wait_until(lock, wakeAt);
    }
}

size_t InProcessLine::CardRead(uint8_t* buffer, size_t max, int realTimeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    for (;;) {
        auto now = std::chrono::steady_clock::now();
        if (plugged_) {
            size_t got = Take(toCard_, buffer, max, now);
            // Returns as soon as any bytes are ready, possibly fewer than max; otherwise it waits
            // and returns 0 at the deadline, including while unplugged.
            if (got > 0) return got;
        }
        if (now >= deadline) return 0;
        auto wakeAt = deadline;
        if (!toCard_.chunks.empty()) wakeAt = std::min(wakeAt, toCard_.chunks.front().readyAt);
        cardWake_.wait_until(lock, wakeAt);
    }
}

void InProcessLine::CardWrite(const uint8_t* data, size_t length) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An empty write queues no zero-length chunk and wakes no one.
        if (!plugged_ || length == 0) return;
        Push(toPc_, data, length);
    }
    pcWake_.notify_all();
}

void InProcessLine::CardPurgeInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    toCard_.chunks.clear();
}

void InProcessLine::Unplug() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Both queues are emptied, so nothing written before the pull arrives after a later Plug.
        plugged_ = false;
        toCard_.chunks.clear();
        toPc_.chunks.clear();
    }
    cardWake_.notify_all();
    pcWake_.notify_all();
}

void InProcessLine::Plug() {
    std::lock_guard<std::mutex> lock(mutex_);
    plugged_ = true;
}

bool InProcessLine::Plugged() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return plugged_;
}

void InProcessLine::SetBandwidth(uint64_t bytesPerSecond) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Applies only to chunks pushed afterwards; chunks already queued keep their ready times.
    bytesPerSecond_ = bytesPerSecond;
}
