// The word-at-a-time codec against plain byte-at-a-time versions written here: same
// FCS, same escaped and unescaped bytes, same frames, for lengths up to 3000 and inputs
// full of flags and escapes at every position the scans step over.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "link/FrameCodec.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Every length up to 520, then every seventh up to 3000 (seven is prime to the 8- and
// 16-byte steps of the fast paths and to the five input shapes below, so the long inputs
// still meet every remainder and every shape).
std::vector<size_t> Lengths() {
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 3000; n += n < 520 ? 1 : 7) lengths.push_back(n);
    return lengths;
}

uint16_t ReferenceUpdate(uint16_t fcs, const Bytes& bytes) {
    for (uint8_t b : bytes) {
        fcs ^= b;
        for (int bit = 0; bit < 8; ++bit) fcs = static_cast<uint16_t>((fcs & 1) ? (fcs >> 1) ^ 0x8408 : fcs >> 1);
    }
    return fcs;
}

Bytes ReferenceEscape(const Bytes& bytes) {
    Bytes out;
    for (uint8_t b : bytes) {
        if (b == 0x7E || b == 0x7D) {
            out.push_back(0x7D);
            out.push_back(static_cast<uint8_t>(b ^ 0x20));
        } else {
            out.push_back(b);
        }
    }
    return out;
}

Bytes ReferenceUnescape(const Bytes& bytes) {
    Bytes out;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != 0x7D) {
            out.push_back(bytes[i]);
        } else if (i + 1 < bytes.size()) {
            out.push_back(static_cast<uint8_t>(bytes[++i] ^ 0x20));
        }
    }
    return out;
}

Bytes ReferenceFrame(Bytes packet, bool leadingFlag) {
    uint16_t fcs = static_cast<uint16_t>(ReferenceUpdate(0xFFFF, packet) ^ 0xFFFF);
    packet.push_back(static_cast<uint8_t>(fcs & 0xFF));
    packet.push_back(static_cast<uint8_t>(fcs >> 8));
    Bytes frame;
    if (leadingFlag) frame.push_back(0x7E);
    Bytes escaped = ReferenceEscape(packet);
    frame.insert(frame.end(), escaped.begin(), escaped.end());
    frame.push_back(0x7E);
    return frame;
}

// Inputs of one length in several shapes; the length picks the shape.
Bytes Input(size_t length, std::mt19937& rng) {
    auto any = [&] { return static_cast<uint8_t>(rng()); };
    auto plain = [&] {
        uint8_t b = any();
        return (b == 0x7E || b == 0x7D) ? uint8_t{0x00} : b;
    };
    Bytes bytes(length);
    switch (length % 5) {
        case 0:  // random: about one byte in 128 needs escaping
            for (auto& b : bytes) b = any();
            break;
        case 1:  // dense: two bytes in three need escaping
            for (auto& b : bytes) b = std::array<uint8_t, 3>{0x7E, 0x7D, plain()}[rng() % 3];
            break;
        case 2: {  // every byte value, from a random start
            auto v = any();
            for (auto& b : bytes) b = v++;
            break;
        }
        case 3:  // runs of flags, of escapes and of plain bytes, 1 to 20 long
            for (size_t i = 0; i < length;) {
                uint8_t v = std::array<uint8_t, 3>{0x7E, 0x7D, plain()}[rng() % 3];
                for (size_t run = 1 + rng() % 20; run > 0 && i < length; --run) bytes[i++] = v;
            }
            break;
        default:  // plain bytes with flags and escapes on both sides of 8-byte boundaries
            for (size_t i = 0; i < length; ++i)
                bytes[i] = ((i % 8 == 7 || i % 8 == 0) && rng() % 2 == 0) ? (rng() % 2 ? 0x7E : 0x7D) : plain();
            if (length > 0) bytes.back() = 0x7D;
            break;
    }
    return bytes;
}

TEST(FrameCodecReference, FcsEqualsBitwiseFcsForAnyLengthAndSplit) {
    std::mt19937 rng(1);
    for (size_t length : Lengths()) {
        SCOPED_TRACE(length);
        Bytes bytes = Input(length, rng);
        uint16_t start = static_cast<uint16_t>(rng());
        ASSERT_EQ(frame::UpdateFcs(start, bytes.data(), length), ReferenceUpdate(start, bytes));
        // Chained over two parts, as the stream write frame does with header and data.
        size_t split = length == 0 ? 0 : rng() % length;
        uint16_t chained =
            frame::UpdateFcs(frame::UpdateFcs(start, bytes.data(), split), bytes.data() + split, length - split);
        ASSERT_EQ(chained, ReferenceUpdate(start, bytes));
    }
}

TEST(FrameCodecReference, EscapeAndUnescapeEqualBytewiseVersions) {
    std::mt19937 rng(2);
    for (size_t length : Lengths()) {
        SCOPED_TRACE(length);
        Bytes bytes = Input(length, rng);
        Bytes escaped = ReferenceEscape(bytes);

        Bytes out = {0xAA};  // appends after what is already there
        frame::EscapeInto(bytes.data(), length, out);
        ASSERT_EQ(out.size(), escaped.size() + 1);
        ASSERT_TRUE(std::equal(escaped.begin(), escaped.end(), out.begin() + 1));

        Bytes exact(2 * length);  // room for the worst case only, so ASan sees any overrun
        ASSERT_EQ(frame::EscapeTo(bytes.data(), length, exact.data()), escaped.size());
        exact.resize(escaped.size());
        ASSERT_EQ(exact, escaped);

        Bytes back = {0xAA};
        frame::UnescapeInto(escaped.data(), escaped.size(), back);
        ASSERT_EQ(Bytes(back.begin() + 1, back.end()), bytes);

        // Raw input that no escaper made: doubled escapes, escaped plain bytes, a lone
        // escape at the end.
        Bytes raw(length);
        ASSERT_EQ(frame::UnescapeTo(bytes.data(), length, raw.data()), ReferenceUnescape(bytes).size());
        raw.resize(ReferenceUnescape(bytes).size());
        ASSERT_EQ(raw, ReferenceUnescape(bytes));
    }
}

TEST(FrameCodecReference, FramesEqualFramesBuiltBytewise) {
    std::mt19937 rng(3);
    for (size_t length : Lengths()) {
        SCOPED_TRACE(length);
        Bytes data = Input(length, rng);
        bool leadingFlag = length % 2 == 0;
        ASSERT_EQ(frame::BuildFrame(data.data(), length, leadingFlag), ReferenceFrame(data, leadingFlag));

        uint32_t address = length % 3 == 0 ? 0x7D7E7D7E : static_cast<uint32_t>(rng());
        Bytes packet = {0x07, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                        static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
        packet.insert(packet.end(), data.begin(), data.end());
        ASSERT_EQ(frame::BuildStreamWriteFrame(data.data(), address, length), ReferenceFrame(packet, true));
    }
}

}  // namespace
