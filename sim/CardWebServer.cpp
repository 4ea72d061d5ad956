/*
 * Serves one HTTP/1.0 form endpoint on a loopback listener from a single thread. Run accepts
 * connections and either parks them unanswered or serves them one at a time. Serve reads the head
 * and a bounded body against one deadline, logs the raw request, answers the mode-switch command
 * and closes the connection. mutex_ guards the status line, the request log and the parked
 * clients.
 */
#include "sim/CardWebServer.h"

#include <arpa/inet.h>
#include <strings.h>

#include <cstdlib>

#include "platform/Clock.h"

namespace {

constexpr size_t kMaxHeadBytes = 16 * 1024;
constexpr size_t kMaxBodyBytes = 4096;
// Real milliseconds a client gets to send its whole request.
constexpr uint32_t kRequestRealMs = 2000;

// The value of form field name in an urlencoded body.
std::string FormField(const std::string& body, const std::string& name) {
    size_t start = 0;
    // The first pair starting with name= wins: in a=1&switchCmd=WORK, switchCmd gives WORK. The
    // value is returned without URL decoding.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        std::string pair = body.substr(start, amp == std::string::npos ? std::string::npos : amp - start);
        if (pair.compare(0, name.size() + 1, name + "=") == 0) return pair.substr(name.size() + 1);
        if (amp == std::string::npos) break;
        start = amp + 1;
    }
    return {};
}

size_t ContentLength(const std::string& head) {
    size_t pos = 0;
    // Only lines after the first CRLF are checked, so the request line is never taken for a
    // header. A missing, zero or negative length counts as 0.
    while ((pos = head.find("\r\n", pos)) != std::string::npos) {
        pos += 2;
        if (strncasecmp(head.c_str() + pos, "Content-Length:", 15) == 0) {
            long length = std::strtol(head.c_str() + pos + 15, nullptr, 10);
            return length > 0 ? static_cast<size_t>(length) : 0;
        }
    }
    return 0;
}

}  // namespace

bool CardWebServer::Start(const std::string& address, std::string& error) {
    Stop();
    size_t colon = address.find(':');
    host_ = address.substr(0, colon);
    // With no colon the port is 80. An empty or non-numeric port parses as 0, which asks for any
    // free port.
    long port = colon == std::string::npos ? 80 : std::strtol(address.c_str() + colon + 1, nullptr, 10);
    in_addr ip{};
    if (::inet_pton(AF_INET, host_.c_str(), &ip) != 1 || (ntohl(ip.s_addr) >> 24) != 127) {
        error = "the card's web interface needs a loopback address (127.x.y.z), not \"" + host_ + "\"";
        return false;
    }
    if (port < 0 || port > 65535) {
        error = "\"" + address + "\" has no valid port";
        return false;
    }
    if (!listener_.Listen(host_, static_cast<uint16_t>(port), error)) return false;
    // Stores the listener's local port, so Address shows a real number even when 0 was requested.
    port_ = listener_.LocalPort();
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
    return true;
}

void CardWebServer::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    listener_.Close();
    // Parked clients are released only once the thread has ended, so Run can no longer add one.
    std::lock_guard<std::mutex> lock(mutex_);
    silentClients_.clear();
}

std::string CardWebServer::Address() const { return host_ + ":" + std::to_string(port_); }

void CardWebServer::SetStatusLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    statusLine_ = line;
}

std::vector<std::string> CardWebServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void CardWebServer::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        TcpSocket client = listener_.Accept(50);
        if (!client.IsOpen()) continue;
        connections_.fetch_add(1);
        // Parked sockets stay open until Stop, so the client sees an accepted connection that
        // never replies.
        if (neverAnswer.load()) {
            std::lock_guard<std::mutex> lock(mutex_);
            silentClients_.push_back(std::move(client));
            continue;
        }
        Serve(client);
    }
}

void CardWebServer::Serve(TcpSocket& client) {
    // The deadline is in clock ms: 2000 real ms divided by Clock::Scale(), plus one. A scale of 2
    // gives now + 1001.
    const uint64_t deadline = Clock::NowMs64() + static_cast<uint64_t>(kRequestRealMs / Clock::Scale()) + 1;
    std::string request;
    size_t headEnd = std::string::npos;
    char buffer[1024];
    // The head is read until a blank line or 16 KiB. A connection that closes, fails or times out
    // first gets no answer.
    while (headEnd == std::string::npos && request.size() < kMaxHeadBytes) {
        long n = client.Receive(buffer, sizeof buffer, deadline);
        if (n <= 0) return;
        request.append(buffer, static_cast<size_t>(n));
        headEnd = request.find("\r\n\r\n");
    }
    if (headEnd == std::string::npos) return;
    // The body is capped at 4096 bytes whatever Content-Length says. A body cut short is still
    // answered with what arrived.
    size_t want = headEnd + 4 + std::min(ContentLength(request.substr(0, headEnd + 2)), kMaxBodyBytes);
    while (request.size() < want) {
        long n = client.Receive(buffer, sizeof buffer, deadline);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::string status;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(request);
        status = statusLine_;
    }
    std::string body = request.substr(std::min(request.size(), headEnd + 4));
    bool factory = false;
    std::string answer;
    // Only a POST to that exact path matches (28 characters, including the space). Anything else
    // gets a 404, overriding the configured status line.
    if (request.compare(0, 28, "POST /goform/goform_process ") != 0) {
        status = "HTTP/1.0 404 Not Found";
        answer = "not found";
    } else {
        std::string command = FormField(body, "switchCmd");
        if (command == "CURRENT_MODE") {
            answer = "CURRENT_MODE:" + std::to_string(mode.load());
        } else if (command == "FACTORY") {
            answer = "FACTORY:ok";
            mode = 0;
            factory = true;
        } else if (command == "WORK") {
            answer = "WORK:ok";
            mode = 1;
        } else if (command == "DEBUG") {
            answer = "DEBUG:ok";
            mode = 2;
        } else {
            answer = "ERROR";
        }
    }
    std::string response = status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(answer.size()) +
                           "\r\n\r\n" + answer;
    client.SendAll(response.data(), response.size(), deadline);
    client.Close();
    // Runs after the connection is closed, so the callback never delays the answer.
    if (factory && onFactory) onFactory();
}
