/*
 * Checks AckWindow, which holds block addresses still waiting for an answer and moves any block
 * overtaken by a later answer into a bounded missing list. Each test builds a window with the
 * helpers below, feeds arrays of answers through MatchAcks, and compares the outstanding and
 * missing lists that result.
 */
#include <gtest/gtest.h>

#include <vector>

#include "download/AckWindow.h"

namespace {

// Adds the addresses in the given order, each add expected to succeed; that order decides which
// blocks an answer overtakes.
AckWindow WindowWith(std::vector<uint32_t> outstanding) {
    AckWindow w;
    for (uint32_t a : outstanding) EXPECT_TRUE(w.AddOutstanding(a));
    return w;
}

// Copies the outstanding list through its index accessor, oldest first.
std::vector<uint32_t> OutstandingOf(const AckWindow& w) {
    std::vector<uint32_t> v;
    for (size_t i = 0; i < w.OutstandingCount(); ++i) v.push_back(w.Outstanding(i));
    return v;
}

TEST(AckWindow, OvertakenBlocksBecomeMissing) {
    struct Case {
        std::vector<uint32_t> acks;
        std::vector<uint32_t> outstanding;
        std::vector<uint32_t> missing;
    } cases[] = {
        {{0, 1024, 2048}, {3072}, {}},
        {{0, 2048}, {3072}, {1024}},                // 1024 overtaken
        {{2048, 1024}, {3072}, {0, 1024}},          // late answer to a block already given up is ignored
        {{9999, 4096}, {0, 1024, 2048, 3072}, {}},  // not outstanding: ignored
        {{3072}, {}, {0, 1024, 2048}},
        {{}, {0, 1024, 2048, 3072}, {}},
    };
    // Every case starts from a fresh window of 0, 1024, 2048 and 3072. With answers {0, 2048},
    // block 0 leaves, 2048 overtakes 1024 so 1024 goes missing, and only 3072 stays outstanding.
    for (const Case& c : cases) {
        AckWindow w = WindowWith({0, 1024, 2048, 3072});
        w.MatchAcks(c.acks.data(), c.acks.size());
        EXPECT_EQ(OutstandingOf(w), c.outstanding);
        EXPECT_EQ(w.Missing(), c.missing);
        EXPECT_EQ(w.MissingCount(), c.missing.size());
    }
}

// Seventy unknown answers come before the three real ones, so matching must keep scanning past the
// 64th entry of the answer array.
TEST(AckWindow, AcknowledgementsBeyondThe64thStillCount) {
    AckWindow w = WindowWith({0, 1024, 2048});
    std::vector<uint32_t> acks;
    for (uint32_t i = 0; i < 70; ++i) acks.push_back(0x10000000 + i);  // stale answers first
    acks.push_back(0);
    acks.push_back(1024);
    acks.push_back(2048);
    w.MatchAcks(acks.data(), acks.size());
    EXPECT_EQ(w.OutstandingCount(), 0u);
    EXPECT_TRUE(w.Missing().empty());
}

// The answer to 1024 overtakes 0, which goes missing first; the drain then appends 2048 and the
// later-added 3072 in that order.
TEST(AckWindow, DrainMovesTheRestOldestFirst) {
    AckWindow w = WindowWith({0, 1024, 2048});
    const uint32_t ack = 1024;
    w.MatchAcks(&ack, 1);
    EXPECT_TRUE(w.AddOutstanding(3072));
    w.MoveOutstandingToMissing();
    EXPECT_EQ(w.Missing(), (std::vector<uint32_t>{0, 2048, 3072}));
    EXPECT_EQ(w.OutstandingCount(), 0u);
}

TEST(AckWindow, MissingListStopsAtItsCapacity) {
    AckWindow w;
    uint32_t address = 0;
    // Every second block answered: each answer sends the block before it to the missing list.
    while (w.MissingCount() < AckWindow::kMissingCapacity + 5) {
        ASSERT_TRUE(w.AddOutstanding(address));
        ASSERT_TRUE(w.AddOutstanding(address + 1024));
        const uint32_t ack = address + 1024;
        w.MatchAcks(&ack, 1);
        address += 2048;
    }
    // The list stops growing at its capacity while the count keeps rising, the overflow flag is
    // set, and the last stored entry is the block of the final round that still fitted.
    EXPECT_EQ(w.Missing().size(), AckWindow::kMissingCapacity);
    EXPECT_EQ(w.MissingCount(), AckWindow::kMissingCapacity + 5);
    EXPECT_TRUE(w.MissingOverflow());
    EXPECT_EQ(w.Missing().back(), (AckWindow::kMissingCapacity - 1) * 2048u);
}

// Every slot up to kOutstandingSlots accepts an add, and the next add is refused.
TEST(AckWindow, OutstandingListHas64Slots) {
    AckWindow w;
    for (uint32_t i = 0; i < AckWindow::kOutstandingSlots; ++i) ASSERT_TRUE(w.AddOutstanding(i));
    EXPECT_FALSE(w.AddOutstanding(999));
}

}  // namespace
