/*
 * Converts NV records to and from the 136-byte little-endian layout of the backup file, and reads
 * the IMEI back out of a parsed file. AppendRecord builds a file record by record through
 * EncodeRecord, and ParseRecords splits a whole file into DecodeRecord calls. BackupImei and
 * ImeiText turn the parsed records into the digit text that the archive uses as a folder name.
 */
#include "nv/NvBackupFile.h"

#include <algorithm>
#include <cstring>

#include "commands/DiagPackets.h"
#include "platform/ByteOrder.h"

namespace nv_file {

void EncodeRecord(const NvRecord& record, std::span<uint8_t, kRecordSize> out) {
    // Zeroing first keeps the reserved bytes 2-3 and 134-135 at zero, since only item, data and
    // status are written after it.
    std::fill(out.begin(), out.end(), 0);
    PutLe16(out.data() + kItemOffset, record.item);
    std::memcpy(out.data() + kDataOffset, record.data.data(), kDataSize);
    // A status of -1 is stored as 0xFFFF and comes back as -1 through the int16_t cast in
    // DecodeRecord.
    PutLe16(out.data() + kStatusOffset, static_cast<uint16_t>(record.status));
}

void AppendRecord(const NvRecord& record, std::string& file) {
    std::array<uint8_t, kRecordSize> bytes{};
    EncodeRecord(record, bytes);
    file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

NvRecord DecodeRecord(std::span<const uint8_t, kRecordSize> bytes) {
    NvRecord record;
    record.item = GetLe16(bytes.data() + kItemOffset);
    std::memcpy(record.data.data(), bytes.data() + kDataOffset, kDataSize);
    record.status = static_cast<int16_t>(GetLe16(bytes.data() + kStatusOffset));
    return record;
}

bool ParseRecords(std::span<const uint8_t> bytes, std::vector<NvRecord>& records) {
    records.clear();
    // A 272-byte file gives two records, while a 273-byte file is rejected and records stays
    // empty.
    if (bytes.size() % kRecordSize != 0) return false;
    records.reserve(bytes.size() / kRecordSize);
    for (size_t at = 0; at < bytes.size(); at += kRecordSize)
        records.push_back(DecodeRecord(bytes.subspan(at).first<kRecordSize>()));
    return true;
}

std::optional<std::array<uint8_t, 15>> BackupImei(const std::vector<NvRecord>& records) {
    static_assert(diag_packet::kImeiDigits == 15 && diag_packet::kNvDataSize == kDataSize);
    for (const NvRecord& record : records) {
        // An item 550 record with any status other than 0 is passed over, so a later well-read
        // copy can still supply the IMEI.
        if (record.item != diag_packet::kImeiItem || record.status != kStatusDone) continue;
        std::array<uint8_t, 15> digits{};
        diag_packet::UnpackImei(record.data, digits);
        return digits;
    }
    return std::nullopt;
}

std::string ImeiText(std::span<const uint8_t, 15> digits) {
    std::string text;
    // A nibble above 9 (a damaged item) shows as '?' rather than as a wrong digit.
    for (uint8_t digit : digits) text += digit <= 9 ? char('0' + digit) : '?';
    return text;
}

bool IsValidImei(std::span<const uint8_t, 15> digits) {
    // Both tests must hold: fifteen 0xF nibbles fail the first and fifteen zeros fail the second.
    return std::all_of(digits.begin(), digits.end(), [](uint8_t digit) { return digit <= 9; }) &&
           std::any_of(digits.begin(), digits.end(), [](uint8_t digit) { return digit != 0; });
}

}  // namespace nv_file
