/*
 * Adds the DMSS and streaming download protocols to the diagnostic command link. Each command
 * starts a fresh request with BeginCommand, fills the command record and runs an Exchange.
 * BuildPacket frames the packet and ParseReply decodes the answer according to the current mode;
 * other modes go to DiagCommands. Burst answers pass through HandleBurstPacket, which collects
 * block-written addresses in ackTable_ and each answer's first byte in burstCodes_;
 * StreamWriteWait and StreamClose wait on those. A failed command leaves an error text, which most
 * commands wrap in their own message.
 */
#include "download/DiagLink.h"

#include <algorithm>
#include <cstring>

#include "download/DmssPackets.h"
#include "download/DownloadTexts.h"
#include "download/StreamPackets.h"
#include "link/LinkTexts.h"
#include "platform/ByteOrder.h"
#include "platform/TextFormat.h"
#include "platform/Timeout.h"

void DiagLink::BeginCommand(int32_t mode, uint8_t code) {
    ResetRequest();
    SetMode(mode);
    // The opcode goes in the record's first byte; later fields go at the protocol's record
    // offsets.
    CommandRecord()[0] = code;
}

bool DiagLink::AppendPacket(const std::vector<uint8_t>& packet) {
    if (packet.empty()) return false;
    return AppendPacketBytes(packet.data(), packet.size());
}

bool DiagLink::BuildPacket() {
    switch (Mode()) {
        case kModeDmss: return AppendPacket(dmss::PacketFromRecord(CommandRecord().data(), kCommandRecordSize));
        case kModeStream: {
            // A negative extra length counts as none. A length larger than the ExtraData buffer
            // fails the build.
            size_t extraLength = ExtraLength() > 0 ? static_cast<size_t>(ExtraLength()) : 0;
            if (extraLength > kExtraDataSize) return false;
            return AppendPacket(stream::PacketFromRecord(CommandRecord().data(), kCommandRecordSize, ExtraData().data(),
                                                         extraLength, PartitionOverride()));
        }
        default: return DiagCommands::BuildPacket();
    }
}

bool DiagLink::ParseReply() {
    std::string reason;
    bool ok = true;
    switch (Mode()) {
        case kModeDmss:
            ok = dmss::ParseReply(ReplyPacket(), ReplyPacketLength(), ReplyRecord().data(), kReplyRecordSize, reason);
            break;
        case kModeStream: {
            bool overrideFlag = false;
            ok = stream::ParseReply(ReplyPacket(), ReplyPacketLength(), ReplyRecord().data(), kReplyRecordSize, reason,
                                    overrideFlag);
            // A reply can set the partition override here but never clears it, and the next stream
            // packet built carries it.
            if (overrideFlag) SetPartitionOverride(true);
            break;
        }
        default: return DiagCommands::ParseReply();
    }
    // Only the DMSS and stream decoders set the error text here; the default case returns the base
    // class's own result.
    if (!ok) SetErrorText(reason);
    return ok;
}

bool DiagLink::HandleBurstPacket(const uint8_t* packet, size_t length) {
    // The first byte of every burst packet, of any kind, is recorded, so that StreamClose can see
    // the closed code.
    if (length > 0) burstCodes_.set(packet[0]);
    stream::BurstItem item = stream::ClassifyBurstPacket(packet, length);
    switch (item.kind) {
        case stream::BurstItem::Kind::BlockWritten:
            // Acknowledgements beyond the table's size are dropped without an error.
            if (ackCount_ < ackTable_.size()) ackTable_[ackCount_++] = item.value;
            return true;
        case stream::BurstItem::Kind::Error: SetErrorText(stream::ErrorText(item.value)); return false;
        case stream::BurstItem::Kind::Ignored: return true;
    }
    return true;
}

// ---- DMSS downloader ----

bool DiagLink::DmssNop() {
    BeginCommand(kModeDmss, dmss::kNop);
    // Only an answer whose first reply byte is the ACK code counts; any other answer fails.
    if (Exchange(1, 5000) && ReplyRecord()[0] == dmss::kAck) return true;
    WrapErrorText(download_text::kDmssNopFailed);
    return false;
}

bool DiagLink::DmssParams(uint8_t* block212) {
    BeginCommand(kModeDmss, dmss::kParams);
    // The reply record is zeroed first, so a short answer leaves zeros in the rest of the copied
    // block. A failed exchange zeroes the caller's block.
    std::memset(ReplyRecord().data(), 0, dmss::kParamsBlockSize);
    if (Exchange(3, 5000)) {
        std::memcpy(block212, ReplyRecord().data(), dmss::kParamsBlockSize);
        return true;
    }
    std::memset(block212, 0, dmss::kParamsBlockSize);
    WrapErrorText(download_text::kDmssParamsFailed);
    return false;
}

bool DiagLink::DmssGo(uint16_t segment, uint16_t offset) {
    BeginCommand(kModeDmss, dmss::kGo);
    PutLe16(&CommandRecord()[dmss::kRecordSegment], segment);
    PutLe16(&CommandRecord()[dmss::kRecordOffset], offset);
    if (Exchange(1, 5000)) return true;
    WrapErrorText(download_text::kDmssGoFailed);
    return false;
}

bool DiagLink::DmssReset() {
    BeginCommand(kModeDmss, dmss::kReset);
    // Unlike the other DMSS commands here, a failure is returned without wrapping the error text.
    return Exchange(3, 5000);
}

bool DiagLink::DmssWrite32(const uint8_t* data, uint32_t address, uint32_t length) {
    BeginCommand(kModeDmss, dmss::kWrite32);
    // The data must fit between kRecordData and the end of the command record; the length is then
    // stored as 16 bits.
    if (length > kCommandRecordSize - dmss::kRecordData || (data == nullptr && length > 0)) {
        SetErrorText(link_text::kRequestTooLarge);
        WrapErrorText(download_text::kDmssWriteFailed);
        return false;
    }
    PutLe32(&CommandRecord()[dmss::kRecordAddress], address);
    PutLe16(&CommandRecord()[dmss::kRecordLength], static_cast<uint16_t>(length));
    if (length > 0) std::memcpy(&CommandRecord()[dmss::kRecordData], data, length);
    if (Exchange(3, 5000)) return true;
    WrapErrorText(download_text::kDmssWriteFailed);
    return false;
}

bool DiagLink::DmssWriteLoader(const uint8_t* loader, size_t length) {
    // Pieces are written in SplitLoader's order, and the first failed write stops the load.
    for (const dmss::LoaderPiece& piece : dmss::SplitLoader(length)) {
        if (!DmssWrite32(loader + piece.offset, piece.address, static_cast<uint32_t>(piece.length))) return false;
    }
    return true;
}

// ---- Streaming loader ----

bool DiagLink::CopyExtraData(const uint8_t* data, size_t length) {
    // A null data pointer with a nonzero length is refused with the same message as an oversized
    // block. A zero length only sets the extra length to 0.
    if (length > kExtraDataSize) {
        SetErrorText(StringPrintf(download_text::kExtraDataTooLarge, static_cast<unsigned>(length)));
        return false;
    }
    if (length > 0) {
        if (data == nullptr) {
            SetErrorText(StringPrintf(download_text::kExtraDataTooLarge, static_cast<unsigned>(length)));
            return false;
        }
        std::memcpy(ExtraData().data(), data, length);
    }
    SetExtraLength(static_cast<int32_t>(length));
    return true;
}

bool DiagLink::StreamHello() {
    BeginCommand(kModeStream, stream::kHello);
    // A failed hello returns without wrapping the error text.
    return Exchange(1, 15000);
}

bool DiagLink::StreamSecurityMode(uint8_t mode) {
    BeginCommand(kModeStream, stream::kSecurityMode);
    CommandRecord()[stream::kRecordMode] = mode;
    if (ExchangeBurst(15000)) return true;
    WrapErrorText(download_text::kSecurityModeFailed);
    return false;
}

bool DiagLink::StreamPartitionTable(const uint8_t* table, size_t length) {
    BeginCommand(kModeStream, stream::kPartitionTable);
    if (!CopyExtraData(table, length)) {
        WrapErrorText(download_text::kPartitionFailed);
        return false;
    }
    if (Exchange(3, 20000)) return true;
    // A status-1 answer has set the override flag by now: the second round sends it.
    if (Exchange(3, 20000)) return true;
    WrapErrorText(download_text::kPartitionFailed);
    return false;
}

bool DiagLink::StreamOpenMultiImage(uint8_t type, const uint8_t* data, size_t length) {
    BeginCommand(kModeStream, stream::kOpenMultiImage);
    CommandRecord()[stream::kRecordType] = type;
    if (!CopyExtraData(data, length)) {
        WrapErrorText(download_text::kOpenMultiImageFailed);
        return false;
    }
    if (Exchange(3, 20000)) return true;
    WrapErrorText(download_text::kOpenMultiImageFailed);
    return false;
}

bool DiagLink::StreamWrite(const uint8_t* data, uint32_t address, uint32_t length) {
    SetMode(kModeStream);
    if (length > stream::kMaxWriteData || (data == nullptr && length > 0)) {
        SetErrorText(link_text::kRequestTooLarge);
        return false;
    }
    // The frame is built and sent at once, with no wait for an answer; its acknowledgement arrives
    // later through HandleBurstPacket into ackTable_.
    BuildStreamWriteFrame(data, address, length);
    return SendFrame();
}

bool DiagLink::FillStreamWrite(const uint8_t* data, uint32_t address, uint32_t length) {
    BeginCommand(kModeStream, stream::kWrite);
    if (length > stream::kMaxWriteData || (data == nullptr && length > 0)) {
        SetErrorText(link_text::kRequestTooLarge);
        return false;
    }
    PutLe32(&CommandRecord()[stream::kRecordAddress], address);
    PutLe16(&CommandRecord()[stream::kRecordLength], static_cast<uint16_t>(length));
    if (length > 0) std::memcpy(&CommandRecord()[stream::kRecordData], data, length);
    return true;
}

bool DiagLink::StreamWriteWait(const uint8_t* data, uint32_t address, uint32_t length) {
    // This first fill checks the arguments once, so an invalid write fails before any send; the
    // loop refills the record before each of its at most five sends.
    if (!FillStreamWrite(data, address, length)) {
        WrapErrorText(download_text::kStreamWriteFailed);
        return false;
    }
    for (int attempt = 0; attempt < 5; ++attempt) {
        FillStreamWrite(data, address, length);
        // An attempt succeeds once address appears in ackTable_. A failed attempt wraps the error
        // and pauses for 1000, and a Pause that returns false ends the retries.
        if (ExchangeBurstUntil(8000, [&] { return AckHeld(address); })) return true;
        WrapErrorText(download_text::kStreamWriteFailed);
        if (!Pause(1000)) return false;
    }
    return false;
}

bool DiagLink::StreamNop() {
    BeginCommand(kModeStream, stream::kNop);
    return Exchange(1, 5000);
}

bool DiagLink::StreamClose() {
    BeginCommand(kModeStream, stream::kClose);
    // Close waits for the closed code to appear in burstCodes_, not for any block acknowledgement.
    return ExchangeBurstUntil(10000, [&] { return burstCodes_.test(stream::kClosed); });
}

bool DiagLink::AckHeld(uint32_t address) const {
    const uint32_t* end = ackTable_.data() + ackCount_;
    // Linear search over the acknowledgements collected so far.
    return std::find(ackTable_.data(), end, address) != end;
}

bool DiagLink::ExchangeBurstUntil(uint32_t timeoutMs, const std::function<bool()>& answered) {
    // One time-out for the whole wait: a card that only sends stale answers takes no longer
    // than a silent one.
    const Timeout timeout(timeoutMs);
    // The Timeout starts before the exchange, so the reads after it get only what is left of
    // timeoutMs.
    if (!ExchangeBurst(timeoutMs)) return false;
    while (!answered())
        if (!ReadBurst(timeout)) return false;
    return true;
}

bool DiagLink::StreamReset() {
    BeginCommand(kModeStream, stream::kReset);
    return Exchange(3, 10000);
}

bool DiagLink::PollReplies() {
    // With nothing waiting, the acknowledgement count is cleared and the poll succeeds without
    // reading.
    if (Port().BytesWaiting() <= 0) {
        ackCount_ = 0;
        return true;
    }
    // A read that ends inside a frame waits a moment for the rest of it, so the
    // acknowledgement it carries is not cut in two and lost.
    ReadArriving(Timeout(kBurstQuietMs), kBurstQuietMs, false);
    // A read that brought no bytes also clears the count; otherwise the bytes are split into
    // frames.
    if (ReplyLength() == 0) {
        ackCount_ = 0;
        return true;
    }
    return SplitReplyFrames();
}
