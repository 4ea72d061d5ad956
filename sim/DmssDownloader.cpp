/*
 * Plays the card's downloader for DIAG packets, with the first byte selecting the command. Writes
 * fill the downloader's RAM and log each write. Go starts the loader once RAM holds the byte at
 * the loader address, and reset empties RAM and returns the card to normal. Each reply is one
 * framed packet: an ACK, the parameters, or a NAK with a 16-bit big-endian reason.
 */
#include "sim/DmssDownloader.h"

#include "platform/ByteOrder.h"
#include "sim/CardOutput.h"
#include "sim/VirtualCard.h"

namespace {

// Request and reply codes, NAK reasons (as the card's downloader knows them).
constexpr uint8_t kGo = 0x05, kNop = 0x06, kParams = 0x07, kReset = 0x0A, kWrite32 = 0x0F;
constexpr uint8_t kAck = 0x02, kNak = 0x03, kParamsReply = 0x08;
constexpr uint16_t kBadAddress = 2, kBadLength = 3, kTooShort = 4, kTooLong = 5, kUnknownCommand = 6, kFailed = 7;

void Ack(CardOutput& out) { out.Packet({kAck}, true); }

void Nak(CardOutput& out, uint16_t reason) {
    std::vector<uint8_t> reply(3);
    reply[0] = kNak;
    PutBe16(&reply[1], reason);
    out.Packet(reply, true);
}

}  // namespace

void DmssDownloader::HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    // An empty packet gets no reply at all.
    if (packet.empty()) return;
    switch (packet[0]) {
        case kNop: Ack(out); return;
        case kParams: {
            std::vector<uint8_t> reply(10);
            reply[0] = kParamsReply;
            reply[1] = protocolVersion;
            reply[2] = compatibleVersion;
            // The largest write goes out as a 32-bit big-endian count at offset 3.
            PutBe32(&reply[3], kLargestWrite);
            reply[7] = model;
            reply[8] = flashSizeCode;
            reply[9] = flashType;
            out.Packet(reply, true);
            return;
        }
        case kWrite32: {
            // A write is the code, a 32-bit big-endian address, a 16-bit length and exactly that
            // many data bytes. With 4 data bytes, length 4 is accepted, length 5 gets TooShort and
            // length 3 gets BadLength.
            if (packet.size() < 7) return Nak(out, kTooShort);
            const uint32_t address = GetBe32(&packet[1]);
            const size_t length = GetBe16(&packet[5]);
            const size_t carried = packet.size() - 7;
            if (carried < length) return Nak(out, kTooShort);
            if (carried > length) return Nak(out, kBadLength);
            if (length > kLargestWrite) return Nak(out, kTooLong);
            // When nakWritesReason is nonzero, an otherwise valid write is refused with that
            // reason and nothing is stored.
            if (nakWritesReason != 0) return Nak(out, nakWritesReason);
            ram.Write(address, packet.data() + 7, length);
            writes.push_back({address, length});
            Ack(out);
            return;
        }
        case kGo: {
            if (packet.size() < 5) return Nak(out, kTooShort);
            // The address arrives as two big-endian 16-bit halves, high half first.
            const uint32_t address = (uint32_t(GetBe16(&packet[1])) << 16) + GetBe16(&packet[3]);
            if (address != kLoaderAddress) return Nak(out, kBadAddress);
            // Nothing to run: a real downloader would jump into empty RAM.
            if (!ram.Covers(kLoaderAddress, 1)) return Nak(out, kFailed);
            Ack(out);
            card.loader.Start();
            card.personality = VirtualCard::Personality::Loader;
            card.history.Add("loader");
            card.Raise(VirtualCard::Event::LoaderStarted);
            return;
        }
        case kReset:
            Ack(out);
            // Reset clears RAM and the write log, so a later go needs the loader written again.
            ram.Clear();
            writes.clear();
            card.personality = VirtualCard::Personality::Normal;
            card.history.Add("downloader reset");
            card.Raise(VirtualCard::Event::Reset);
            return;
        default: Nak(out, kUnknownCommand); return;
    }
}
