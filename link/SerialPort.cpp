/*
 * Wraps one opened serial device. Open stores the device with its port number and purges both
 * queues, and Close purges them again before dropping it. While no device is held, every call
 * answers 0 or Gone without error. Writes all end in WriteData with a fixed timeout: Write first
 * discards unread input, so a reply read afterwards came after the write, while WriteKeepInput
 * keeps it.
 */
#include "link/SerialPort.h"

#include "platform/DeviceNamespace.h"

bool SerialPort::Open(int port, int baud, int dataBits, int stopBits) {
    if (device_) return true;
    std::string error;
    device_ = DeviceNamespace::Open(port, baud, dataBits, stopBits, error);
    if (!device_) {
        openError_ = error;
        return false;
    }
    openError_.clear();
    port_ = port;
    device_->PurgeOutput();
    device_->PurgeInput();
    return true;
}

bool SerialPort::Close() {
    if (!device_) return true;
    device_->PurgeOutput();
    device_->PurgeInput();
    device_.reset();
    // Port 0 is what PortNumber reports while nothing is open.
    port_ = 0;
    return true;
}

int SerialPort::BytesWaiting() { return device_ ? device_->BytesWaiting() : 0; }

int SerialPort::Read(uint8_t* buffer, int max) {
    if (!device_ || buffer == nullptr || max <= 0) return 0;
    int waiting = device_->BytesWaiting();
    if (waiting <= 0) return 0;
    // Reads take only bytes already waiting into the caller's buffer and return at
    // once, so no read can complete later into a buffer the caller has given up.
    return device_->Read(buffer, waiting < max ? waiting : max);
}

SerialDevice::InputWait SerialPort::WaitReadable(int realTimeoutMs) {
    if (!device_) return SerialDevice::InputWait::Gone;
    return device_->WaitReadable(realTimeoutMs);
}

int SerialPort::Write(const uint8_t* data, int length) {
    if (!device_) return 0;
    device_->PurgeOutput();
    device_->PurgeInput();
    return WriteData(data, length);
}

int SerialPort::WriteKeepInput(const uint8_t* data, int length) {
    if (!device_) return 0;
    device_->PurgeOutput();
    return WriteData(data, length);
}

int SerialPort::WriteData(const uint8_t* data, int length) {
    // Null data or a non-positive length sends nothing and returns 0, but the purges done by Write
    // or WriteKeepInput have already happened by then.
    if (data == nullptr || length <= 0) return 0;
    return device_->Write(data, length, kWriteTimeoutMs);
}
