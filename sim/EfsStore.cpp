/*
 * Serves the station's EFS2 requests from an in-memory map of paths to bytes, with a single open
 * file tracked by open_, openPath_ and its read and write permissions. Handle copies the four
 * request header bytes into every reply, decodes the little-endian command at bytes 2 and 3, and
 * dispatches on it. Open must come first: stat, read, write and close all act on openPath_ and
 * need descriptor word 0. The test knobs turn reads, writes and closes into errors or short
 * transfers.
 */
#include "sim/EfsStore.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteOrder.h"

namespace {

constexpr uint32_t kWriteOnly = 0x001;
constexpr uint32_t kReadWrite = 0x002;
constexpr uint32_t kCreate = 0x040;
constexpr uint32_t kTruncate = 0x200;
constexpr size_t kMaxRead = 512;
// Cap on a write offset, so that one request cannot make a file grow without bound.
constexpr uint32_t kMaxFileSize = 1u << 20;

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
    uint8_t bytes[4];
    PutLe32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// Fails instead of reading past the end; callers that ignore the result keep the zero they set.
bool WordAt(const std::vector<uint8_t>& packet, size_t position, uint32_t& value) {
    if (position + 4 > packet.size()) return false;
    value = GetLe32(packet.data() + position);
    return true;
}

}  // namespace

std::vector<uint8_t> EfsStore::Handle(const std::vector<uint8_t>& packet) {
    if (packet.size() < 4) return {};
    std::vector<uint8_t> reply(packet.begin(), packet.begin() + 4);
    const uint16_t command = GetLe16(&packet[2]);
    uint32_t descriptor = 0;
    const bool hasDescriptor = WordAt(packet, 4, descriptor);
    // Stat, read, write and close work only with a file open and the word at byte 4 equal to 0; a
    // packet too short to hold it counts as a bad descriptor.
    const bool fileOk = open_ && hasDescriptor && descriptor == 0;

    switch (command) {
        case kOpen: {
            uint32_t flags = 0, permissions = 0;
            // Open layout: flags at byte 4, permissions at 8, NUL-terminated path from byte 12; a
            // packet with no NUL after byte 12 is refused with EINVAL.
            auto nul = packet.size() > 12 ? std::find(packet.begin() + 12, packet.end(), 0) : packet.end();
            if (!WordAt(packet, 4, flags) || !WordAt(packet, 8, permissions) || nul == packet.end()) {
                AppendLe32(reply, UINT32_MAX);
                AppendLe32(reply, kInvalid);
                return reply;
            }
            std::string path(packet.begin() + 12, nul);
            auto file = files.find(path);
            // A missing file without the create flag fails and also drops any file already open,
            // so later reads get a bad descriptor.
            if (file == files.end() && !(flags & kCreate)) {
                open_ = false;
                AppendLe32(reply, UINT32_MAX);
                AppendLe32(reply, kNoEntry);
                return reply;
            }
            if (file == files.end() || (flags & kTruncate)) files[path].clear();
            // One file open at a time: a new open takes descriptor 0 over.
            open_ = true;
            openPath_ = path;
            // The low two flag bits are the access mode: 1 (write-only) cannot be read, 1 and 2
            // can be written, 0 and 3 can only be read.
            readable_ = (flags & 3) != kWriteOnly;
            writable_ = (flags & 3) == kWriteOnly || (flags & 3) == kReadWrite;
            AppendLe32(reply, 0);
            AppendLe32(reply, 0);
            return reply;
        }
        case kFileStat: {
            uint32_t size = fileOk ? static_cast<uint32_t>(files[openPath_].size()) : 0;
            AppendLe32(reply, fileOk ? 0 : kBadDescriptor);
            AppendLe32(reply, fileOk ? 0100644 : 0);  // mode
            AppendLe32(reply, size);
            AppendLe32(reply, fileOk ? 1 : 0);                          // link count
            for (int i = 0; i < 3; ++i) AppendLe32(reply, 0x3B9ACA00);  // times
            return reply;
        }
        case kRead: {
            uint32_t count = 0, offset = 0;
            WordAt(packet, 8, count);
            WordAt(packet, 12, offset);
            AppendLe32(reply, descriptor);
            AppendLe32(reply, offset);
            uint32_t error = !fileOk || !readable_ ? kBadDescriptor : readError;
            if (error != 0) {
                AppendLe32(reply, UINT32_MAX);
                AppendLe32(reply, error);
                return reply;
            }
            const std::vector<uint8_t>& data = files[openPath_];
            // An offset past the end clamps to the end, giving a zero-byte success. Example: a
            // 1300-byte file with offset 1024 and count 512 gives start 1024 and n = min(512, 512,
            // 276) = 276.
            size_t start = std::min<size_t>(offset, data.size());
            size_t n = std::min({static_cast<size_t>(count), kMaxRead, data.size() - start, size_t(readLimit)});
            AppendLe32(reply, static_cast<uint32_t>(n));
            AppendLe32(reply, 0);
            reply.insert(reply.end(), data.begin() + static_cast<std::ptrdiff_t>(start),
                         data.begin() + static_cast<std::ptrdiff_t>(start + n));
            return reply;
        }
        case kWrite: {
            uint32_t offset = 0;
            WordAt(packet, 8, offset);
            AppendLe32(reply, descriptor);
            AppendLe32(reply, offset);
            // A card file is small; an offset far beyond any of them is refused.
            if (!fileOk || !writable_ || packet.size() < 12 || offset > kMaxFileSize || writeError != 0) {
                AppendLe32(reply, UINT32_MAX);
                AppendLe32(reply, !fileOk ? kBadDescriptor : writeError != 0 ? writeError : kInvalid);
                return reply;
            }
            // Only the first writeLimit bytes are stored, and the reply reports that count, so the
            // station must send the rest again.
            size_t n = std::min<size_t>(packet.size() - 12, writeLimit);
            std::vector<uint8_t>& data = files[openPath_];
            // Writing past the end zero-fills the gap: 50 bytes written at offset 120 into a
            // 100-byte file grow it to 170 bytes, with bytes 100 to 119 zero.
            if (data.size() < size_t(offset) + n) data.resize(size_t(offset) + n);
            std::copy_n(packet.begin() + 12, n, data.begin() + static_cast<std::ptrdiff_t>(offset));
            AppendLe32(reply, static_cast<uint32_t>(n));
            AppendLe32(reply, 0);
            return reply;
        }
        case kClose:
            // Close drops the open file even when it reports closeError or a bad descriptor.
            AppendLe32(reply, !fileOk ? kBadDescriptor : closeError);
            open_ = false;
            return reply;
        // An empty reply tells the caller that the command is not an EFS2 one.
        default: return {};
    }
}

const std::vector<std::string>& EfsStore::RfCalibrationNames() {
    static const std::vector<std::string> names = {
        "00020457", "00020458", "00020459", "00020460", "00020461", "00020462", "00020475", "00020476",
        "00020477", "00020478", "00020479", "00020480", "00020471", "00020472", "00020473", "00020474",
    };
    return names;
}

std::vector<uint8_t> EfsStore::RfCalibrationContent(size_t index) {
    static const size_t sizes[16] = {1300, 512, 1024, 100, 2000, 37, 513, 800, 1, 640, 1536, 260, 1111, 90, 333, 1025};
    // Sizes repeat every sixteen indices. Each byte mixes index and position: index 0 at k 256
    // gives (2816 + 1) mod 256 = 1.
    std::vector<uint8_t> data(sizes[index % 16]);
    for (size_t k = 0; k < data.size(); ++k) data[k] = uint8_t(index * 37 + k * 11 + (k >> 8));
    return data;
}

void EfsStore::SeedRfCalibration() {
    const auto& names = RfCalibrationNames();
    // Replaces any file already stored at these paths with the fresh content.
    for (size_t i = 0; i < names.size(); ++i) files[RfCalibrationPath(names[i])] = RfCalibrationContent(i);
}
