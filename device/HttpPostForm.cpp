/*
 * Splits a URL into scheme, host, port and path, then posts a form over one TCP connection as
 * HTTP/1.0, recording the exact bytes sent. The answer's head is scanned byte by byte up to its
 * first empty line. Bytes after that line start the body, which is then read in chunks until the
 * peer closes or a size cap is reached. Both reads share one deadline, measured from the end of
 * sending.
 */
#include "device/HttpPostForm.h"

#include <cctype>

#include "device/DeviceTexts.h"
#include "platform/Clock.h"
#include "platform/TcpSocket.h"

namespace {

constexpr size_t kMaxScheme = 19;
constexpr size_t kMaxHost = 255;
constexpr size_t kMaxPath = 1023;
// A card's answer is a few lines; anything far larger is not one.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr size_t kMaxBodyBytes = 1024 * 1024;
constexpr size_t kBodyChunk = 511;

// ':' counts as a host character, so the port stays inside the scanned host and is split off
// afterwards.
bool HostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':'; }

}  // namespace

HttpUrlParts SplitHttpUrl(const std::string& url) {
    HttpUrlParts parts;
    std::string upper = url;
    // The upper-cased copy lets the scheme compare to "HTTP" in any letter case. Upper-casing
    // keeps the length, so the path can be cut from the original url at the same offset.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    size_t pos = 0;
    size_t colon = upper.find(':');
    if (colon != std::string::npos) {
        parts.scheme = upper.substr(0, std::min(colon, kMaxScheme));
        pos = colon + 1;
    } else {
        parts.scheme = "HTTP";
    }
    if (upper.compare(pos, 2, "//") == 0) pos += 2;
    size_t hostStart = pos;
    while (pos < upper.size() && HostChar(upper[pos])) ++pos;
    parts.host = upper.substr(hostStart, std::min(pos - hostStart, kMaxHost));
    parts.path = url.substr(pos, kMaxPath);
    if (parts.path.empty()) parts.path = "/";
    size_t portColon = parts.host.find(':');
    if (portColon != std::string::npos) {
        std::string portText = parts.host.substr(portColon + 1);
        parts.host.resize(portColon);
        long port = 0;
        for (size_t i = 0; i < portText.size() && std::isdigit(static_cast<unsigned char>(portText[i])); ++i) {
            port = port * 10 + (portText[i] - '0');
            // Digits stop at the first non-digit, and the loop stops once the value passes 65535.
            // A too-long port therefore stays above the limit and is rejected by HttpPostForm
            // without the long overflowing. A ':' with no digits gives port 0, which is also
            // rejected.
            if (port > 65535) break;
        }
        parts.port = static_cast<int>(port);
    }
    return parts;
}

bool HttpPostForm(const std::string& url, const std::string& body, std::string& request, std::string& head,
                  std::string& responseBody, const HttpTimeouts& timeouts) {
    request.clear();
    head.clear();
    responseBody.clear();
    HttpUrlParts parts = SplitHttpUrl(url);
    if (parts.scheme != "HTTP" || parts.host.empty() || parts.port <= 0 || parts.port > 65535) return false;

    TcpSocket socket;
    std::string error;
    if (!socket.Connect(parts.host, static_cast<uint16_t>(parts.port), timeouts.connectMs, error)) return false;

    // Each piece as its own send, as the card's tools have always sent them.
    auto send = [&](const std::string& piece, uint64_t deadline) {
        request += piece;
        return piece.empty() || socket.SendAll(piece.data(), piece.size(), deadline);
    };
    uint64_t sendDeadline = Clock::NowMs64() + timeouts.responseMs;
    bool sent =
        send("POST " + parts.path + " HTTP/1.0\r\n", sendDeadline) && send(device_text::kAcceptLine, sendDeadline) &&
        send(device_text::kAcceptLanguageLine, sendDeadline) && send(device_text::kAcceptEncodingLine, sendDeadline) &&
        send(device_text::kUserAgentLine, sendDeadline) &&
        (body.empty() || send("Content-Length: " + std::to_string(body.size()) + "\r\n", sendDeadline)) &&
        send("Host: " + parts.host + "\r\n", sendDeadline) && send(device_text::kContentTypeLine, sendDeadline) &&
        send("\r\n", sendDeadline) && send(body, sendDeadline);
    if (!sent) return false;

    // The head ends at its first empty line; what arrived with it past that line is the
    // start of the body. Read in chunks: a byte per call cost a call per byte.
    const uint64_t deadline = Clock::NowMs64() + timeouts.responseMs;
    bool lineHasContent = false;
    bool headDone = false;
    bool closed = false;
    while (!headDone) {
        char chunk[kBodyChunk];
        long n = socket.Receive(chunk, sizeof chunk, deadline);
        // A timeout fails the post; zero or any other failure is taken as the peer closing.
        if (n < 0 && socket.TimedOut()) return false;
        if (n <= 0) {
            closed = true;
            break;
        }
        for (long i = 0; i < n; ++i) {
            const char c = chunk[i];
            if (headDone) {
                responseBody.push_back(c);
                continue;
            }
            head.push_back(c);
            if (head.size() > kMaxHeadBytes) return false;
            if (c == '\n') {
                // A '\n' ending a line that held only '\r' or nothing ends the head. For example,
                // "HTTP/1.0 200 OK\r\n\r\n" ends at its second '\n'.
                headDone = !lineHasContent;
                lineHasContent = false;
            } else if (c != '\r') {
                lineHasContent = true;
            }
        }
    }
    // The size is checked before each chunk is appended, so the body can pass kMaxBodyBytes by up
    // to one chunk less a byte.
    while (!closed && responseBody.size() < kMaxBodyBytes) {
        char chunk[kBodyChunk];
        long n = socket.Receive(chunk, sizeof chunk, deadline);
        if (n < 0 && socket.TimedOut()) return false;
        if (n <= 0) break;
        responseBody.append(chunk, static_cast<size_t>(n));
    }
    // A connection closed without a byte of answer is no answer.
    return !head.empty();
}
