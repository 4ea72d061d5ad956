#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The RAM loader's streaming download protocol as pure functions: request packets
// (multi-byte fields little-endian), reply parsing for single exchanges and for
// bursts of write acknowledgements. No I/O here.
namespace stream {

// Request codes.
constexpr uint8_t kHello = 0x01;
constexpr uint8_t kWrite = 0x07;
constexpr uint8_t kNop = 0x09;
constexpr uint8_t kReset = 0x0B;
constexpr uint8_t kClose = 0x15;
constexpr uint8_t kSecurityMode = 0x17;
constexpr uint8_t kPartitionTable = 0x19;
constexpr uint8_t kOpenMultiImage = 0x1B;
// Reply codes that carry something.
constexpr uint8_t kBlockWritten = 0x08;
constexpr uint8_t kError = 0x0D;
constexpr uint8_t kPartitionAnswer = 0x1A;
constexpr uint8_t kClosed = 0x16;  // the close's answer

constexpr char kHelloMagic[] = "QCOM fast download protocol host";  // 32 characters, sent without terminator
constexpr size_t kHelloMagicLength = 32;
constexpr uint8_t kHelloVersion = 2;
constexpr uint8_t kHelloCompatibleVersion = 2;
constexpr uint8_t kHelloFeatureBits = 3;
constexpr uint8_t kNopIdentifier = 0x11;
// A stream write carries at most this many data bytes.
constexpr size_t kMaxWriteData = 1024;
// Partition tables and open-multi-image data travel through the 1024-byte extra-data area.
constexpr size_t kMaxExtraData = 1024;

std::vector<uint8_t> HelloPacket();
std::vector<uint8_t> SecurityModePacket(uint8_t mode);
std::vector<uint8_t> PartitionTablePacket(bool override, const uint8_t* table, size_t length);
std::vector<uint8_t> OpenMultiImagePacket(uint8_t type, const uint8_t* data, size_t length);
std::vector<uint8_t> WritePacket(uint32_t address, const uint8_t* data, size_t length);
std::vector<uint8_t> SimplePacket(uint8_t code);  // close, reset
std::vector<uint8_t> NopPacket();

// Image types whose open carries the extra data (4 to 8, 10, 12 to 18).
bool OpenCarriesData(uint8_t type);

// Command record layout (parameters little-endian at fixed places after the code);
// partition tables and open-multi-image data come from the extra data.
constexpr size_t kRecordMode = 1;     // security mode, 8-bit
constexpr size_t kRecordType = 1;     // image type, 8-bit
constexpr size_t kRecordAddress = 1;  // stream write, 32-bit
constexpr size_t kRecordLength = 5;   // stream write data length, 16-bit (not on the wire)
constexpr size_t kRecordData = 7;
// The packet for the command in the record; empty when the record or the extra data
// cannot hold what they claim.
std::vector<uint8_t> PacketFromRecord(const uint8_t* record, size_t recordSize, const uint8_t* extra,
                                      size_t extraLength, bool partitionOverride);

// Text for a streaming error code.
const char* ErrorText(uint32_t code);

// Parses an unframed reply (without FCS) of a single exchange into the reply record
// (byte 0 is set by the caller). Failures put a reason into errorText; a partition
// answer with status 1 also sets overrideFlag.
bool ParseReply(const uint8_t* packet, size_t length, uint8_t* record, size_t recordSize, std::string& errorText,
                bool& overrideFlag);

// One intact frame of a burst.
struct BurstItem {
    enum class Kind { Ignored, BlockWritten, Error };
    Kind kind = Kind::Ignored;
    uint32_t value = 0;  // acknowledged address, or error code
};
BurstItem ClassifyBurstPacket(const uint8_t* packet, size_t length);

}  // namespace stream
