#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/InProcessLine.h"

// The card's end of one port: an in-process line or the master side of a pty.
class CardTransport {
public:
    virtual ~CardTransport() = default;
    // Waits up to realTimeoutMs real milliseconds for bytes; returns the count (0 on none).
    virtual size_t Read(uint8_t* buffer, size_t max, int realTimeoutMs) = 0;
    virtual void Write(const uint8_t* data, size_t length) = 0;
    // The card is pulled: the station's end reads nothing more and writes fail.
    virtual void Pull() = 0;
    // Bytes per real second in each direction, like a real card's USB link; 0: unlimited.
    virtual void SetBandwidth(uint64_t bytesPerSecond) = 0;
};

class InProcessCardTransport : public CardTransport {
public:
    explicit InProcessCardTransport(std::shared_ptr<InProcessLine> line) : line_(std::move(line)) {}
    size_t Read(uint8_t* buffer, size_t max, int realTimeoutMs) override {
        return line_->CardRead(buffer, max, realTimeoutMs);
    }
    void Write(const uint8_t* data, size_t length) override { line_->CardWrite(data, length); }
    void Pull() override { line_->Unplug(); }
    void SetBandwidth(uint64_t bytesPerSecond) override { line_->SetBandwidth(bytesPerSecond); }
    const std::shared_ptr<InProcessLine>& Line() const { return line_; }

private:
    std::shared_ptr<InProcessLine> line_;
};

// A pty whose slave is published as "<port dir>/COM<N>". Destroying it removes the
// link and closes the master, which is what the station sees when a card is pulled.
class PtyCardTransport : public CardTransport {
public:
    static std::unique_ptr<PtyCardTransport> Create(const std::string& portDir, int portNumber, std::string& error);
    ~PtyCardTransport() override;
    size_t Read(uint8_t* buffer, size_t max, int realTimeoutMs) override;
    void Write(const uint8_t* data, size_t length) override;
    void Pull() override;
    // Paced as the in-process line is: written bytes leave once their time on the wire
    // has passed, and the card reads the station's bytes no faster than the rate.
    void SetBandwidth(uint64_t bytesPerSecond) override { bytesPerSecond_ = bytesPerSecond; }
    const std::string& LinkPath() const { return linkPath_; }
    const std::string& SlavePath() const { return slavePath_; }

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    PtyCardTransport() = default;
    int master_ = -1;
    std::atomic<uint64_t> bytesPerSecond_{0};
    // When the bytes read and written so far have crossed the limited link.
    TimePoint readDone_{};
    TimePoint writeDone_{};
    // Held open so the master never sees a hang-up while the station has the port closed.
    int slaveKeeper_ = -1;
    std::string linkPath_;
    std::string slavePath_;
};
