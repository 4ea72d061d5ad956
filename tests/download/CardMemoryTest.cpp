#include <gtest/gtest.h>

#include <vector>

#include "sim/CardMemory.h"

namespace {

// The card's flash is what the end-to-end checks compare with the image files, so
// its store must keep every byte where it was written, whatever the write order.
TEST(CardMemory, WritesInAnyOrderKeepEveryByte) {
    struct Write {
        uint64_t address;
        std::vector<uint8_t> bytes;
    };
    struct Case {
        std::vector<Write> writes;
        std::vector<uint8_t> contents;  // from 0 to the extent, gaps 0xFF
        size_t segments;
    } cases[] = {
        {{{0, {1, 2}}, {2, {3, 4}}}, {1, 2, 3, 4}, 1},           // appended
        {{{2, {3, 4}}, {0, {1, 2}}}, {1, 2, 3, 4}, 1},           // prepended, touching
        {{{0, {1}}, {3, {4}}}, {1, 0xFF, 0xFF, 4}, 2},           // gap kept apart
        {{{0, {1}}, {3, {4}}, {1, {2, 3}}}, {1, 2, 3, 4}, 1},    // gap filled, three joined
        {{{0, {1, 1, 1, 1}}, {1, {2, 2}}}, {1, 2, 2, 1}, 1},     // later write wins
        {{{2, {9}}, {0, {1, 2, 3, 4, 5}}}, {1, 2, 3, 4, 5}, 1},  // swallowed whole
        {{{5, {5}}, {1, {1}}, {0, {0, 1, 2}}}, {0, 1, 2, 0xFF, 0xFF, 5}, 2},
    };
    for (const Case& c : cases) {
        CardMemory m;
        for (const Write& w : c.writes) m.Write(w.address, w.bytes.data(), w.bytes.size());
        EXPECT_EQ(m.Contents(), c.contents);
        EXPECT_EQ(m.SegmentCount(), c.segments);
    }
}

TEST(CardMemory, CoverageAndReads) {
    CardMemory m;
    const uint8_t a[] = {1, 2, 3};
    m.Write(0x100000, a, 3);
    EXPECT_TRUE(m.Covers(0x100000, 3));
    EXPECT_FALSE(m.Covers(0x100000, 4));
    EXPECT_FALSE(m.Covers(0xFFFFF, 1));
    EXPECT_EQ(m.Read(0xFFFFF, 5), (std::vector<uint8_t>{0xFF, 1, 2, 3, 0xFF}));
    EXPECT_EQ(m.Extent(), 0x100003u);
    m.Write(0x100000, a, 0);  // nothing written by an empty write
    EXPECT_EQ(m.SegmentCount(), 1u);
}

}  // namespace
