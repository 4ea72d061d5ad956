#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A TCP stream socket whose waits are bounded through the Clock, so a peer that
// accepts and then stays silent cannot hold the caller for ever.
class TcpSocket {
public:
    TcpSocket() = default;
    explicit TcpSocket(int fd) : fd_(fd) {}
    ~TcpSocket() { Close(); }
    TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Resolves host as an IPv4 name or address (the first address of the answer) and
    // connects, waiting at most timeoutMs clock milliseconds for the connection.
    bool Connect(const std::string& host, uint16_t port, uint32_t timeoutMs, std::string& error);

    // Sends every byte, waiting at most until the deadline for room.
    bool SendAll(const void* data, size_t length, uint64_t deadlineMs);
    // Receives up to max bytes, waiting at most until the deadline (a Clock::NowMs64()
    // value). Returns the count, 0 when the peer closed, -1 on error or time-out
    // (TimedOut() tells which).
    long Receive(void* buffer, size_t max, uint64_t deadlineMs);
    bool TimedOut() const { return timedOut_; }

    // Listening socket on address (an IPv4 address, "" for all) and port (0: any free
    // one); Port() tells the one bound.
    bool Listen(const std::string& address, uint16_t port, std::string& error);
    // Waits at most realTimeoutMs real milliseconds for a connection.
    TcpSocket Accept(int realTimeoutMs);
    uint16_t LocalPort() const;

    bool IsOpen() const { return fd_ >= 0; }
    int Fd() const { return fd_; }
    void Close();

private:
    // Waits for the events until the deadline; false on time-out.
    bool WaitFor(short events, uint64_t deadlineMs);

    int fd_ = -1;
    bool timedOut_ = false;
};
