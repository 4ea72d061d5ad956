// Line binding: with two virtual cards on the bus, each bound line finds its own card
// before and after both re-enumerate; the plain lookup of an unbound line takes the
// newest card; through the lines' claims unbound lines take one card each and keep it.
#include <gtest/gtest.h>

#include <functional>

#include "DiagProbe.h"
#include "RegistryFixture.h"
#include "device/LocationClaims.h"
#include "device/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/RegistryTree.h"
#include "sim/SimCard.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, uint32_t clockMs = 60000) {
    uint32_t start = Clock::NowMs();
    while (!done()) {
        if (Clock::Since(start) > clockMs) return false;
        Clock::Sleep(50);
    }
    return true;
}

class LineBinding : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::SetScale(0.05);
        a_.Card().normal.esn = 0xA0A0A0A0;
        b_.Card().normal.esn = 0xB0B0B0B0;
        ASSERT_TRUE(a_.Plug(Bus("card-a"), error_)) << error_;
        ASSERT_TRUE(b_.Plug(Bus("card-b"), error_)) << error_;
    }
    SimCardBus Bus(const std::string& location) {
        SimCardBus bus;
        bus.registryRoot = dir_ / "registry";
        bus.location = location;
        bus.vanishDelayMs = 200;
        bus.reappearDelayMs = 1500;
        return bus;
    }
    // A line's view: FindLinePorts with the line's binding, as its watch calls it.
    struct Line {
        std::string location;
        int32_t diagPort = 0;
        int32_t dataPort = 0;
    };
    bool Find(Line& line, const std::vector<std::string>& boundElsewhere = {}) {
        return FindLinePorts(tree_, line.location, line.diagPort, line.dataPort, boundElsewhere);
    }
    // The same through the station's claims, for line index `index`.
    bool FindClaimed(int index, Line& line, bool jobRunning = false) {
        LocationClaims::Lookup lookup;
        lookup.line = index;
        lookup.binding = line.location;
        lookup.jobRunning = jobRunning;
        return FindClaimedLinePorts(tree_, claims_, lookup, line.diagPort, line.dataPort);
    }
    uint32_t EsnOf(const Line& line) {
        uint32_t esn = 0;
        EXPECT_TRUE(ReadEsnOnPort(line.diagPort, esn)) << "COM" << line.diagPort;
        return esn;
    }
    void Reenumerate(SimCard& card) {
        uint32_t seen = card.Appearances();
        card.ResetCard();
        ASSERT_TRUE(WaitUntil([&] { return card.Appearances() == seen + 1; }));
    }

    TempDir dir_;
    RegistryTree tree_{dir_ / "registry"};
    SimCard a_, b_;
    LocationClaims claims_{8};
    std::string error_;
};

TEST_F(LineBinding, BoundLinesFindTheirOwnCardsThroughReenumeration) {
    Line one{"card-a"}, two{"card-b"}, unbound{""};
    ASSERT_TRUE(Find(one));
    ASSERT_TRUE(Find(two));
    EXPECT_EQ(one.diagPort, a_.DiagPort());
    EXPECT_EQ(one.dataPort, a_.DataPort());
    EXPECT_EQ(two.diagPort, b_.DiagPort());
    EXPECT_EQ(two.dataPort, b_.DataPort());
    EXPECT_EQ(EsnOf(one), 0xA0A0A0A0u);
    EXPECT_EQ(EsnOf(two), 0xB0B0B0B0u);
    // Unbound: the most recently listed card of the first service, card B.
    ASSERT_TRUE(Find(unbound));
    EXPECT_EQ(unbound.diagPort, b_.DiagPort());

    const int oldA = one.diagPort, oldB = two.diagPort;
    a_.ResetCard();
    b_.ResetCard();
    // While the cards are off the bus their lines find nothing and keep their fields.
    ASSERT_TRUE(WaitUntil([&] { return a_.DiagPort() == 0 && b_.DiagPort() == 0; }));
    Line gone{"card-a", 77, 78};
    EXPECT_FALSE(Find(gone));
    EXPECT_EQ(gone.diagPort, 77);
    EXPECT_EQ(gone.dataPort, 78);
    // Polling, as the watch does, finds each card under its new numbers.
    ASSERT_TRUE(WaitUntil([&] { return Find(one); }));
    ASSERT_TRUE(WaitUntil([&] { return Find(two); }));
    EXPECT_NE(one.diagPort, oldA);
    EXPECT_NE(two.diagPort, oldB);
    EXPECT_EQ(one.diagPort, a_.DiagPort());
    EXPECT_EQ(two.diagPort, b_.DiagPort());
    EXPECT_EQ(EsnOf(one), 0xA0A0A0A0u);
    EXPECT_EQ(EsnOf(two), 0xB0B0B0B0u);
}

TEST_F(LineBinding, UnboundLineTakesTheNewestCard) {
    Line unbound{""};
    Reenumerate(a_);  // card A now arrived last
    ASSERT_TRUE(Find(unbound));
    EXPECT_EQ(unbound.diagPort, a_.DiagPort());
    EXPECT_EQ(unbound.dataPort, a_.DataPort());
    Reenumerate(b_);
    ASSERT_TRUE(Find(unbound));
    EXPECT_EQ(unbound.diagPort, b_.DiagPort());
}

TEST_F(LineBinding, DownloaderShowsOnlyItsDiagPort) {
    Line one{"card-a"};
    ASSERT_TRUE(Find(one));
    const int32_t oldData = one.dataPort;
    {
        std::lock_guard<std::recursive_mutex> lock(a_.Card().mutex);
        a_.Card().personality = VirtualCard::Personality::Downloader;
        a_.Card().Raise(VirtualCard::Event::SwitchedToDownloader);
    }
    uint32_t seen = a_.Appearances();
    ASSERT_TRUE(WaitUntil([&] { return a_.Appearances() == seen + 1; }));
    EXPECT_EQ(a_.DataPort(), 0);
    ASSERT_TRUE(Find(one));
    EXPECT_EQ(one.diagPort, a_.DiagPort());
    EXPECT_EQ(one.dataPort, oldData);  // no modem port listed: the field keeps its value
}

TEST_F(LineBinding, UnboundLinePassesOverCardsBoundToOtherLines) {
    Line unbound{""};
    // Card B arrived last, but another line is bound to it: the unbound line takes A.
    ASSERT_TRUE(Find(unbound, {"card-b"}));
    EXPECT_EQ(unbound.diagPort, a_.DiagPort());
    EXPECT_EQ(unbound.dataPort, a_.DataPort());
    // Every card bound elsewhere: nothing found, the fields keep their values.
    Line idle{"", 77, 78};
    EXPECT_FALSE(Find(idle, {"card-a", "card-b"}));
    EXPECT_EQ(idle.diagPort, 77);
    EXPECT_EQ(idle.dataPort, 78);
    // A bound line's own card is never passed over.
    Line one{"card-b"};
    ASSERT_TRUE(Find(one, {"card-a", "card-b"}));
    EXPECT_EQ(one.diagPort, b_.DiagPort());
}

// Two cards, three unbound lines: one card each in location order. Line 1's card
// re-enumerates during its job: the other lines search all the while and never take it,
// and line 1 finds it again under its new ports.
TEST_F(LineBinding, ClaimedCardStaysWithItsLineThroughReenumeration) {
    Line one{""}, two{""}, three{"", 77, 78};
    ASSERT_TRUE(FindClaimed(0, one));
    ASSERT_TRUE(FindClaimed(1, two));
    EXPECT_FALSE(FindClaimed(2, three));
    EXPECT_EQ(EsnOf(one), 0xA0A0A0A0u);
    EXPECT_EQ(EsnOf(two), 0xB0B0B0B0u);

    const int32_t oldPort = one.diagPort;
    const uint32_t seen = a_.Appearances();
    a_.ResetCard();
    ASSERT_TRUE(WaitUntil([&] {
        EXPECT_FALSE(FindClaimed(2, three));
        FindClaimed(1, two);
        return a_.Appearances() == seen + 1 && FindClaimed(0, one, true);
    }));
    EXPECT_NE(one.diagPort, oldPort);
    EXPECT_EQ(EsnOf(one), 0xA0A0A0A0u);
    EXPECT_EQ(EsnOf(two), 0xB0B0B0B0u);
    EXPECT_FALSE(FindClaimed(2, three));
    EXPECT_EQ(three.diagPort, 77);
    EXPECT_EQ(three.dataPort, 78);
}

// An idle line keeps its card through a reset (back within the grace), gives up a card
// pulled for good and takes the next free one; the pulled card, plugged again, goes to a
// line that has none.
TEST_F(LineBinding, IdleLineWhoseCardLeftTakesAFreeOne) {
    Line one{""}, two{""};
    ASSERT_TRUE(FindClaimed(0, one));
    EXPECT_EQ(one.diagPort, a_.DiagPort());
    Reenumerate(a_);
    ASSERT_TRUE(WaitUntil([&] { return FindClaimed(0, one) && one.diagPort == a_.DiagPort(); }));
    EXPECT_EQ(claims_.Held(0), "card-a");

    a_.Detach();
    ASSERT_TRUE(WaitUntil([&] { return FindClaimed(0, one) && claims_.Held(0) == "card-b"; }));
    EXPECT_EQ(EsnOf(one), 0xB0B0B0B0u);
    ASSERT_TRUE(a_.Plug(Bus("card-a"), error_)) << error_;
    ASSERT_TRUE(WaitUntil([&] { return FindClaimed(1, two); }));
    EXPECT_EQ(EsnOf(two), 0xA0A0A0A0u);
    EXPECT_EQ(claims_.Held(0), "card-b");
    EXPECT_EQ(claims_.Held(1), "card-a");
}

}  // namespace
