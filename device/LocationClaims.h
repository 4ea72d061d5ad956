#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class Registry;

// Which card location each line of a station holds, so that two lines never drive one
// card. A line's port lookup goes through Choose, which keeps or changes the line's
// claim and names the one location the lookup may look at; the choice and the claim are
// made under one lock, so of two lines racing for the same free card one wins and the
// other takes the next.
//
// - A line bound to a location looks only there, and claims it when it is present and
//   no other line holds it (two lines bound to one card: the first to find it keeps it).
// - An unbound line keeps the card it holds. Without one it takes the first present card,
//   in location order, that is bound to no line and held by no other line.
// - A claim stays while the line's job runs, the card's re-enumeration included (after
//   a reset, after the switch to the downloader: same location, new ports), and for
//   kClaimKeptAfterJobMs after the job, when its end step may have reset the card. It
//   is given up when the card has been gone for kClaimKeptWhileGoneMs and none of these
//   holds, or when an idle unbound line's card has been bound to another line since. The
//   grace is there because a listing may miss a present card for a moment (while another
//   card's entries are removed); a line must not lose its card to such a moment.
class LocationClaims {
public:
    // How long a card gone when its job ended keeps its line (clock ms): a card reset by
    // the end step is off the bus for a few seconds before it shows up again.
    static constexpr uint32_t kClaimKeptAfterJobMs = 20000;
    // How long an idle line keeps a card that is not listed (clock ms).
    static constexpr uint32_t kClaimKeptWhileGoneMs = 2000;

    explicit LocationClaims(int lineCount);

    struct Lookup {
        int line = 0;
        // The line's binding; empty when unbound.
        std::string binding;
        // The locations other lines are bound to.
        std::vector<std::string> boundElsewhere;
        // The line's job runs (the line is busy).
        bool jobRunning = false;
    };

    // The location the line's lookup goes to now; empty when there is none. present: the
    // locations whose DIAG port is listed now, in any order.
    std::string Choose(const Lookup& lookup, const std::vector<std::string>& present);

    // The line's job has ended (its release): a card that is gone now keeps the line for
    // kClaimKeptAfterJobMs.
    void JobEnded(int line);

    // The location the line holds; empty when none.
    std::string Held(int line) const;

private:
    struct Claim {
        std::string location;
        bool jobEnded = false;  // the line's job ended less than kClaimKeptAfterJobMs ago
        uint32_t jobEndedMs = 0;
        bool gone = false;  // not listed at the last lookup
        uint32_t goneSinceMs = 0;
    };
    bool HeldByOther(int line, const std::string& location) const;
    // Notes whether the claimed card is listed, and says whether the line keeps it.
    static bool Keeps(const Lookup& lookup, Claim& claim, bool present);

    mutable std::mutex mutex_;
    std::vector<Claim> claims_;
};

// A line's port lookup through the claims: the registry brought up to date, the location
// chosen (and claimed) for the line, and its ports looked up there as a bound line's
// would be. True when the DIAG port was found and stored; a port not found keeps its
// previous value.
bool FindClaimedLinePorts(Registry& registry, LocationClaims& claims, const LocationClaims::Lookup& lookup,
                          int32_t& diagPort, int32_t& dataPort);
