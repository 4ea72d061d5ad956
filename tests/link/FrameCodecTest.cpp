/*
 * Checks the frame codec on small fixed cases. It covers the FCS of the check string and its byte
 * order, escaping and unescaping of flag and escape bytes, including those in the FCS, and the
 * optional leading flag. It also checks that a stream write frame equals a generic frame of its
 * header and data and stays within 2064 bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "link/FrameCodec.h"

namespace {

// Lets byte lists be written as plain hex literals.
std::vector<uint8_t> ByteList(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

TEST(FrameCodec, FcsOfCheckString) {
    const char* digits = "123456789";
    EXPECT_EQ(frame::ComputeFcs(reinterpret_cast<const uint8_t*>(digits), 9), 0x906E);
    uint8_t packet[11];
    std::copy_n(digits, 9, packet);  // a packet of nine bytes, no terminator
    // AppendFcs writes the FCS after the nine bytes and returns the new length, 9 + 2 = 11.
    EXPECT_EQ(frame::AppendFcs(packet, 9), 11u);
    EXPECT_EQ(packet[9], 0x6E);  // low byte first
    EXPECT_EQ(packet[10], 0x90);
    EXPECT_TRUE(frame::CheckFcs(packet, 11));
    // Flipping one bit in the body must make the check fail.
    packet[3] ^= 1;
    EXPECT_FALSE(frame::CheckFcs(packet, 11));
}

TEST(FrameCodec, EscapesFlagAndEscapeBytes) {
    std::vector<uint8_t> out;
    auto in = ByteList({0x01, 0x7E, 0x02, 0x7D, 0x03});
    frame::EscapeInto(in.data(), in.size(), out);
    EXPECT_EQ(out, ByteList({0x01, 0x7D, 0x5E, 0x02, 0x7D, 0x5D, 0x03}));
    std::vector<uint8_t> back;
    frame::UnescapeInto(out.data(), out.size(), back);
    EXPECT_EQ(back, in);
}

TEST(FrameCodec, EscapesFcsBytesLikePacketBytes) {
    // Search a two-byte packet whose FCS holds a byte that needs escaping.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            uint8_t p[4] = {uint8_t(a), uint8_t(b)};
            // Packet bytes that need escaping are skipped, so any escape in the frame comes from
            // the FCS.
            if (a == 0x7E || a == 0x7D || b == 0x7E || b == 0x7D) continue;
            frame::AppendFcs(p, 2);
            // Keeps only a packet whose low FCS byte is the flag or whose high FCS byte is the
            // escape; the first such packet ends the search.
            if (p[2] != 0x7E && p[3] != 0x7D) continue;
            auto f = frame::BuildFrame(p, 2, false);
            // packet (2) + one escaped FCS byte (2) + the other FCS byte (1 or 2) + flag.
            EXPECT_GE(f.size(), 6u);
            EXPECT_EQ(f.back(), 0x7E);
            // The flag inside the FCS must be escaped, leaving the closing flag as the only 0x7E.
            EXPECT_EQ(std::count(f.begin(), f.end(), 0x7E), 1);
            std::vector<uint8_t> back;
            // Unescapes all but the closing flag, which restores the packet and its FCS for the
            // check.
            frame::UnescapeInto(f.data(), f.size() - 1, back);
            EXPECT_TRUE(frame::CheckFcs(back.data(), back.size()));
            return;
        }
    }
    FAIL() << "no packet with an escaped FCS byte found";
}

TEST(FrameCodec, LeadingFlagOnlyWhenAsked) {
    auto p = ByteList({0x0C});
    auto diag = frame::BuildFrame(p.data(), p.size(), false);
    auto dmss = frame::BuildFrame(p.data(), p.size(), true);
    EXPECT_EQ(diag.front(), 0x0C);
    EXPECT_EQ(dmss.front(), 0x7E);
    EXPECT_EQ(dmss.size(), diag.size() + 1);
}

TEST(FrameCodec, StreamWriteFrameEqualsGenericFrameOfHeaderAndData) {
    std::vector<uint8_t> data(1024);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    // The address goes in low byte first as 7D 7E 10 00, so the header holds both bytes that need
    // escaping.
    auto f = frame::BuildStreamWriteFrame(data.data(), 0x00107E7D, data.size());
    std::vector<uint8_t> packet = {0x07, 0x7D, 0x7E, 0x10, 0x00};
    packet.insert(packet.end(), data.begin(), data.end());
    EXPECT_EQ(f, frame::BuildFrame(packet.data(), packet.size(), true));
}

TEST(FrameCodec, WorstCaseStreamWriteFitsTheRequestArea) {
    std::vector<uint8_t> data(1024, 0x7E);
    auto f = frame::BuildStreamWriteFrame(data.data(), 0x7E7E7E7E, data.size());
    // Worst case: 1 command byte, 8 for the escaped address, 2048 for the data, up to 4 for the
    // FCS and 2 flags, for 2063 bytes.
    EXPECT_LE(f.size(), 2064u);
}

}  // namespace
