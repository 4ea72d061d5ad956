#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "commands/DiagCommands.h"

// The complete per-line DIAG link: the normal-firmware commands plus the DMSS
// downloader (mode 1) and streaming loader (mode 2) protocols. Each method clears
// the request, sets its mode and parameters, runs the exchange and on failure
// rewrites the error text with its own failure format. Packets are built and
// replies parsed by the pure functions of DmssPackets and StreamPackets.
class DiagLink : public DiagCommands {
public:
    // One poll reads at most 2048 bytes, and the shortest acknowledgement frame is
    // 9 bytes, so one poll can carry up to 228 of them: the table keeps every one
    // (a table of 64 would lose the rest and re-send those blocks needlessly).
    static constexpr size_t kAckTableSize = 256;
    static_assert(kAckTableSize >= (kReplyLimit + 1) / 9 + 1, "acknowledgement table too small for one poll");

    // DMSS downloader.
    bool DmssNop();
    // Fills the 212-byte parameters block; zeroed on failure.
    bool DmssParams(uint8_t* block212);
    bool DmssGo(uint16_t segment, uint16_t offset);
    bool DmssReset();
    bool DmssWrite32(const uint8_t* data, uint32_t address, uint32_t length);
    // Writes a RAM loader at 0x100000 in pieces of 1017 bytes (dmss::SplitLoader);
    // stops at the first refused piece, leaving that write's failure text.
    bool DmssWriteLoader(const uint8_t* loader, size_t length);

    // Streaming loader.
    bool StreamHello();
    bool StreamSecurityMode(uint8_t mode);
    // Sent with the partition override flag as it is when each frame is built; a
    // table that fails is sent once more (the flag is set by then).
    bool StreamPartitionTable(const uint8_t* table, size_t length);
    bool StreamOpenMultiImage(uint8_t type, const uint8_t* data, size_t length);
    // Sends one block without waiting for its answer.
    bool StreamWrite(const uint8_t* data, uint32_t address, uint32_t length);
    // Sends one block and waits for its own block-written answer, up to five attempts
    // 1 s apart. Answers for other blocks (late ones) are no answer to this block.
    bool StreamWriteWait(const uint8_t* data, uint32_t address, uint32_t length);
    bool StreamNop();
    // True only on the close's own answer.
    bool StreamClose();
    bool StreamReset();

    // Reads whatever has arrived (waiting only for the rest of a frame cut short) and
    // collects the write acknowledgements in it (an error report or a bad frame makes
    // it false). Nothing arrived: no acknowledgements, true.
    bool PollReplies();
    // Acknowledged addresses found by the last poll or burst exchange, in arrival order.
    size_t AckCount() const { return ackCount_; }
    const uint32_t* AckTable() const { return ackTable_.data(); }

protected:
    bool BuildPacket() override;
    bool ParseReply() override;
    void BeginBurst() override {
        ackCount_ = 0;
        burstCodes_.reset();
    }
    bool HandleBurstPacket(const uint8_t* packet, size_t length) override;

private:
    void BeginCommand(int32_t mode, uint8_t code);
    bool AppendPacket(const std::vector<uint8_t>& packet);
    bool CopyExtraData(const uint8_t* data, size_t length);
    bool FillStreamWrite(const uint8_t* data, uint32_t address, uint32_t length);
    bool AckHeld(uint32_t address) const;
    // Runs a burst exchange and, while the bursts read are clean but lack the answer
    // sought, keeps reading until it comes or the time-out passes.
    bool ExchangeBurstUntil(uint32_t timeoutMs, const std::function<bool()>& answered);

    std::array<uint32_t, kAckTableSize> ackTable_{};
    size_t ackCount_ = 0;
    // Codes of the intact frames of the last burst.
    std::bitset<256> burstCodes_;
};
