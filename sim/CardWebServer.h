#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/TcpSocket.h"

// The web interface of a card variant that comes up as a network device: an HTTP/1.0
// server on a loopback address answering the mode-switch form posts to
// "/goform/goform_process": switchCmd=CURRENT_MODE with "CURRENT_MODE:<mode>" (1
// working, 2 debug, 0 factory), FACTORY with "FACTORY:ok" (the card then goes to its
// factory mode and shows its serial ports), WORK and DEBUG likewise. Each answer ends
// with the connection closed, as HTTP/1.0 does.
class CardWebServer {
public:
    CardWebServer() = default;
    ~CardWebServer() { Stop(); }
    CardWebServer(const CardWebServer&) = delete;
    CardWebServer& operator=(const CardWebServer&) = delete;

    // address: "127.x.y.z" or "127.x.y.z:port" (port 0 or none: any free port);
    // loopback only, so a virtual card never answers on the network.
    bool Start(const std::string& address, std::string& error);
    void Stop();
    // "127.0.0.1:<port>", the address the station is given.
    std::string Address() const;

    // Knobs, set at any time.
    std::atomic<int> mode{1};
    // Accept connections and never answer (nor close) them.
    std::atomic<bool> neverAnswer{false};
    void SetStatusLine(const std::string& line);
    // Called (on the server's thread) after a FACTORY switch was answered.
    std::function<void()> onFactory;

    // Every request received, head and body as they came.
    std::vector<std::string> Requests() const;
    uint32_t ConnectionCount() const { return connections_.load(); }

private:
    void Run(std::stop_token stop);
    void Serve(TcpSocket& client);

    TcpSocket listener_;
    std::string host_;
    uint16_t port_ = 0;
    std::jthread thread_;
    mutable std::mutex mutex_;
    std::string statusLine_ = "HTTP/1.0 200 OK";
    std::vector<std::string> requests_;
    std::vector<TcpSocket> silentClients_;
    std::atomic<uint32_t> connections_{0};
};
