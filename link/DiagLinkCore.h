#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "link/SerialPort.h"
#include "platform/Timeout.h"

// The exchange half of a line's DIAG link: the port, the request and reply areas,
// the four framings (0 DIAG, 1 DMSS loader, 2 streaming download, 3 raw DIAG), the
// request–reply exchanges and the error-text convention. The command sets derive
// from it (DiagCommands, then DiagLink) and fill in packet building and reply
// parsing through the three hooks below.
class DiagLinkCore {
public:
    enum Mode : int32_t { kModeDiag = 0, kModeDmss = 1, kModeStream = 2, kModeRawDiag = 3 };

    static constexpr size_t kCommandRecordSize = 1040;
    static constexpr size_t kReplyRecordSize = 536;
    // Holds the escaped frame of the largest request (a 1024-byte stream write
    // where every byte needs escaping is 2064 bytes).
    static constexpr size_t kRequestAreaSize = 2112;
    static constexpr size_t kReplyLimit = 2048;
    static constexpr size_t kExtraDataSize = 1024;

    DiagLinkCore() = default;
    virtual ~DiagLinkCore() = default;
    DiagLinkCore(const DiagLinkCore&) = delete;
    DiagLinkCore& operator=(const DiagLinkCore&) = delete;

    SerialPort& Port() { return port_; }

    // The line's stop request (nullptr: nothing stops the link). Once it is raised an
    // exchange still sends its request, so that a job's last reset reaches the card, but
    // it waits for no reply and makes no further attempt: it fails with the stopped text.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    bool StopRequested() const { return stop_ != nullptr && stop_->load(); }
    // Sleeps ms clock milliseconds unless the stop is raised; false when it was.
    bool Pause(uint32_t ms) const;

    // Clears the request, reply and extra data; keeps the command and reply
    // records, the error text, the mode and the flags.
    void ResetRequest();

    // Builds the frame once, then up to tries attempts of send, wait, read, check. Each
    // attempt reads the reply as it arrives and ends once it ends with a complete frame
    // (or, without a closing flag, once the input has been quiet a while).
    bool Exchange(uint8_t tries, uint32_t timeoutMs);
    // One attempt for streaming replies that may come together with write acknowledgements.
    bool ExchangeBurst(uint32_t timeoutMs);
    // Reads arriving input until it ends with a complete frame, has been quiet a while or
    // fills the reply area (the rest stays queued), then splits it as one burst. Fails
    // when nothing complete came before the time-out or the stop.
    bool ReadBurst(const Timeout& timeout);
    // Writes the frame already in the request area (keeping received input), no reply wait.
    bool SendFrame();
    // Waits up to realMs real milliseconds, and at most one stop slice, for input to
    // arrive. A port that has gone is slept on for the wait instead of asked again at once.
    void WaitForInput(double realMs);

    // Frame codec on the link's areas.
    bool BuildFrame();
    bool UnframeReply();
    bool SplitReplyFrames();
    void BuildStreamWriteFrame(const uint8_t* data, uint32_t address, uint32_t length);

    const std::string& GetErrorText() const { return errorText_; }
    void SetErrorText(const std::string& text) { errorText_ = text; }
    // Rewrites the error text with a command's failure format; the format takes the
    // earlier error text through its last %s (and any leading arguments first).
    void WrapErrorText(const char* format);
    void WrapErrorText(const char* format, int number);

    int32_t Mode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }

    // Command record: byte 0 the command code, parameters at fixed places after it.
    std::array<uint8_t, kCommandRecordSize>& CommandRecord() { return commandRecord_; }
    // Bytes of the command record that make the packet when no command set builds it.
    void SetCommandLength(size_t length) { commandLength_ = length < kCommandRecordSize ? length : kCommandRecordSize; }
    std::array<uint8_t, kReplyRecordSize>& ReplyRecord() { return replyRecord_; }

    // Mode 3: the caller places the finished packet in the request area.
    bool SetRawRequest(const uint8_t* packet, size_t length);

    // Reply area: raw bytes after a read; the unescaped packet and FCS after unframing.
    const uint8_t* ReplyArea() const { return replyArea_.data(); }
    uint16_t ReplyLength() const { return replyLength_; }
    uint16_t RawReplyLength() const { return rawReplyLength_; }
    const uint8_t* RequestArea() const { return requestArea_.data(); }
    uint32_t RequestLength() const { return requestLength_; }

    std::array<uint8_t, kExtraDataSize>& ExtraData() { return extraData_; }
    int32_t ExtraLength() const { return extraLength_; }
    void SetExtraLength(int32_t length) { extraLength_ = length; }

    bool PartitionOverride() const { return partitionOverride_; }
    void SetPartitionOverride(bool on) { partitionOverride_ = on; }
    int32_t EfsVariant() const { return efsVariant_; }
    void SetEfsVariant(int32_t variant) { efsVariant_ = variant; }

protected:
    // Appends the packet of the command record (modes 0, 1, 2) to the request area
    // through AppendPacketBytes. The default copies the command record's bytes.
    virtual bool BuildPacket();
    // Parses the unframed reply of modes 0, 1, 2; the default accepts it.
    virtual bool ParseReply() { return true; }
    // Burst handling: called before the frames of one burst, then once per intact frame.
    virtual void BeginBurst() {}
    virtual bool HandleBurstPacket(const uint8_t* packet, size_t length) {
        (void)packet;
        (void)length;
        return true;
    }

    bool AppendPacketBytes(const uint8_t* bytes, size_t length);
    // The unframed reply packet without its FCS.
    const uint8_t* ReplyPacket() const { return replyArea_.data(); }
    size_t ReplyPacketLength() const { return replyLength_ >= 2 ? replyLength_ - 2u : 0u; }
    // Without a closing flag, a burst counts as complete once the input was quiet this long.
    static constexpr uint32_t kBurstQuietMs = 5;
    // How a read of arriving input ended.
    enum class ArrivalEnd { Frame, Quiet, Full, TimedOut, Stopped };
    struct Arrival {
        ArrivalEnd end = ArrivalEnd::TimedOut;
        // More than the reply area holds came; the excess was read and dropped.
        bool overflow = false;
    };
    // Reads input into the reply area as it arrives (the reply length becomes the count
    // read) until the bytes end with a complete frame, no byte came for quietMs (clock
    // ms) after the last one, the time-out passes or the stop is raised. With
    // discardOverflow, input beyond the area is read and dropped until one of those;
    // without, the read ends when the area is full and the rest stays queued.
    Arrival ReadArriving(const Timeout& timeout, uint32_t quietMs, bool discardOverflow);

    std::string scratchText_;

private:
    bool EndStopped();

    SerialPort port_;
    const std::atomic<bool>* stop_ = nullptr;
    std::array<uint8_t, kCommandRecordSize> commandRecord_{};
    size_t commandLength_ = 1;
    std::array<uint8_t, kReplyRecordSize> replyRecord_{};
    uint32_t requestLength_ = 0;
    std::array<uint8_t, kRequestAreaSize> requestArea_{};
    uint16_t replyLength_ = 0;
    // One spare byte: a reply without its opening flag gets one put in front.
    std::array<uint8_t, kReplyLimit + 1> replyArea_{};
    std::string errorText_;
    int32_t mode_ = kModeDiag;
    std::array<uint8_t, kExtraDataSize> extraData_{};
    int32_t extraLength_ = 0;
    uint16_t rawReplyLength_ = 0;
    bool partitionOverride_ = false;
    int32_t efsVariant_ = 0;
};
