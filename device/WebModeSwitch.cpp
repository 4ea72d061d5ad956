/*
 * Talks to a card's built-in web server through HTTP form posts. QueryWebMode picks one of the
 * addresses, clears its ARP entry, posts the mode query and maps the answer to a mode text.
 * SwitchWebModeToFactory posts the factory switch to the address the last query chose. Both keep
 * their results in the caller's WebModeLine and write each request and answer to the debug output.
 */
#include "device/WebModeSwitch.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

#include "device/DeviceTexts.h"
#include "platform/DebugOutput.h"
#include "platform/ProcessSpawn.h"

namespace {

constexpr uint32_t kArpFlushTimeoutMs = 5000;

std::string FormUrl(const std::string& address) { return "http://" + address + device_text::kFormPath; }

// When the options carry a flushArp callback, it takes the place of the system flush.
void Flush(const WebModeOptions& options, const std::string& address) {
    if (options.flushArp)
        options.flushArp(address);
    else
        FlushArpCache(address);
}

bool Contains(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

}  // namespace

void FlushArpCache(const std::string& address) {
    // Going through the URL splitter leaves only the host, without any port or path from the
    // address.
    HttpUrlParts parts = SplitHttpUrl("http://" + address);
    if (parts.host.empty()) return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(parts.host.c_str(), nullptr, &hints, &answer) != 0 || answer == nullptr) return;
    sockaddr_in ip{};
    // With AF_INET requested, the first answer is an IPv4 sockaddr_in; only that first answer is
    // used.
    std::memcpy(&ip, answer->ai_addr, sizeof ip);
    ::freeaddrinfo(answer);
    // Loopback addresses (127.x.x.x) are skipped.
    if ((ntohl(ip.sin_addr.s_addr) >> 24) == 127) return;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &ip.sin_addr, text, sizeof text) == nullptr) return;
    std::string program = FindSystemProgram("ip");
    if (program.empty()) return;
    // The resolved address is passed in dotted form as a separate argument, and the run is cut off
    // after kArpFlushTimeoutMs.
    RunQuietly(program, {"neigh", "flush", "to", text}, kArpFlushTimeoutMs);
}

bool QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line,
                  const WebModeOptions& options) {
    // A negative or too large entry gives an empty address. currentWebAddress is still set, to
    // that empty string, and a later factory switch then uses it instead of entry 0.
    std::string address =
        entry >= 0 && static_cast<size_t>(entry) < webAddresses.size() ? webAddresses[static_cast<size_t>(entry)] : "";
    line.currentWebAddress = address;
    if (address.empty()) return false;
    Flush(options, address);
    WriteDebugOutput(std::string(device_text::kQuerySend) + device_text::kModeQueryBody);
    std::string request, head, body;
    bool posted = HttpPostForm(FormUrl(address), device_text::kModeQueryBody, request, head, body, options.timeouts);
    WriteDebugOutput(device_text::kQueryReceive + body);
    // The markers are tried in the order work, debug, download. An answer that carries none of
    // them is taken as download mode only for a card already switched to factory.
    if (!posted)
        line.webModeText = device_text::kUnknownMode;
    else if (Contains(body, device_text::kCurrentModeWork))
        line.webModeText = device_text::kWorkMode;
    else if (Contains(body, device_text::kCurrentModeDebug))
        line.webModeText = device_text::kDebugMode;
    else if (Contains(body, device_text::kCurrentModeDownload))
        line.webModeText = device_text::kDownloadMode;
    else
        line.webModeText = line.factorySwitched ? device_text::kDownloadMode : device_text::kUnknownMode;
    return posted;
}

bool SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line,
                            const WebModeOptions& options) {
    // Before any query the first address is used, or an empty one when the list is empty.
    std::string address = line.currentWebAddress.value_or(webAddresses.empty() ? std::string() : webAddresses[0]);
    Flush(options, address);
    WriteDebugOutput(std::string(device_text::kFactorySend) + device_text::kFactoryBody);
    std::string request, head, body;
    bool posted = HttpPostForm(FormUrl(address), device_text::kFactoryBody, request, head, body, options.timeouts);
    WriteDebugOutput(device_text::kFactoryReceive + body);
    if (posted) {
        if (Contains(body, device_text::kFactoryOk)) {
            line.factorySwitched = true;
            line.webModeText = device_text::kDownloadMode;
        } else if (Contains(body, device_text::kWorkOk) || Contains(body, device_text::kDebugOk)) {
            line.factorySwitched = false;
        }
    }
    // The post's outcome shows only in line; the caller always gets true.
    return true;
}
