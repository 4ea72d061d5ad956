#pragma once
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

// A tty opened raw 8-N-1 (no flow control, no echo, no line editing), exclusive: it
// holds TIOCEXCL and an exclusive flock for as long as it is open, so a second opener
// (root included, whom TIOCEXCL lets through) is refused before it changes anything.
class TermiosDevice : public SerialDevice {
public:
    // Opens path and applies the line settings; on failure returns null and sets
    // error to a text naming the device and the reason (permission problems included).
    // A port held by another opener gives "<name> is in use by another program", name
    // being what the operator calls the port (the path when empty).
    static std::unique_ptr<TermiosDevice> Open(const std::string& path, int baud, int dataBits, int stopBits,
                                               std::string& error, const std::string& name = "");
    ~TermiosDevice() override;

    int BytesWaiting() override;
    int Read(uint8_t* buffer, int max) override;
    InputWait WaitReadable(int realTimeoutMs) override;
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
