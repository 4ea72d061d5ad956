/*
 * Builds the streaming loader's request packets and reads its replies, with no I/O.
 * PacketFromRecord turns a command record (code in byte 0, parameters at the kRecord offsets) plus
 * the extra-data area into one packet through the per-request builders. ParseReply judges the
 * reply of a single exchange, and ClassifyBurstPacket sorts each frame of a write burst into a
 * block acknowledgement, an error or something ignored. Multi-byte fields go through the
 * little-endian helpers.
 */
#include "download/StreamPackets.h"

#include <cstring>

#include "download/DownloadTexts.h"
#include "platform/ByteOrder.h"
#include "platform/TextFormat.h"

namespace stream {

namespace {

void Append(std::vector<uint8_t>& p, const uint8_t* data, size_t length) {
    // Zero length adds nothing and leaves data unread, so callers may pass a null pointer with it.
    if (length > 0) p.insert(p.end(), data, data + length);
}

// Reads a 32-bit little-endian field, taking missing bytes as 0.
uint32_t Le32At(const uint8_t* packet, size_t length, size_t index) {
    // Example: length 3 and index 1 copy packet[1] and packet[2], while bytes[2] and bytes[3] stay
    // 0. A short error reply still yields a code without reading past its end.
    uint8_t bytes[4] = {};
    for (size_t i = 0; i < 4; ++i)
        if (index + i < length) bytes[i] = packet[index + i];
    return GetLe32(bytes);
}

// Answers to the request whose code is one less; nothing in them is read.
bool IsPlainAnswer(uint8_t code) {
    // Each listed code is even and follows its request by one: 0x02 answers hello 0x01, and 0x16
    // answers close 0x15. Block written 0x08 and partition answer 0x1A are absent because their
    // bodies are read elsewhere.
    switch (code) {
        case 0x02:
        case 0x04:
        case 0x06:
        case 0x0A:
        case 0x0C:
        case 0x0E:
        case 0x10:
        case 0x12:
        case 0x14:
        case 0x16:
        case 0x18:
        case 0x1C:
        case 0x1E: return true;
        default: return false;
    }
}

}  // namespace

std::vector<uint8_t> HelloPacket() {
    // Layout is code, the 32 magic characters without terminator, version, compatible version and
    // feature bits: 36 bytes in all.
    std::vector<uint8_t> p{kHello};
    Append(p, reinterpret_cast<const uint8_t*>(kHelloMagic), kHelloMagicLength);
    p.push_back(kHelloVersion);
    p.push_back(kHelloCompatibleVersion);
    p.push_back(kHelloFeatureBits);
    return p;
}

std::vector<uint8_t> SecurityModePacket(uint8_t mode) { return {kSecurityMode, mode}; }

std::vector<uint8_t> PartitionTablePacket(bool override, const uint8_t* table, size_t length) {
    // Byte 1 is the override flag as 0 or 1, and the table follows unchanged.
    std::vector<uint8_t> p{kPartitionTable, static_cast<uint8_t>(override ? 1 : 0)};
    Append(p, table, length);
    return p;
}

// Example: type 9 or 11 opens with code and type only, while type 10 also carries the extra data.
bool OpenCarriesData(uint8_t type) { return (type >= 4 && type <= 8) || type == 10 || (type >= 12 && type <= 18); }

std::vector<uint8_t> OpenMultiImagePacket(uint8_t type, const uint8_t* data, size_t length) {
    std::vector<uint8_t> p{kOpenMultiImage, type};
    if (OpenCarriesData(type)) Append(p, data, length);
    return p;
}

std::vector<uint8_t> WritePacket(uint32_t address, const uint8_t* data, size_t length) {
    // The first five bytes hold the code and the 4 address bytes before the data, so a 1024-byte
    // block becomes a 1029-byte packet.
    std::vector<uint8_t> p(5);
    p[0] = kWrite;
    PutLe32(&p[1], address);
    Append(p, data, length);
    return p;
}

std::vector<uint8_t> SimplePacket(uint8_t code) { return {code}; }

std::vector<uint8_t> NopPacket() { return {kNop, kNopIdentifier}; }

std::vector<uint8_t> PacketFromRecord(const uint8_t* record, size_t recordSize, const uint8_t* extra,
                                      size_t extraLength, bool partitionOverride) {
    // Every record must reach kRecordData (7 bytes), even for requests that read only byte 0; a
    // shorter record gives an empty packet.
    if (recordSize < kRecordData) return {};
    switch (record[0]) {
        case kHello: return HelloPacket();
        case kSecurityMode: return SecurityModePacket(record[kRecordMode]);
        case kPartitionTable: return PartitionTablePacket(partitionOverride, extra, extraLength);
        case kOpenMultiImage: return OpenMultiImagePacket(record[kRecordType], extra, extraLength);
        case kWrite: {
            // The length field lives in the record only, and the packet carries just address and
            // data. Example: recordSize 1031 allows up to 1024 data bytes, while a length of 1025,
            // or one past the record's end, gives an empty packet.
            size_t length = GetLe16(record + kRecordLength);
            if (length > recordSize - kRecordData || length > kMaxWriteData) return {};
            return WritePacket(GetLe32(record + kRecordAddress), record + kRecordData, length);
        }
        case kNop: return NopPacket();
        // Close, reset and any other code go out as the code byte alone.
        default: return SimplePacket(record[0]);
    }
}

const char* ErrorText(uint32_t code) { return download_text::StreamErrorText(code); }

bool ParseReply(const uint8_t* packet, size_t length, uint8_t* record, size_t recordSize, std::string& errorText,
                bool& overrideFlag) {
    // An empty reply is reported as unexpected code 0.
    if (length == 0) {
        errorText = StringPrintf(download_text::kUnexpectedReply, 0u);
        return false;
    }
    const uint8_t code = packet[0];
    // Here a block-written reply succeeds on its code alone; its address is read only in bursts.
    if (IsPlainAnswer(code) || code == kBlockWritten) return true;
    switch (code) {
        case kError: {
            uint32_t error = Le32At(packet, length, 1);
            // The error code goes into record bytes 1 to 4 only when the record has room for them.
            if (recordSize >= 5) PutLe32(record + 1, error);
            errorText = ErrorText(error);
            return false;
        }
        case kPartitionAnswer: {
            // A partition answer without its status byte falls through to the unexpected-reply
            // text.
            if (length < 2) break;
            const uint8_t status = packet[1];
            if (status == 0) return true;
            // Status 1: the loader holds a different table and wants it sent with override.
            if (status == 1) overrideFlag = true;
            // Any nonzero status fails with its number in the text. Only status 1 also sets
            // overrideFlag, so the caller can send the table again with override.
            errorText = StringPrintf(download_text::kPartitionStatus, status);
            return false;
        }
        default: break;
    }
    errorText = StringPrintf(download_text::kUnexpectedReply, code);
    return false;
}

BurstItem ClassifyBurstPacket(const uint8_t* packet, size_t length) {
    BurstItem item;
    if (length == 0) return item;
    // A written acknowledgement shorter than 5 bytes has no full address and stays Ignored. An
    // error frame is accepted at any length, with missing code bytes read as 0.
    if (packet[0] == kBlockWritten && length >= 5) {
        item.kind = BurstItem::Kind::BlockWritten;
        item.value = GetLe32(packet + 1);
    } else if (packet[0] == kError) {
        item.kind = BurstItem::Kind::Error;
        item.value = Le32At(packet, length, 1);
    }
    return item;
}

}  // namespace stream
