#pragma once
#include <cstdint>

// One open serial device as the port layer sees it: a raw byte channel with a count
// of waiting input, non-blocking reads of what is waiting, and queue purges.
// Implemented by the termios device (real ports and ptys) and by the in-process
// device of the virtual card.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;
    // Bytes waiting in the input queue; 0 when none or when the device is gone.
    virtual int BytesWaiting() = 0;
    // Reads up to max waiting bytes without blocking; returns the count (0 on none or error).
    virtual int Read(uint8_t* buffer, int max) = 0;
    // Writes length bytes, waiting at most timeoutMs (clock ms) for room; returns the count written.
    virtual int Write(const uint8_t* data, int length, uint32_t timeoutMs) = 0;
    // Discards received bytes not yet read.
    virtual void PurgeInput() = 0;
    // Discards bytes queued for sending that have not left yet.
    virtual void PurgeOutput() = 0;
};
