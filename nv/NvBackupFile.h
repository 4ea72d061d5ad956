#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The NV backup file (ChannelN.nvm): a plain sequence of 136-byte records, no header,
// little-endian. Record: item u16, 2 reserved zero bytes, the item's 128 data bytes,
// status i16 (0 read well, 1..10 the card's NV status, -1 no answer), 2 reserved zero
// bytes. Besides it, the sixteen RF calibration files, byte copies of card files.
namespace nv_file {

inline constexpr size_t kRecordSize = 136;
inline constexpr size_t kDataSize = 128;
inline constexpr size_t kItemOffset = 0;
inline constexpr size_t kDataOffset = 4;
inline constexpr size_t kStatusOffset = 132;

inline constexpr int16_t kStatusDone = 0;
inline constexpr int16_t kStatusNotActive = 5;
inline constexpr int16_t kStatusReadOnly = 7;
inline constexpr int16_t kStatusNoAnswer = -1;

struct NvRecord {
    uint16_t item = 0;
    std::array<uint8_t, kDataSize> data{};
    int16_t status = 0;
};

void EncodeRecord(const NvRecord& record, std::span<uint8_t, kRecordSize> out);
// Appends the record's 136 bytes.
void AppendRecord(const NvRecord& record, std::string& file);
NvRecord DecodeRecord(std::span<const uint8_t, kRecordSize> bytes);

// The records of a whole file; false (and no records) when the length is not a
// multiple of 136: a cut record would be taken for item data.
bool ParseRecords(std::span<const uint8_t> bytes, std::vector<NvRecord>& records);

// The IMEI digit values (0..9) of the first record of item 550 that was read well;
// none when the file holds no such record.
std::optional<std::array<uint8_t, 15>> BackupImei(const std::vector<NvRecord>& records);
// Digit values as text ("355555123456789").
std::string ImeiText(std::span<const uint8_t, 15> digits);
// True for fifteen decimal digits that are not all 0. A card without an IMEI reports
// fifteen zeros; an erased item reads as nibbles 0xF, and any nibble above 9 is damage.
bool IsValidImei(std::span<const uint8_t, 15> digits);

// The RF calibration files, in backup and restore order.
inline constexpr size_t kRfFileCount = 16;
inline constexpr std::array<const char*, kRfFileCount> kRfFileNames = {
    "00020457", "00020458", "00020459", "00020460", "00020461", "00020462", "00020475", "00020476",
    "00020477", "00020478", "00020479", "00020480", "00020471", "00020472", "00020473", "00020474"};
inline constexpr const char* kRfCardDirectory = "/nv/item_files/rfnv/";
inline std::string RfCardPath(const char* name) { return std::string(kRfCardDirectory) + name; }

}  // namespace nv_file
