#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Core DIAG packets of a card's normal firmware: building a request from the link's
// command record and parsing a reply into the link's reply record. Pure functions,
// no I/O: the DiagCommands methods are the thin steps around the exchange.
namespace diag_packet {

// Command codes.
inline constexpr uint8_t kEsn = 0x01;
inline constexpr uint8_t kStatus = 0x0C;
inline constexpr uint8_t kNvRead = 0x26;
inline constexpr uint8_t kNvWrite = 0x27;
inline constexpr uint8_t kModeChange = 0x29;
inline constexpr uint8_t kVersionStrings = 0x39;
inline constexpr uint8_t kSwitchToDownloader = 0x3A;
inline constexpr uint8_t kSpc = 0x41;
inline constexpr uint8_t kSubsystem = 0x4B;
inline constexpr uint8_t kBuildText = 0x7C;

// Values of the 0x29 mode field.
inline constexpr uint16_t kModeOffline = 1;
inline constexpr uint16_t kModeReset = 2;
inline constexpr uint16_t kMode4 = 4;

inline constexpr size_t kNvDataSize = 128;
inline constexpr size_t kNvPacketSize = 133;  // code, item 16, data 128, status 16
inline constexpr size_t kSpcLength = 6;
inline constexpr size_t kBuildTextSize = 256;
inline constexpr size_t kVersionBlockSize = 303;
inline constexpr size_t kVersionSlotSize = 31;
inline constexpr size_t kVersionSlots = 9;
inline constexpr size_t kImeiDigits = 15;
inline constexpr uint16_t kImeiItem = 550;

// Places in the reply record (byte 0 is always the reply's command code).
inline constexpr size_t kRecordEsn = 4;
inline constexpr size_t kRecordNvItem = 2;
inline constexpr size_t kRecordNvData = 4;
inline constexpr size_t kRecordNvStatus = 132;
inline constexpr size_t kRecordMode = 2;
inline constexpr size_t kRecordModemStatus = 2;
inline constexpr size_t kRecordBuildBytes = 1;
inline constexpr size_t kRecordBuildWords = 4;
inline constexpr size_t kRecordBuildText = 12;
inline constexpr size_t kRecordVersion12 = 280;  // slot 9: the 12-character field
inline constexpr size_t kRecordVersion9 = 293;   // the 9-character field

// The modem status poll always goes out as these four bytes.
inline constexpr uint8_t kModemStatusPacket[4] = {0x4B, 0x04, 0x0E, 0x00};

// Command record fillers: the record holds the packet bytes at their packet places.
void FillNvRequest(std::span<uint8_t> record, uint8_t code, uint16_t item, std::span<const uint8_t, kNvDataSize> data);
void FillModeRequest(std::span<uint8_t> record, uint16_t mode);
void FillSpcRequest(std::span<uint8_t> record, const std::string& spc);

// Packet length of a core DIAG command code; 0 for a code this set does not build.
size_t RequestLength(uint8_t code);
// The request packet for the command record; false when the code is not one of ours.
bool BuildRequest(std::span<const uint8_t> record, std::vector<uint8_t>& packet);

// Parses an intact reply packet (FCS removed) into the reply record. rawLength is the
// byte count read from the port, which picks the version-string layout. Returns
// nullptr on success, otherwise the reason for the link's error text. Only bytes the
// reply actually holds are read.
const char* ParseReply(std::span<const uint8_t> packet, uint16_t rawLength, std::span<uint8_t> record);

// Whether an intact reply packet answers the request packet: a reply echoes its
// request's command code, and the NV read and write, the mode change and the modem
// status poll also echo the item, the mode or the sub-command. A reply meant for
// another request (another program on the port, a late answer) would otherwise be
// taken for this one. nullptr when it answers, otherwise the reason.
const char* ReplyAnswers(std::span<const uint8_t> request, std::span<const uint8_t> packet);

// The version-string reply: fields copied into slots of 31 bytes from record offset 1;
// fields the reply does not reach leave the record as it was.
void ParseVersionStrings(std::span<const uint8_t> packet, uint16_t rawLength, std::span<uint8_t> record);
// Slots 0 to 8 as NUL-terminated texts at block offset 1 + 31k; byte 0 is not written.
void CopyVersionSlots(std::span<const uint8_t> record, std::span<uint8_t, kVersionBlockSize> block);

// IMEI digits (values 0 to 9) out of NV item 550: byte 0 a length, the first digit in
// byte 1's high nibble, then low and high nibbles of bytes 2 to 8.
void UnpackImei(std::span<const uint8_t, kNvDataSize> item, std::span<uint8_t, kImeiDigits> digits);

// True for six ASCII digits.
bool IsValidSpc(const std::string& spc);

}  // namespace diag_packet
