/*
 * Emulates a streaming flash loader behind the DIAG port. HandleDiag passes each request to
 * Answer, which dispatches on the first byte, replies through CardOutput and updates the card's
 * flash images, partition table and history. Settings in faults make it refuse opens or closes,
 * lose, drop, corrupt or delay block acknowledgments, or fall silent after a number of writes.
 * Delayed acknowledgments wait in heldAnswers_ and go out after the next request's answer. Start
 * resets the session state and the counters that tests read.
 */
#include "sim/StreamingLoader.h"

#include <cstring>
#include <string>

#include "link/FrameCodec.h"
#include "platform/ByteOrder.h"
#include "sim/CardOutput.h"
#include "sim/VirtualCard.h"

namespace {

// Request codes and the loader's error codes.
constexpr uint8_t kHello = 0x01, kWrite = 0x07, kNop = 0x09, kReset = 0x0B, kClose = 0x15, kSecurityMode = 0x17,
                  kPartitionTable = 0x19, kOpenMultiImage = 0x1B;
constexpr uint8_t kBlockWritten = 0x08, kError = 0x0D, kPartitionAnswer = 0x1A;
constexpr uint32_t kUnexpectedEnd = 4, kInvalidCommand = 5, kOutOfSequence = 15, kCloseFailed = 16;

constexpr char kHostMagic[] = "QCOM fast download protocol host";
constexpr char kTargetMagic[] = "QCOM fast download protocol targ";

// Five bytes: the error code, then the 32-bit code in little-endian order. For example,
// kOutOfSequence gives 0D 0F 00 00 00.
void Error(CardOutput& out, uint32_t code) {
    std::vector<uint8_t> reply(5);
    reply[0] = kError;
    PutLe32(&reply[1], code);
    out.Packet(reply, true);
}

std::vector<uint8_t> BlockWritten(uint32_t address) {
    std::vector<uint8_t> reply(5);
    reply[0] = kBlockWritten;
    PutLe32(&reply[1], address);
    return reply;
}

// A framed packet whose FCS is wrong (escaped like a good one, so the framing holds).
std::vector<uint8_t> CorruptFrame(const std::vector<uint8_t>& packet) {
    std::vector<uint8_t> body = packet;
    // Two extra bytes take the FCS computed over the packet. The first FCS byte is then flipped.
    body.resize(packet.size() + 2);
    frame::AppendFcs(body.data(), packet.size());
    body[packet.size()] ^= 0x01;
    std::vector<uint8_t> out{frame::kFlag};
    frame::EscapeInto(body.data(), body.size(), out);
    out.push_back(frame::kFlag);
    return out;
}

}  // namespace

// Start leaves faults as they are, so faults that are still set stay in force across a loader
// reset.
void StreamingLoader::Start() {
    open_ = false;
    openType_ = 0;
    hung_ = false;
    writesSeen_ = 0;
    heldAnswers_.clear();
    writeAddresses.clear();
    partitionOverrides.clear();
    securityModes = 0;
    closes = 0;
}

void StreamingLoader::HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    // Once hung, the loader ignores every request, a reset included, until Start runs again.
    if (hung_ || packet.empty()) return;
    std::vector<uint8_t> held;
    // The swap ensures that an answer held back while handling this request waits for the next
    // request instead of going out now.
    held.swap(heldAnswers_);
    Answer(card, packet, out);
    // Answers held back from earlier blocks now follow this request's answer.
    if (!held.empty() && !hung_) out.Raw(held);
}

void StreamingLoader::Answer(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    switch (packet[0]) {
        case kHello: {
            // A hello has exactly 36 bytes: the code, 32 magic bytes and three more.
            if (packet.size() != 36 || std::memcmp(&packet[1], kHostMagic, 32) != 0) return Error(out, kInvalidCommand);
            std::vector<uint8_t> reply{0x02};
            reply.insert(reply.end(), kTargetMagic, kTargetMagic + 32);
            reply.insert(reply.end(), {2, 2});                    // version, compatible version
            reply.insert(reply.end(), {0x00, 0x04, 0x00, 0x00});  // largest block 1024
            reply.insert(reply.end(), {0x00, 0x00, 0x00, 0x00});  // flash base address
            reply.push_back(4);
            reply.insert(reply.end(), {'N', 'A', 'N', 'D'});
            reply.insert(reply.end(), {10, 0});  // window size
            reply.insert(reply.end(), {0, 0});   // sector count
            reply.push_back(3);                  // feature bits
            out.Packet(reply, true);
            return;
        }
        case kSecurityMode:
            ++securityModes;
            out.Packet({0x18}, true);
            return;
        case kPartitionTable: return PartitionTable(card, packet, out);
        case kOpenMultiImage: {
            if (packet.size() < 2) return Error(out, kUnexpectedEnd);
            // Each refused open uses up one count and leaves the earlier open state as it was.
            if (faults.refuseOpens > 0) {
                --faults.refuseOpens;
                return Error(out, faults.refuseOpenCode);
            }
            open_ = true;
            openType_ = packet[1];
            // Opening an image erases what the flash held for it.
            CardFlash::Image& image = card.flash.images[openType_];
            image.bytes.Clear();
            image.closed = false;
            ++image.opens;
            card.history.Add("image open " + std::to_string(openType_));
            out.Packet({0x1C, 0x00}, true);
            return;
        }
        case kWrite: return Write(card, packet, out);
        case kNop: {
            // A NOP is echoed back with only the code byte changed.
            std::vector<uint8_t> reply = packet;
            reply[0] = 0x0A;
            out.Packet(reply, true);
            return;
        }
        case kClose:
            ++closes;
            // A swallowed close still counts in closes, and the image stays open.
            if (faults.swallowCloses > 0) {
                --faults.swallowCloses;
                return AnswerLost(out);
            }
            if (faults.refuseClose) return Error(out, kCloseFailed);
            if (open_) {
                card.flash.images[openType_].closed = true;
                card.history.Add("image closed " + std::to_string(openType_));
            }
            open_ = false;
            out.Packet({0x16}, true);
            return;
        case kReset:
            out.Packet({0x0C}, true);
            // The reply goes out before Start clears the session and the card returns to normal
            // firmware.
            Start();
            card.personality = VirtualCard::Personality::Normal;
            card.history.Add("loader reset");
            card.Raise(VirtualCard::Event::Reset);
            return;
        default: Error(out, kInvalidCommand); return;
    }
}

void StreamingLoader::AnswerLost(CardOutput& out) {
    if (faults.lateAckInstead) out.Packet(BlockWritten(*faults.lateAckInstead), true);
}

void StreamingLoader::PartitionTable(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.size() < 2) return Error(out, kUnexpectedEnd);
    const uint8_t override = packet[1];
    partitionOverrides.push_back(override);
    std::vector<uint8_t> table(packet.begin() + 2, packet.end());
    uint8_t status = 0;
    // A forced status 1 uses up one count and leaves the stored table as it was.
    if (faults.partitionStatusOnes > 0) {
        --faults.partitionStatusOnes;
        status = 1;
    } else if (override == 0 && !card.flash.partitionTable.empty() && card.flash.partitionTable != table) {
        // A different table is only replaced when the host says so.
        status = 1;
    } else {
        card.flash.partitionTable = std::move(table);
        card.history.Add("partition table");
    }
    out.Packet({kPartitionAnswer, status}, true);
}

void StreamingLoader::Write(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    // A negative limit turns this off. With 3, three writes are handled and the fourth hangs the
    // loader; writes too short to use still count.
    if (faults.silentAfterWrites >= 0 && writesSeen_ >= faults.silentAfterWrites) {
        hung_ = true;
        return;
    }
    ++writesSeen_;
    if (packet.size() < 5) return Error(out, kUnexpectedEnd);
    const uint32_t address = GetLe32(&packet[1]);
    // Addresses are recorded even when no image is open.
    writeAddresses.push_back(address);
    if (!open_) return Error(out, kOutOfSequence);
    if (auto lost = faults.swallowWrites.find(address); lost != faults.swallowWrites.end() && lost->second > 0) {
        // kEverySend is never counted down, so that address loses every answer.
        if (lost->second != kEverySend) --lost->second;
        return AnswerLost(out);
    }
    // The block's data follows the 5-byte header (code and address).
    card.flash.images[openType_].bytes.Write(address, packet.data() + 5, packet.size() - 5);

    const std::vector<uint8_t> answer = BlockWritten(address);
    // The data is already written. Each of these faults fires once per address, and dropping wins
    // over corrupting, which wins over delaying.
    if (faults.dropAck.erase(address) > 0) return;
    if (faults.corruptAck.erase(address) > 0) {
        out.Raw(CorruptFrame(answer));
        return;
    }
    if (faults.ackLate.erase(address) > 0) {
        // Framing through a separate CardOutput makes the held bytes a complete frame that is
        // later sent unchanged.
        CardOutput later;
        later.Packet(answer, true);
        heldAnswers_.insert(heldAnswers_.end(), later.Bytes().begin(), later.Bytes().end());
        return;
    }
    out.Packet(answer, true);
}
