/*
 * Wraps one non-blocking IPv4 TCP socket descriptor. Connect, SendAll and Receive take deadlines
 * in the station clock's milliseconds (Clock::NowMs64). WaitFor turns the time left into real
 * milliseconds through Clock::ToRealMs and polls in slices, checking the clock again after each
 * slice. timedOut_ tells a caller whether a failed wait ended at the deadline rather than on an
 * error. Listen and Accept give the server side, and accepted sockets are non-blocking too.
 */
#include "platform/TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Clock.h"
#include "platform/ErrnoText.h"

namespace {

// Poll in slices so a changed clock scale or a long deadline never blocks long at once.
constexpr int kMaxSliceRealMs = 200;

}  // namespace

// The old descriptor is closed first and the source is left at -1, so only one object ever closes
// a descriptor.
TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Returns true as soon as poll reports any event, false at the deadline (with timedOut_ set) or on
// a poll error other than EINTR. It does not clear timedOut_; Connect and Receive clear it.
bool TcpSocket::WaitFor(short events, uint64_t deadlineMs) {
    for (;;) {
        uint64_t now = Clock::NowMs64();
        if (now >= deadlineMs) {
            timedOut_ = true;
            return false;
        }
        double realMs = Clock::ToRealMs(static_cast<double>(deadlineMs - now));
        // Adding 1 rounds up, so e.g. 0.4 real ms still waits 1 ms instead of polling with 0 and
        // spinning; 500 real ms left is waited out in 200 ms slices.
        int slice = realMs >= kMaxSliceRealMs ? kMaxSliceRealMs : static_cast<int>(realMs) + 1;
        pollfd pfd{fd_, events, 0};
        int ready = ::poll(&pfd, 1, slice);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool TcpSocket::Connect(const std::string& host, uint16_t port, uint32_t timeoutMs, std::string& error) {
    Close();
    timedOut_ = false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    // The hints allow only IPv4, so ai_addr holds a sockaddr_in; the first answer is used.
    int rc = ::getaddrinfo(host.c_str(), nullptr, &hints, &answer);
    if (rc != 0 || answer == nullptr) {
        error = "cannot resolve " + host + ": " + ::gai_strerror(rc);
        return false;
    }
    sockaddr_in address{};
    std::memcpy(&address, answer->ai_addr, sizeof address);
    ::freeaddrinfo(answer);
    address.sin_port = htons(port);

    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0) {
        error = std::string("cannot create a socket: ") + ErrnoText(errno);
        return false;
    }
    // The deadline is fixed before connect, so the whole wait for the connection counts against
    // timeoutMs.
    uint64_t deadline = Clock::NowMs64() + timeoutMs;
    // A non-blocking connect normally fails with EINPROGRESS. The socket becomes writable when the
    // attempt ends, and SO_ERROR then tells success from failure.
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (errno != EINPROGRESS) {
            error = "cannot connect to " + host + ": " + ErrnoText(errno);
            Close();
            return false;
        }
        if (!WaitFor(POLLOUT, deadline)) {
            error = "no connection to " + host + (timedOut_ ? " in time" : "");
            Close();
            return false;
        }
        int soError = 0;
        socklen_t len = sizeof soError;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            error = "cannot connect to " + host + ": " + ErrnoText(soError != 0 ? soError : errno);
            Close();
            return false;
        }
    }
    return true;
}

// Partial sends are added up until length is reached. MSG_NOSIGNAL makes a closed peer give EPIPE
// instead of raising SIGPIPE. A return of 0 or a hard error gives false, and the caller does not
// learn how much was sent.
bool TcpSocket::SendAll(const void* data, size_t length, uint64_t deadlineMs) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::send(fd_, bytes + done, length - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitFor(POLLOUT, deadlineMs)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// Returns the byte count, 0 when the peer has closed in order, and -1 on an error or at the
// deadline; timedOut_ tells these last two apart.
long TcpSocket::Receive(void* buffer, size_t max, uint64_t deadlineMs) {
    timedOut_ = false;
    for (;;) {
        ssize_t n = ::recv(fd_, buffer, max, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!WaitFor(POLLIN, deadlineMs)) return -1;
    }
}

// An empty address binds every interface. Port 0 lets the kernel choose a port, which LocalPort
// then reports. SO_REUSEADDR allows binding again to a port that still has connections in
// TIME_WAIT.
bool TcpSocket::Listen(const std::string& address, uint16_t port, std::string& error) {
    Close();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (address.empty()) {
        local.sin_addr.s_addr = htonl(INADDR_ANY);
    } else if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "\"" + address + "\" is not an IPv4 address";
        return false;
    }
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    int yes = 1;
    if (fd_ < 0 || ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(fd_, 16) != 0) {
        // errno comes from whichever call in the chain above failed.
        error = "cannot listen on " + (address.empty() ? std::string("*") : address) + ":" + std::to_string(port) +
                ": " + ErrnoText(errno);
        Close();
        return false;
    }
    return true;
}

// The timeout here is in real milliseconds, not clock milliseconds. On a timeout or a poll error
// the result is a default-constructed socket.
TcpSocket TcpSocket::Accept(int realTimeoutMs) {
    pollfd pfd{fd_, POLLIN, 0};
    if (::poll(&pfd, 1, realTimeoutMs) <= 0) return TcpSocket();
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return TcpSocket(fd);
}

// Returns 0 when the socket is not open or getsockname fails.
uint16_t TcpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
    return ntohs(local.sin_port);
}
