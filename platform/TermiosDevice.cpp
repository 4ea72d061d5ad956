#include "platform/TermiosDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "platform/Clock.h"
#include "platform/ErrnoText.h"
#include "platform/PortPermission.h"
#include "platform/PortTexts.h"
#include "platform/Timeout.h"

namespace {

speed_t SpeedFor(int baud) {
    switch (baud) {
        case 9600: return B9600;
        case 19200: return B19200;
        case 38400: return B38400;
        case 57600: return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        case 460800: return B460800;
        case 921600: return B921600;
        default: return 0;
    }
}

tcflag_t SizeFor(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

}  // namespace

std::unique_ptr<TermiosDevice> TermiosDevice::Open(const std::string& path, int baud, int dataBits, int stopBits,
                                                   std::string& error, const std::string& name) {
    speed_t speed = SpeedFor(baud);
    if (speed == 0) {
        error = "unsupported baud rate " + std::to_string(baud);
        return nullptr;
    }
    const std::string& shownName = name.empty() ? path : name;
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == EACCES || err == EPERM) {
            error = PortPermissionMessage(path);
        } else if (err == EBUSY) {
            // TIOCEXCL of another opener refused us.
            error = port_text::PortInUse(shownName);
        } else {
            error = "cannot open " + path + ": " + ErrnoText(err);
        }
        return nullptr;
    }
    // The lock comes before anything else touches the port: an opener that does not
    // get it leaves the holder's settings and queued bytes exactly as they were.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        error = err == EWOULDBLOCK ? port_text::PortInUse(shownName) : "cannot lock " + path + ": " + ErrnoText(err);
        ::close(fd);
        return nullptr;
    }
    if (!isatty(fd)) {
        error = path + " is not a serial device";
        ::close(fd);
        return nullptr;
    }
    // No sharing: a second opener without CAP_SYS_ADMIN gets EBUSY from open.
    if (ioctl(fd, TIOCEXCL) != 0) {
        error = "cannot lock " + path + ": " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) {
        error = "cannot read the settings of " + path + ": " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= SizeFor(dataBits) | CLOCAL | CREAD;
    if (stopBits == 2) tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetispeed(&tio, speed);
    cfsetospeed(&tio, speed);
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
        error = "cannot configure " + path + ": " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<TermiosDevice>(new TermiosDevice(fd));
}

TermiosDevice::~TermiosDevice() {
    if (fd_ >= 0) {
        ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
}

int TermiosDevice::BytesWaiting() {
    int count = 0;
    if (ioctl(fd_, FIONREAD, &count) != 0 || count < 0) return 0;
    return count;
}

int TermiosDevice::Read(uint8_t* buffer, int max) {
    if (max <= 0) return 0;
    ssize_t got = ::read(fd_, buffer, static_cast<size_t>(max));
    return got > 0 ? static_cast<int>(got) : 0;
}

SerialDevice::InputWait TermiosDevice::WaitReadable(int realTimeoutMs) {
    pollfd pfd{fd_, POLLIN, 0};
    const int ready = ::poll(&pfd, 1, realTimeoutMs > 0 ? realTimeoutMs : 0);
    if (ready < 0) return errno == EINTR ? InputWait::TimedOut : InputWait::Gone;
    if (ready == 0) return InputWait::TimedOut;
    // A pty whose master has closed is hung up: poll reports it readable and in error
    // at once, yet nothing can be read. Only bytes actually waiting count.
    if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) return BytesWaiting() > 0 ? InputWait::Readable : InputWait::Gone;
    return InputWait::Readable;
}

int TermiosDevice::Write(const uint8_t* data, int length, uint32_t timeoutMs) {
    int written = 0;
    const Timeout timeout(timeoutMs);
    while (written < length) {
        ssize_t n = ::write(fd_, data + written, static_cast<size_t>(length - written));
        if (n > 0) {
            written += static_cast<int>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        if (timeout.Reached()) {
            writeTimedOut_ = true;
            break;
        }
        pollfd pfd{fd_, POLLOUT, 0};
        int waitMs = static_cast<int>(timeout.RemainingRealMs()) + 1;
        if (waitMs > 50) waitMs = 50;
        ::poll(&pfd, 1, waitMs);
        if (pfd.revents & (POLLERR | POLLHUP | POLLNVAL)) break;
    }
    return written;
}

void TermiosDevice::PurgeInput() { tcflush(fd_, TCIFLUSH); }

void TermiosDevice::PurgeOutput() {
    // A write that returned has only queued its bytes; flushing them would cut the
    // tail off the frame just sent. Only a write that gave up leaves bytes to drop.
    if (writeTimedOut_) {
        tcflush(fd_, TCOFLUSH);
        writeTimedOut_ = false;
    }
}
