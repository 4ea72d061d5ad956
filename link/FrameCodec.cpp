#include "link/FrameCodec.h"

#include <array>
#include <cstring>

namespace frame {

namespace {

// kFcsTables[0] is the byte-wise FCS-16 table; kFcsTables[k][b] is what byte b adds to
// the register when k zero bytes follow it, so sixteen bytes fold in with sixteen
// independent look-ups instead of a chain of sixteen dependent ones.
using FcsTables = std::array<std::array<uint16_t, 256>, 16>;

constexpr FcsTables MakeFcsTables() {
    FcsTables tables{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0x8408) : static_cast<uint16_t>(v >> 1);
        tables[0][i] = v;
    }
    for (size_t k = 1; k < tables.size(); ++k) {
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t prev = tables[k - 1][i];
            tables[k][i] = static_cast<uint16_t>((prev >> 8) ^ tables[0][prev & 0xFF]);
        }
    }
    return tables;
}

constexpr FcsTables kFcsTables = MakeFcsTables();
static_assert(kFcsTables[0][1] == 0x1189 && kFcsTables[0][2] == 0x2312, "FCS-16 table");

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Non-zero when some byte of word equals value. It may also mark bytes above a true match
// but never a word without one, which is all the scan below needs.
constexpr uint64_t HasByte(uint64_t word, uint8_t value) {
    uint64_t x = word ^ (kEveryByte * value);
    return (x - kEveryByte) & ~x & kHighBits;
}

constexpr bool NeedsEscape(uint8_t b) { return b == kFlag || b == kEscape; }

// Index of the first byte from i on that needs escaping, or length. Packets rarely hold
// one, so eight bytes are tested at a time and only a marked word is looked at bytewise.
size_t NextToEscape(const uint8_t* bytes, size_t i, size_t length) {
    for (; i + sizeof(uint64_t) <= length; i += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if ((HasByte(word, kFlag) | HasByte(word, kEscape)) != 0) break;
    }
    for (; i < length; ++i)
        if (NeedsEscape(bytes[i])) return i;
    return length;
}

// Copies count bytes; a zero count may come with null pointers (an empty vector's data()).
void CopyRun(uint8_t* out, const uint8_t* bytes, size_t count) {
    if (count != 0) std::memcpy(out, bytes, count);
}

// Worst-case frame length: flags plus every byte of packet and FCS escaped.
constexpr size_t MaxFrameLength(size_t packetLength) { return 2 * (packetLength + 2) + 2; }

}  // namespace

uint16_t UpdateFcs(uint16_t fcs, const uint8_t* bytes, size_t length) {
    const auto& t = kFcsTables;
    for (; length >= 16; bytes += 16, length -= 16) {
        fcs = static_cast<uint16_t>(
            t[15][(fcs ^ bytes[0]) & 0xFF] ^ t[14][((fcs >> 8) ^ bytes[1]) & 0xFF] ^ t[13][bytes[2]] ^ t[12][bytes[3]] ^
            t[11][bytes[4]] ^ t[10][bytes[5]] ^ t[9][bytes[6]] ^ t[8][bytes[7]] ^ t[7][bytes[8]] ^ t[6][bytes[9]] ^
            t[5][bytes[10]] ^ t[4][bytes[11]] ^ t[3][bytes[12]] ^ t[2][bytes[13]] ^ t[1][bytes[14]] ^ t[0][bytes[15]]);
    }
    for (size_t i = 0; i < length; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ t[0][(fcs ^ bytes[i]) & 0xFF]);
    return fcs;
}

uint16_t ComputeFcs(const uint8_t* bytes, size_t length) {
    return static_cast<uint16_t>(UpdateFcs(kFcsInit, bytes, length) ^ 0xFFFF);
}

size_t AppendFcs(uint8_t* packet, size_t length) {
    uint16_t fcs = ComputeFcs(packet, length);
    packet[length] = static_cast<uint8_t>(fcs & 0xFF);
    packet[length + 1] = static_cast<uint8_t>(fcs >> 8);
    return length + 2;
}

bool CheckFcs(const uint8_t* bytes, size_t length) { return UpdateFcs(kFcsInit, bytes, length) == kFcsGood; }

size_t EscapeTo(const uint8_t* bytes, size_t length, uint8_t* out) {
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        size_t next = NextToEscape(bytes, i, length);
        CopyRun(out + written, bytes + i, next - i);
        written += next - i;
        if (next == length) break;
        out[written++] = kEscape;
        out[written++] = static_cast<uint8_t>(bytes[next] ^ kEscapeXor);
        i = next + 1;
    }
    return written;
}

size_t UnescapeTo(const uint8_t* bytes, size_t length, uint8_t* out) {
    size_t written = 0;
    size_t i = 0;
    while (i < length) {
        const void* found = std::memchr(bytes + i, kEscape, length - i);
        size_t next = found != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(found) - bytes) : length;
        CopyRun(out + written, bytes + i, next - i);
        written += next - i;
        if (next + 1 >= length) break;  // the end, or a lone escape with nothing after it
        out[written++] = static_cast<uint8_t>(bytes[next + 1] ^ kEscapeXor);
        i = next + 2;
    }
    return written;
}

void EscapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out) {
    size_t start = out.size();
    out.resize(start + 2 * length);
    out.resize(start + EscapeTo(bytes, length, out.data() + start));
}

void UnescapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out) {
    size_t start = out.size();
    out.resize(start + length);
    out.resize(start + UnescapeTo(bytes, length, out.data() + start));
}

std::vector<uint8_t> BuildFrame(const uint8_t* packet, size_t length, bool leadingFlag) {
    uint16_t fcs = ComputeFcs(packet, length);
    const uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)};
    std::vector<uint8_t> out(MaxFrameLength(length));
    size_t n = 0;
    if (leadingFlag) out[n++] = kFlag;
    n += EscapeTo(packet, length, out.data() + n);
    n += EscapeTo(fcsBytes, sizeof fcsBytes, out.data() + n);
    out[n++] = kFlag;
    out.resize(n);
    return out;
}

std::vector<uint8_t> BuildStreamWriteFrame(const uint8_t* data, uint32_t address, size_t length) {
    const uint8_t header[5] = {0x07, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                               static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    uint16_t reg = UpdateFcs(kFcsInit, header, sizeof header);
    reg = UpdateFcs(reg, data, length);
    uint16_t fcs = static_cast<uint16_t>(reg ^ 0xFFFF);
    const uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)};
    std::vector<uint8_t> out(MaxFrameLength(sizeof header + length));
    size_t n = 0;
    out[n++] = kFlag;
    n += EscapeTo(header, sizeof header, out.data() + n);
    n += EscapeTo(data, length, out.data() + n);
    n += EscapeTo(fcsBytes, sizeof fcsBytes, out.data() + n);
    out[n++] = kFlag;
    out.resize(n);
    return out;
}

}  // namespace frame
