/*
 * Serves one card port through a pseudo-terminal. Create opens the master in raw, non-blocking
 * mode, keeps the slave open and publishes a COM<N> symlink to the slave in the port directory.
 * Read and Write move bytes on the master and, when a byte rate is set, pace each direction
 * separately through readDone_ and writeDone_. Pull and the destructor remove the link and close
 * both descriptors.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/ErrnoText.h"
#include "sim/CardTransport.h"

namespace {

// When bytes that start after `done` (or now, if later) have crossed a link of this rate.
std::chrono::steady_clock::time_point WireDone(std::chrono::steady_clock::time_point done, size_t bytes,
                                               uint64_t bytesPerSecond) {
    // Transfers queue behind each other: a transfer starts when the previous one in the same
    // direction ended, or now if that has passed. For example, 100 bytes at 1000 bytes per second
    // end 100 ms after that start.
    const auto start = std::max(std::chrono::steady_clock::now(), done);
    return start + std::chrono::nanoseconds(bytes * 1000000000ull / bytesPerSecond);
}

}  // namespace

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
    // Holding the slave open keeps the master from seeing a hang-up while no station has the port
    // open. A failed open leaves -1, which the destructor skips.
    t->slaveKeeper_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios tio{};
    if (tcgetattr(t->master_, &tio) == 0) {
        // Raw mode keeps the line discipline from echoing or rewriting the card's bytes.
        cfmakeraw(&tio);
        tcsetattr(t->master_, TCSANOW, &tio);
    }
    ::mkdir(portDir.c_str(), 0755);
    t->linkPath_ = portDir + "/COM" + std::to_string(portNumber);
    // The link is made under a temporary name and renamed over COM<N>, so an old link is replaced
    // in one step. The pid keeps two processes from sharing the temporary name.
    std::string temp = t->linkPath_ + ".new." + std::to_string(getpid());
    ::unlink(temp.c_str());
    if (::symlink(name, temp.c_str()) != 0 || ::rename(temp.c_str(), t->linkPath_.c_str()) != 0) {
        error = "cannot publish " + t->linkPath_ + ": " + ErrnoText(errno);
        ::unlink(temp.c_str());
        // Clearing the path keeps the destructor from unlinking a link this object never
        // published.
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
    // The -1 values make the destructor and later polls skip these descriptors.
    slaveKeeper_ = -1;
    master_ = -1;
}

size_t PtyCardTransport::Read(uint8_t* buffer, size_t max, int realTimeoutMs) {
    const uint64_t rate = bytesPerSecond_.load();
    // On a limited link one read takes at most 20 ms worth of bytes, so it never holds
    // the card long.
    if (rate > 0) max = static_cast<size_t>(std::clamp<uint64_t>(rate / 50, 1, max));
    pollfd pfd{master_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, realTimeoutMs);
    if (ready <= 0) return 0;
    if (!(pfd.revents & POLLIN)) {
        // Hang-up without data: wait out the time-out instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(realTimeoutMs));
        return 0;
    }
    ssize_t got = ::read(master_, buffer, max);
    if (got <= 0) return 0;
    if (rate > 0) {
        readDone_ = WireDone(readDone_, static_cast<size_t>(got), rate);
        // Returns only when the bytes would have arrived over the link.
        std::this_thread::sleep_until(readDone_);
    }
    return static_cast<size_t>(got);
}

void PtyCardTransport::Write(const uint8_t* data, size_t length) {
    if (const uint64_t rate = bytesPerSecond_.load(); rate > 0 && length > 0) {
        // Whole, once its last byte has crossed the link, as the in-process line delivers.
        writeDone_ = WireDone(writeDone_, length, rate);
        std::this_thread::sleep_until(writeDone_);
    }
    size_t done = 0;
    int idle = 0;
    // Gives up after 200 rounds in a row without progress, each waiting up to 10 ms for room, and
    // drops the rest.
    while (done < length && idle < 200) {
        ssize_t n = ::write(master_, data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            idle = 0;
            continue;
        }
        // Any other error drops the remaining bytes without a report.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return;
        pollfd pfd{master_, POLLOUT, 0};
        ::poll(&pfd, 1, 10);
        ++idle;
    }
}
