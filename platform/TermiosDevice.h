#pragma once
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

// A tty opened raw 8-N-1 (no flow control, no echo, no line editing), exclusive.
class TermiosDevice : public SerialDevice {
public:
    // Opens path and applies the line settings; on failure returns null and sets
    // error to a text naming the device and the reason (permission problems included).
    static std::unique_ptr<TermiosDevice> Open(const std::string& path, int baud, int dataBits, int stopBits,
                                               std::string& error);
    ~TermiosDevice() override;

    int BytesWaiting() override;
    int Read(uint8_t* buffer, int max) override;
    int Write(const uint8_t* data, int length, uint32_t timeoutMs) override;
    void PurgeInput() override;
    void PurgeOutput() override;

private:
    explicit TermiosDevice(int fd) : fd_(fd) {}
    int fd_;
    // True after a write gave up with bytes still queued; only then is there
    // anything for an output purge to discard.
    bool writeTimedOut_ = false;
};
