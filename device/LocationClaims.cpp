/*
 * Keeps one claimed card location per line under a mutex and answers each line's port lookup with
 * the single location it may use. Choose first re-checks the line's own claim through Keeps and
 * drops it when the binding has changed or the grace times have run out. It then claims the bound
 * location, or the first free present location in location order. JobEnded starts the after-job
 * grace, and FindClaimedLinePorts feeds a fresh registry listing through Choose to the port
 * lookup.
 */
#include "device/LocationClaims.h"

#include <algorithm>

#include "device/LocationOrder.h"
#include "device/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/Registry.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

// A negative count gives no claims, so every lookup and query returns empty.
LocationClaims::LocationClaims(int lineCount) : claims_(static_cast<size_t>(std::max(lineCount, 0))) {}

bool LocationClaims::HeldByOther(int line, const std::string& location) const {
    for (size_t i = 0; i < claims_.size(); ++i)
        if (static_cast<int>(i) != line && claims_[i].location == location) return true;
    return false;
}

// Called only from Choose, under its lock. gone and goneSinceMs record the first missed listing,
// so the gone grace counts from that moment rather than from the latest miss.
bool LocationClaims::Keeps(const Lookup& lookup, Claim& claim, bool present) {
    if (!lookup.binding.empty()) {
        if (claim.location != lookup.binding) return false;
    } else if (!lookup.jobRunning && Contains(lookup.boundElsewhere, claim.location)) {
        // Bound to another line since this line took it; a running job keeps its card.
        return false;
    }
    if (present) {
        claim.gone = false;
        return true;
    }
    if (!claim.gone) {
        claim.gone = true;
        claim.goneSinceMs = Clock::NowMs();
    }
    // Example: an idle line whose card went unlisted at 1000 ms keeps it at lookups up to 2999 ms
    // and drops it from 3000 ms on.
    return lookup.jobRunning || claim.jobEnded || Clock::Since(claim.goneSinceMs) < kClaimKeptWhileGoneMs;
}

std::string LocationClaims::Choose(const Lookup& lookup, const std::vector<std::string>& present) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lookup.line < 0 || static_cast<size_t>(lookup.line) >= claims_.size()) return {};
    Claim& mine = claims_[static_cast<size_t>(lookup.line)];
    // The after-job grace is cleared lazily here once it has lasted kClaimKeptAfterJobMs, so Keeps
    // only sees it while it is still fresh.
    if (mine.jobEnded && Clock::Since(mine.jobEndedMs) >= kClaimKeptAfterJobMs) mine.jobEnded = false;
    if (!mine.location.empty()) {
        if (Keeps(lookup, mine, Contains(present, mine.location))) return mine.location;
        mine = Claim{};
    }
    if (!lookup.binding.empty()) {
        if (HeldByOther(lookup.line, lookup.binding)) return {};
        if (Contains(present, lookup.binding)) mine.location = lookup.binding;
        // Looked at even while its DIAG port is not listed: the lookup still notes a
        // DATA port listed there.
        return lookup.binding;
    }
    for (const std::string& location : InLocationOrder(present)) {
        if (Contains(lookup.boundElsewhere, location) || HeldByOther(lookup.line, location)) continue;
        mine.location = location;
        return location;
    }
    return {};
}

void LocationClaims::JobEnded(int line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (line < 0 || static_cast<size_t>(line) >= claims_.size()) return;
    Claim& claim = claims_[static_cast<size_t>(line)];
    // A line with no claim gets no after-job grace.
    if (claim.location.empty()) return;
    claim.jobEnded = true;
    claim.jobEndedMs = Clock::NowMs();
}

std::string LocationClaims::Held(int line) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (line < 0 || static_cast<size_t>(line) >= claims_.size()) return {};
    return claims_[static_cast<size_t>(line)].location;
}

bool FindClaimedLinePorts(Registry& registry, LocationClaims& claims, const LocationClaims::Lookup& lookup,
                          int32_t& diagPort, int32_t& dataPort) {
    registry.Refresh();
    const std::string location = claims.Choose(lookup, ListDiagLocations(registry));
    if (location.empty()) return false;
    return LookUpLinePorts(registry, location, diagPort, dataPort);
}
