#include "nv/RfFileTransfer.h"

#include <algorithm>
#include <array>
#include <span>

#include "commands/DiagCommands.h"
#include "platform/AtomicFile.h"

namespace {

constexpr uint32_t kBlock = 512;

// Reads the open card file, each block at the offset of the bytes received so far.
RfBackupResult ReadOpenCardFile(DiagCommands& link, std::string& bytes) {
    uint32_t size = 0;
    if (!link.EfsFileSize(size)) return RfBackupResult::kTransferFailed;
    if (size == 0) return RfBackupResult::kNotOnCard;
    std::array<uint8_t, kBlock> block{};
    uint32_t received = 0;
    while (received < size) {
        uint32_t got = 0;
        if (!link.EfsRead(std::min(kBlock, size - received), received, got, block))
            return RfBackupResult::kTransferFailed;
        // A card that delivers nothing would otherwise be asked for ever.
        if (got == 0) return RfBackupResult::kTransferFailed;
        bytes.append(reinterpret_cast<const char*>(block.data()), got);
        received += got;
    }
    return RfBackupResult::kSaved;
}

// Writes the bytes into the open card file in blocks of 512 at offsets 0, 512, ...,
// ending with the first block shorter than the rest (an empty file is one empty block).
bool WriteOpenCardFile(DiagCommands& link, const std::string& bytes) {
    uint32_t size = 0;
    if (!link.EfsFileSize(size)) return false;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t offset = 0;
    for (;;) {
        if (link.StopRequested()) return false;
        const size_t rest = bytes.size() - offset;
        const size_t length = std::min<size_t>(rest, kBlock);
        if (!link.EfsWrite(static_cast<uint32_t>(offset), std::span<const uint8_t>(data + offset, length)))
            return false;
        offset += length;
        if (rest <= kBlock) return true;
    }
}

}  // namespace

RfBackupResult BackupRfFile(DiagCommands& link, const std::string& pcPath, const std::string& cardPath) {
    if (!link.EfsOpen(cardPath))
        return link.EfsRefusedByCard() ? RfBackupResult::kNotOnCard : RfBackupResult::kTransferFailed;
    std::string bytes;
    const RfBackupResult read = ReadOpenCardFile(link, bytes);
    link.EfsClose();  // reading is complete either way; a refused close changes nothing read
    if (read != RfBackupResult::kSaved) return read;
    return WriteFileAtomically(pcPath, bytes) ? RfBackupResult::kSaved : RfBackupResult::kNotWritten;
}

bool RestoreRfFile(DiagCommands& link, const std::string& pcPath, const std::string& cardPath) {
    std::string bytes;
    if (!ReadWholeFile(pcPath, bytes)) return false;
    if (link.StopRequested() || !link.EfsOpen(cardPath)) return false;
    const bool written = WriteOpenCardFile(link, bytes);
    // The card may keep a written file only once it is closed. One cut short by the
    // line's stop is closed as well, or the card's one descriptor would stay taken.
    const bool closed = link.EfsClose();
    return written && closed;
}
