#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The boot downloader's DMSS protocol as pure functions: request packets (multi-byte
// fields big-endian on the wire), reply parsing into the link's reply record, and
// the split of the RAM loader into write pieces. No I/O here.
namespace dmss {

// Request codes.
constexpr uint8_t kGo = 0x05;
constexpr uint8_t kNop = 0x06;
constexpr uint8_t kParams = 0x07;
constexpr uint8_t kReset = 0x0A;
constexpr uint8_t kWrite32 = 0x0F;
// Reply codes.
constexpr uint8_t kAck = 0x02;
constexpr uint8_t kNak = 0x03;
constexpr uint8_t kParamsReply = 0x08;
constexpr uint8_t kVersionReply = 0x0D;
constexpr uint8_t kReply13 = 0x13;

constexpr size_t kParamsBlockSize = 212;
// Where the RAM loader goes and runs, and the largest piece written at once.
constexpr uint32_t kLoaderAddress = 0x00100000;
constexpr uint16_t kLoaderSegment = 0x0010;
constexpr uint16_t kLoaderOffset = 0x0000;
constexpr size_t kLoaderPieceSize = 1017;

std::vector<uint8_t> SimplePacket(uint8_t code);  // nop, params, reset
std::vector<uint8_t> GoPacket(uint16_t segment, uint16_t offset);
std::vector<uint8_t> Write32Packet(uint32_t address, const uint8_t* data, uint16_t length);

// Command record layout (parameters little-endian at fixed places after the code).
constexpr size_t kRecordSegment = 1;  // 16-bit
constexpr size_t kRecordOffset = 3;   // 16-bit
constexpr size_t kRecordAddress = 1;  // 32-bit
constexpr size_t kRecordLength = 5;   // 16-bit
constexpr size_t kRecordData = 7;
// The packet for the command in a command record of recordSize bytes; empty when
// the record cannot hold what it claims.
std::vector<uint8_t> PacketFromRecord(const uint8_t* record, size_t recordSize);

// Flash size in bytes for the parameters reply's size code (0 for unknown codes).
uint32_t FlashSizeFromCode(uint8_t code);
// Fills the 212-byte parameters block from a 0x08 reply packet (missing bytes read as 0).
void FillParamsBlock(const uint8_t* packet, size_t length, uint8_t* block);

// Parses an unframed reply packet (without FCS) into the reply record (byte 0, the
// code, is already set by the caller). A NAK puts its reason text into errorText and
// returns false; every other reply is a success.
bool ParseReply(const uint8_t* packet, size_t length, uint8_t* record, size_t recordSize, std::string& errorText);

// Pieces of a RAM loader of the given length: 1017 bytes each while 1018 or more
// remain, then the rest (a loader of 0 bytes gives one piece of 0 bytes).
struct LoaderPiece {
    uint32_t address;
    size_t offset;
    size_t length;
};
std::vector<LoaderPiece> SplitLoader(size_t length);

}  // namespace dmss
