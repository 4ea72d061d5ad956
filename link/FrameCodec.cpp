#include "link/FrameCodec.h"

#include <array>

namespace frame {

namespace {

constexpr std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t v = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? static_cast<uint16_t>((v >> 1) ^ 0x8408) : static_cast<uint16_t>(v >> 1);
        table[i] = v;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x1189 && kTable[2] == 0x2312, "FCS-16 table");

}  // namespace

uint16_t UpdateFcs(uint16_t fcs, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) fcs = static_cast<uint16_t>((fcs >> 8) ^ kTable[(fcs ^ bytes[i]) & 0xFF]);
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

void EscapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = bytes[i];
        if (b == kFlag || b == kEscape) {
            out.push_back(kEscape);
            out.push_back(static_cast<uint8_t>(b ^ kEscapeXor));
        } else {
            out.push_back(b);
        }
    }
}

void UnescapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out) {
    for (size_t i = 0; i < length; ++i) {
        if (bytes[i] == kEscape) {
            if (i + 1 >= length) break;
            out.push_back(static_cast<uint8_t>(bytes[++i] ^ kEscapeXor));
        } else {
            out.push_back(bytes[i]);
        }
    }
}

std::vector<uint8_t> BuildFrame(const uint8_t* packet, size_t length, bool leadingFlag) {
    std::vector<uint8_t> withFcs(packet, packet + length);
    withFcs.resize(length + 2);
    AppendFcs(withFcs.data(), length);
    std::vector<uint8_t> out;
    out.reserve(withFcs.size() * 2 + 2);
    if (leadingFlag) out.push_back(kFlag);
    EscapeInto(withFcs.data(), withFcs.size(), out);
    out.push_back(kFlag);
    return out;
}

std::vector<uint8_t> BuildStreamWriteFrame(const uint8_t* data, uint32_t address, size_t length) {
    uint8_t header[5] = {0x07, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8),
                         static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 24)};
    uint16_t reg = UpdateFcs(kFcsInit, header, sizeof header);
    reg = UpdateFcs(reg, data, length);
    uint16_t fcs = static_cast<uint16_t>(reg ^ 0xFFFF);
    uint8_t fcsBytes[2] = {static_cast<uint8_t>(fcs & 0xFF), static_cast<uint8_t>(fcs >> 8)};
    std::vector<uint8_t> out;
    out.reserve((sizeof header + length + 2) * 2 + 2);
    out.push_back(kFlag);
    EscapeInto(header, sizeof header, out);
    EscapeInto(data, length, out);
    EscapeInto(fcsBytes, 2, out);
    out.push_back(kFlag);
    return out;
}

}  // namespace frame
