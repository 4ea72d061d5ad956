#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/ErrnoText.h"
#include "sim/CardTransport.h"

std::unique_ptr<PtyCardTransport> PtyCardTransport::Create(const std::string& portDir, int portNumber,
                                                           std::string& error) {
    std::unique_ptr<PtyCardTransport> t(new PtyCardTransport());
    t->master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (t->master_ < 0 || grantpt(t->master_) != 0 || unlockpt(t->master_) != 0) {
        error = std::string("cannot create a pty: ") + ErrnoText(errno);
        return nullptr;
    }
    char name[128];
    if (ptsname_r(t->master_, name, sizeof name) != 0) {
        error = std::string("cannot name the pty: ") + ErrnoText(errno);
        return nullptr;
    }
    t->slavePath_ = name;
    t->slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (tcgetattr(t->master_, &tio) == 0) {
        cfmakeraw(&tio);
        tcsetattr(t->master_, TCSANOW, &tio);
    }
    ::mkdir(portDir.c_str(), 0755);
    t->linkPath_ = portDir + "/COM" + std::to_string(portNumber);
    std::string temp = t->linkPath_ + ".new." + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) != 0 || ::rename(temp.c_str(), t->linkPath_.c_str()) != 0) {
        error = "cannot publish " + t->linkPath_ + ": " + ErrnoText(errno);
        ::unlink(temp.c_str());
        t->linkPath_.clear();
        return nullptr;
    }
    return t;
}

PtyCardTransport::~PtyCardTransport() {
    if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    if (master_ >= 0) ::close(master_);
}

void PtyCardTransport::Pull() {
    if (!linkPath_.empty()) ::unlink(linkPath_.c_str());
    linkPath_.clear();
    // Closing the master hangs up the station's end; poll ignores the -1 afterwards.
    if (slaveKeeper_ >= 0) ::close(slaveKeeper_);
    if (master_ >= 0) ::close(master_);
    slaveKeeper_ = -1;
    master_ = -1;
}

size_t PtyCardTransport::Read(uint8_t* buffer, size_t max, int realTimeoutMs) {
    pollfd pfd{master_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, realTimeoutMs);
    if (ready <= 0) return 0;
    if (!(pfd.revents & POLLIN)) {
        // Hang-up without data: wait out the time-out instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(realTimeoutMs));
        return 0;
    }
    ssize_t got = ::read(master_, buffer, max);
    return got > 0 ? static_cast<size_t>(got) : 0;
}

void PtyCardTransport::Write(const uint8_t* data, size_t length) {
    size_t done = 0;
    int idle = 0;
    while (done < length && idle < 200) {
        ssize_t n = ::write(master_, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            idle = 0;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd pfd{master_, POLLOUT, 0};
        ::poll(&pfd, 1, 10);
        ++idle;
    }
}
