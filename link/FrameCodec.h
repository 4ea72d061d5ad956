#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Asynchronous HDLC-like framing of the DIAG port: packet, FCS-16 (low byte first),
// 0x7E and 0x7D escaped as 0x7D, byte ^ 0x20, closing 0x7E (and for the download
// protocols an opening 0x7E too). Pure functions: no I/O, no state.
namespace frame {

constexpr uint8_t kFlag = 0x7E;
constexpr uint8_t kEscape = 0x7D;
constexpr uint8_t kEscapeXor = 0x20;
constexpr uint16_t kFcsInit = 0xFFFF;
constexpr uint16_t kFcsGood = 0xF0B8;

// Running FCS-16 (CRC-16/X.25 register) over bytes, starting from fcs.
uint16_t UpdateFcs(uint16_t fcs, const uint8_t* bytes, size_t length);
// Final FCS of a packet: the complemented register.
uint16_t ComputeFcs(const uint8_t* bytes, size_t length);
// Stores the FCS after length bytes (low byte first); returns length + 2.
size_t AppendFcs(uint8_t* packet, size_t length);
// True when the register over packet and its two FCS bytes is the good residue.
bool CheckFcs(const uint8_t* bytes, size_t length);

// Writes the escaped form of bytes to out, which must hold 2 * length bytes; returns
// the count written.
size_t EscapeTo(const uint8_t* bytes, size_t length, uint8_t* out);
// Unescapes bytes into out, which must hold length bytes (0x7D takes the next byte ^ 0x20;
// a trailing lone 0x7D is dropped); returns the count written.
size_t UnescapeTo(const uint8_t* bytes, size_t length, uint8_t* out);

// Appends the escaped form of bytes to out.
void EscapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out);
// Unescapes bytes into out (0x7D takes the next byte ^ 0x20; a trailing lone 0x7D is dropped).
void UnescapeInto(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out);

// Whole frame for a packet: optional opening flag, escaped packet and FCS, closing flag.
std::vector<uint8_t> BuildFrame(const uint8_t* packet, size_t length, bool leadingFlag);

// A streaming write frame built straight from its data: 0x7E, escaped header
// (0x07, 32-bit address low byte first), escaped data, escaped FCS, 0x7E.
std::vector<uint8_t> BuildStreamWriteFrame(const uint8_t* data, uint32_t address, size_t length);

}  // namespace frame
