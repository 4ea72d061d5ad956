#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/SerialDevice.h"

// Byte channel on one of a card's COM ports: opened raw 8-N-1, no framing and no
// notion of an answer. Callers wait with WaitReadable() and Read() what has arrived.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort() { Close(); }
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens COM<port>. Already open: true at once, the port and settings unchanged.
    bool Open(int port, int baud, int dataBits, int stopBits);
    bool Close();
    bool IsOpen() const { return device_ != nullptr; }
    int PortNumber() const { return port_; }
    // Why the last Open failed (device, reason); empty after a success.
    const std::string& LastOpenError() const { return openError_; }

    int BytesWaiting();
    // Reads at most max of the bytes already waiting; never blocks.
    int Read(uint8_t* buffer, int max);
    // Waits up to realTimeoutMs real milliseconds until received bytes are waiting. A
    // closed port or a gone device answers Gone at once: the caller pauses before it
    // waits again.
    SerialDevice::InputWait WaitReadable(int realTimeoutMs);
    // Discards everything in both queues (unread input included), then writes.
    int Write(const uint8_t* data, int length);
    // As Write, but bytes already received stay readable.
    int WriteKeepInput(const uint8_t* data, int length);

    static constexpr uint32_t kWriteTimeoutMs = 10000;

private:
    int WriteData(const uint8_t* data, int length);

    std::unique_ptr<SerialDevice> device_;
    int port_ = 0;
    std::string openError_;
};
