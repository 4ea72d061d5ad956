#pragma once
#include <cstdint>

// One open serial device as the port layer sees it: a raw byte channel with a count
// of waiting input, non-blocking reads of what is waiting, a wait for input, and queue
// purges. Implemented by the termios device (real ports and ptys) and by the
// in-process device of the virtual card.
class SerialDevice {
public:
    // How a wait for input ended.
    enum class InputWait {
        Readable,  // received bytes are waiting
        TimedOut,  // none came within the wait
        Gone,      // the device has gone (card pulled, pty hung up): nothing will come
    };

    virtual ~SerialDevice() = default;
    // Bytes waiting in the input queue; 0 when none or when the device is gone.
    virtual int BytesWaiting() = 0;
    // Reads up to max waiting bytes without blocking; returns the count (0 on none or error).
    virtual int Read(uint8_t* buffer, int max) = 0;
    // Waits up to realTimeoutMs real milliseconds (0: just looks) until bytes are waiting.
    // A gone device answers Gone at once, so a caller must not wait on it in a loop
    // without pausing.
    virtual InputWait WaitReadable(int realTimeoutMs) = 0;
    // Writes length bytes, waiting at most timeoutMs (clock ms) for room; returns the count written.
    virtual int Write(const uint8_t* data, int length, uint32_t timeoutMs) = 0;
    // Discards received bytes not yet read.
    virtual void PurgeInput() = 0;
    // Discards bytes queued for sending that have not left yet.
    virtual void PurgeOutput() = 0;
};
