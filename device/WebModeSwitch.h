#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device/HttpPostForm.h"

// Asking a card that came up as a network device (with a built-in web server instead
// of its serial ports) for its mode, and switching a card in working mode to its
// factory mode, in which its DIAG port shows up.

// One line's web fields (job-time fields of the line).
struct WebModeLine {
    // Empty at start; "Work mode", "Debug mode", "TXR Download mode" or "Unknown" after a query.
    std::string webModeText;
    // Set after the card acknowledged "FACTORY:ok".
    bool factorySwitched = false;
    // The address this line's last query used; the factory switch of the line goes to
    // it (entry 0 before the first query). Kept per line, so a line never switches the
    // card another line queried.
    std::optional<std::string> currentWebAddress;
};

struct WebModeOptions {
    // Flushes the ARP cache entry of the card's address before each post.
    std::function<void(const std::string& address)> flushArp;
    HttpTimeouts timeouts;
};

// Removes the neighbour (ARP) cache entry of the address's host, so a card that came
// back with a new hardware address is reached at once. Runs the system's "ip neigh
// flush to <IPv4 address>" without a shell, only for that one address; loopback
// addresses and hosts that do not resolve are skipped; failures are ignored (the
// flush needs administrator rights).
void FlushArpCache(const std::string& address);

// Queries entry (0 to 3) of webAddresses: the line's address becomes that entry; an
// empty entry returns false at once (no flush, no traffic). Otherwise flushes the ARP
// entry, posts the mode query, sets webModeText from the answer and returns true when
// the card answered.
bool QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line,
                  const WebModeOptions& options = {});

// Posts the factory switch to the line's address. "FACTORY:ok" in the answer sets
// factorySwitched and "TXR Download mode"; "WORK:ok" or "DEBUG:ok" clear
// factorySwitched; anything else, or a failed post, changes nothing. Returns true.
bool SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line,
                            const WebModeOptions& options = {});
