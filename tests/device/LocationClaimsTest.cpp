// The lines' claims on card locations: the order an unbound line meets the cards in, one
// card per line, bindings, a claim kept through a job and given up after it.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "device/LocationClaims.h"
#include "device/LocationOrder.h"
#include "platform/Clock.h"

namespace {

using Locations = std::vector<std::string>;

LocationClaims::Lookup Unbound(int line, Locations boundElsewhere = {}, bool jobRunning = false) {
    LocationClaims::Lookup lookup;
    lookup.line = line;
    lookup.boundElsewhere = std::move(boundElsewhere);
    lookup.jobRunning = jobRunning;
    return lookup;
}

LocationClaims::Lookup Bound(int line, const std::string& binding, Locations boundElsewhere = {}) {
    LocationClaims::Lookup lookup = Unbound(line, std::move(boundElsewhere));
    lookup.binding = binding;
    return lookup;
}

TEST(LocationOrder, DigitRunsCompareByValue) {
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"1-1.2", "1-1.10"},
        {"sim-2", "sim-10"},
        {"1-2", "1-10.1"},
        {"1-1", "1-1.1"},
        {"1-1.9", "2-1"},
        {"sim-02", "sim-10"},
        {"sim-01", "sim-1"},  // equal values: the text decides, never
                              // "equal"
        {"card-a", "card-b"},
        {"1-1.3", "1-1.3:1"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(LocationBefore(c.before, c.after)) << c.before << " < " << c.after;
        EXPECT_FALSE(LocationBefore(c.after, c.before)) << c.after << " < " << c.before;
    }
    EXPECT_FALSE(LocationBefore("1-1.2", "1-1.2"));
    EXPECT_EQ(InLocationOrder({"sim-10", "1-1.10", "sim-2", "1-1.2", "sim-2"}),
              (Locations{"1-1.2", "1-1.10", "sim-2", "sim-10"}));
}

// Four cards, six unbound lines: the lines take the cards one each in location order,
// the others find none; a line asking again keeps its card.
TEST(LocationClaims, UnboundLinesTakeFreeCardsOneEachInLocationOrder) {
    LocationClaims claims(8);
    const Locations present = {"sim-10", "1-1.10", "sim-2", "1-1.2"};
    const Locations expected = {"1-1.2", "1-1.10", "sim-2", "sim-10", "", ""};
    for (int line = 0; line < 6; ++line) EXPECT_EQ(claims.Choose(Unbound(line), present), expected[line]) << line;
    for (int line = 0; line < 6; ++line) EXPECT_EQ(claims.Choose(Unbound(line), present), expected[line]) << line;
    EXPECT_EQ(claims.Held(2), "sim-2");
}

// A bound location is only its line's; a bound line looks nowhere else, and of two lines
// bound to one card the first to find it keeps it.
TEST(LocationClaims, BoundLocationsStayWithTheirLines) {
    LocationClaims claims(8);
    const Locations present = {"sim-1", "sim-2"};
    EXPECT_EQ(claims.Choose(Unbound(1, {"sim-1"}), present), "sim-2");
    EXPECT_EQ(claims.Choose(Unbound(2, {"sim-1"}), present), "");
    EXPECT_EQ(claims.Choose(Bound(0, "sim-1"), present), "sim-1");
    EXPECT_EQ(claims.Held(0), "sim-1");
    // A bound card not present is still looked at, and claimed by nobody meanwhile.
    EXPECT_EQ(claims.Choose(Bound(3, "sim-9"), present), "sim-9");
    EXPECT_EQ(claims.Held(3), "");
    // Line 4 bound to line 1's card while line 1 holds it.
    EXPECT_EQ(claims.Choose(Bound(4, "sim-1"), present), "");
    EXPECT_EQ(claims.Choose(Bound(4, "sim-2"), present), "");  // held by the unbound line 1
    // Line 1 idle, its card bound to line 4 since: line 1 lets it go, line 4 gets it.
    EXPECT_EQ(claims.Choose(Unbound(1, {"sim-1", "sim-2"}), present), "");
    EXPECT_EQ(claims.Choose(Bound(4, "sim-2"), present), "sim-2");
}

// While its job runs a line keeps its card through every absence, and even when the
// card has been bound elsewhere; nobody else takes it meanwhile.
TEST(LocationClaims, RunningJobKeepsItsCardWhileItIsAway) {
    Clock::SetScale(0.002);  // one scale throughout: a change of scale moves the clock
    LocationClaims claims(8);
    ASSERT_EQ(claims.Choose(Unbound(0), {"sim-1"}), "sim-1");
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(claims.Choose(Unbound(0, {}, true), {}), "sim-1");  // off the bus: looked up, not found
        EXPECT_EQ(claims.Choose(Unbound(1), {"sim-1"}), "");          // back under new ports
        EXPECT_EQ(claims.Choose(Unbound(0, {"sim-1"}, true), {"sim-1"}), "sim-1");
    }
    // The job over, an idle line keeps a card one listing missed, and lets it go once it
    // has stayed away.
    EXPECT_EQ(claims.Choose(Unbound(0), {}), "sim-1");
    EXPECT_EQ(claims.Choose(Unbound(1), {"sim-1"}), "");
    Clock::Sleep(LocationClaims::kClaimKeptWhileGoneMs + 500);
    EXPECT_EQ(claims.Choose(Unbound(0), {}), "");
    EXPECT_EQ(claims.Held(0), "");
    EXPECT_EQ(claims.Choose(Unbound(1), {"sim-1"}), "sim-1");
    Clock::SetScale(1.0);
}

// A card reset by its job's end step keeps its line while it re-enumerates, but not for
// ever: a card pulled after its job frees the line for the next one.
TEST(LocationClaims, CardGoneAfterItsJobKeepsItsLineForAWhile) {
    Clock::SetScale(0.002);
    LocationClaims claims(8);
    ASSERT_EQ(claims.Choose(Unbound(0), {"sim-1", "sim-2"}), "sim-1");
    claims.JobEnded(0);
    EXPECT_EQ(claims.Choose(Unbound(0), {"sim-2"}), "sim-1");
    EXPECT_EQ(claims.Choose(Unbound(1), {"sim-1", "sim-2"}), "sim-2");
    EXPECT_EQ(claims.Choose(Unbound(2), {"sim-1"}), "");
    Clock::Sleep(LocationClaims::kClaimKeptAfterJobMs + 1000);
    EXPECT_EQ(claims.Choose(Unbound(0), {"sim-3"}), "sim-3");
    EXPECT_EQ(claims.Choose(Unbound(2), {"sim-1", "sim-3"}), "sim-1");
    Clock::SetScale(1.0);
}

// Eight lines look up at once, again and again, with three cards present: each card goes
// to exactly one line, and a line that has one keeps it.
TEST(LocationClaims, LinesRacingForTheSameCardsGetOneEach) {
    LocationClaims claims(8);
    const Locations present = {"sim-3", "sim-1", "sim-2"};
    std::atomic<bool> go{false};
    std::vector<std::thread> lines;
    std::vector<std::set<std::string>> seen(8);
    for (int line = 0; line < 8; ++line) {
        lines.emplace_back([&, line] {
            while (!go.load()) std::this_thread::yield();
            for (int round = 0; round < 200; ++round) seen[line].insert(claims.Choose(Unbound(line), present));
        });
    }
    go = true;
    for (auto& t : lines) t.join();
    std::multiset<std::string> held;
    for (int line = 0; line < 8; ++line) {
        std::set<std::string> once = seen[line];
        once.erase("");
        EXPECT_LE(once.size(), 1u) << "line " << line << " changed cards";
        if (!claims.Held(line).empty()) held.insert(claims.Held(line));
    }
    EXPECT_EQ(held, (std::multiset<std::string>{"sim-1", "sim-2", "sim-3"}));
}

}  // namespace
