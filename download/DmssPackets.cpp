/*
 * Builds DMSS request packets, either from explicit parameters or from a command record whose
 * little-endian fields are rewritten big-endian for the wire. It also parses reply packets into
 * the caller's reply record and splits a RAM loader into write pieces. Every function is stateless
 * and works only on the buffers passed in.
 */
#include "download/DmssPackets.h"

#include <algorithm>
#include <cstring>

#include "download/DownloadTexts.h"
#include "platform/ByteOrder.h"

namespace dmss {

namespace {

// Bytes past the end of a short reply read as 0, so the parsers below never index beyond the
// packet.
uint8_t ByteAt(const uint8_t* packet, size_t length, size_t index) { return index < length ? packet[index] : 0; }

// The text is cut to fieldSize - 1 bytes and always ends with a 0 byte, so fieldSize must be at
// least 1.
void PutText(uint8_t* field, size_t fieldSize, const char* text) {
    size_t n = std::min(std::strlen(text), fieldSize - 1);
    std::memcpy(field, text, n);
    field[n] = 0;
}

}  // namespace

std::vector<uint8_t> SimplePacket(uint8_t code) { return {code}; }

std::vector<uint8_t> GoPacket(uint16_t segment, uint16_t offset) {
    std::vector<uint8_t> p(5);
    p[0] = kGo;
    PutBe16(&p[1], segment);
    PutBe16(&p[3], offset);
    return p;
}

std::vector<uint8_t> Write32Packet(uint32_t address, const uint8_t* data, uint16_t length) {
    // The layout is code, 4-byte address, 2-byte length, then the data, so a 1017-byte piece gives
    // a 1024-byte packet.
    std::vector<uint8_t> p(7 + static_cast<size_t>(length));
    p[0] = kWrite32;
    PutBe32(&p[1], address);
    PutBe16(&p[5], length);
    if (length > 0) std::memcpy(&p[7], data, length);
    return p;
}

std::vector<uint8_t> PacketFromRecord(const uint8_t* record, size_t recordSize) {
    // A record shorter than 7 bytes yields an empty packet, even for codes that would need only
    // byte 0.
    if (recordSize < kRecordData) return {};
    switch (record[0]) {
        case kGo: return GoPacket(GetLe16(record + kRecordSegment), GetLe16(record + kRecordOffset));
        case kWrite32: {
            uint16_t length = GetLe16(record + kRecordLength);
            // The claimed length must fit in the bytes after the header: a 100-byte record allows
            // at most 93.
            if (length > recordSize - kRecordData) return {};
            return Write32Packet(GetLe32(record + kRecordAddress), record + kRecordData, length);
        }
        // Any other code, including nop, params and reset, becomes a one-byte packet.
        default: return SimplePacket(record[0]);
    }
}

uint32_t FlashSizeFromCode(uint8_t code) {
    switch (code) {
        case 1: return 0x80000;
        case 2:
        case 3: return 0x100000;
        case 4: return 0x200000;
        case 5: return 0x400000;
        case 6: return 0x800000;
        default: return 0;
    }
}

void FillParamsBlock(const uint8_t* packet, size_t length, uint8_t* block) {
    std::memset(block, 0, kParamsBlockSize);
    block[0] = ByteAt(packet, length, 0);
    block[1] = ByteAt(packet, length, 1);                                         // protocol version
    block[2] = ByteAt(packet, length, 2);                                         // lowest compatible version
    for (size_t i = 0; i < 4; ++i) block[4 + i] = ByteAt(packet, length, 3 + i);  // largest write block, as received
    block[8] = ByteAt(packet, length, 7);                                         // model
    const uint8_t sizeCode = ByteAt(packet, length, 8);
    block[9] = sizeCode;
    PutLe32(block + 12, FlashSizeFromCode(sizeCode));
    const uint8_t flashType = ByteAt(packet, length, 9);
    // Byte 9 keeps the raw size code, while these two copies store 0 for out-of-range values.
    block[16] = flashType > 34 ? 0 : flashType;
    block[17] = sizeCode > 6 ? 0 : sizeCode;
    PutText(block + 18, 64, download_text::kUnknownText);
    PutText(block + 82, kParamsBlockSize - 82, download_text::kUnknownText);
}

bool ParseReply(const uint8_t* packet, size_t length, uint8_t* record, size_t recordSize, std::string& errorText) {
    // An empty reply counts as success and leaves the record untouched.
    if (length == 0) return true;
    switch (packet[0]) {
        case kNak: {
            // The reason is big-endian in bytes 1 and 2, so the bytes 00 07 give reason 7.
            uint16_t reason = static_cast<uint16_t>((ByteAt(packet, length, 1) << 8) | ByteAt(packet, length, 2));
            errorText = download_text::DmssNakText(reason);
            return false;
        }
        case kParamsReply:
            // A record smaller than 212 bytes is left unfilled, yet the reply still counts as
            // success.
            if (recordSize >= kParamsBlockSize) FillParamsBlock(packet, length, record);
            return true;
        case kVersionReply: {
            size_t n = ByteAt(packet, length, 1);
            // The copy is clamped by the claimed count, the bytes present and the record room: a
            // claim of 20 in a 10-byte packet copies 8.
            n = std::min({n, length >= 2 ? length - 2 : 0, recordSize > 2 ? recordSize - 2 : 0});
            if (recordSize > 1) record[1] = ByteAt(packet, length, 1);
            if (n > 0) std::memcpy(record + 2, packet + 2, n);
            return true;
        }
        case kReply13:
            for (size_t i = 1; i <= 5 && i < recordSize; ++i) record[i] = ByteAt(packet, length, i);
            return true;
        default: return true;
    }
}

std::vector<LoaderPiece> SplitLoader(size_t length) {
    std::vector<LoaderPiece> pieces;
    size_t offset = 0;
    // A full piece is cut only while 1018 or more bytes remain: 2034 bytes give 1017 + 1017, and
    // 2035 bytes give 1017 + 1017 + 1.
    while (length - offset >= kLoaderPieceSize + 1) {
        pieces.push_back({static_cast<uint32_t>(kLoaderAddress + offset), offset, kLoaderPieceSize});
        offset += kLoaderPieceSize;
    }
    pieces.push_back({static_cast<uint32_t>(kLoaderAddress + offset), offset, length - offset});
    return pieces;
}

}  // namespace dmss
