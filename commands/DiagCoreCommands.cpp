/*
 * Implements DiagCommands' core DIAG commands and its mode-0 packet hooks. Each command resets the
 * request, sets mode 0, fills the command record and calls Exchange with a try count and timeout.
 * BuildPacket and ParseReply override DiagLinkCore's: in mode 0 they build the packet from the
 * command record and accept a reply only when it echoes that request, then parse it into the reply
 * record. Other modes go to the base class. On failure the link's error text is wrapped in the
 * command's text from command_text, and outputs are cleared as each method promises.
 */
#include <strings.h>

#include <cstring>

#include "commands/CommandTexts.h"
#include "commands/DiagCommands.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"

using namespace diag_packet;

bool DiagCommands::BuildPacket() {
    if (Mode() != kModeDiag) return DiagLinkCore::BuildPacket();
    std::vector<uint8_t> packet;
    // A command record that BuildRequest cannot turn into a packet falls back to the base class's
    // packet.
    if (!BuildRequest(CommandRecord(), packet)) return DiagLinkCore::BuildPacket();
    return AppendPacketBytes(packet.data(), packet.size());
}

bool DiagCommands::ParseReply() {
    if (Mode() != kModeDiag) return DiagLinkCore::ParseReply();
    const std::span<const uint8_t> reply{ReplyPacket(), ReplyPacketLength()};
    // A reply to another request fails this attempt before anything of it is kept, so
    // the exchange's next try asks again.
    std::vector<uint8_t> request;
    // When the request cannot be rebuilt, there is no echo check and the reply is parsed directly.
    const char* failure = BuildRequest(CommandRecord(), request) ? ReplyAnswers(request, reply) : nullptr;
    if (failure == nullptr) failure = diag_packet::ParseReply(reply, RawReplyLength(), ReplyRecord());
    if (failure != nullptr) {
        SetErrorText(failure);
        return false;
    }
    return true;
}

bool DiagCommands::SetSpcCode(const std::string& spc) {
    // IsValidSpc decides; on refusal spc_ keeps the code already in use.
    if (!IsValidSpc(spc)) return false;
    spc_ = spc;
    return true;
}

bool DiagCommands::GetEsn(uint32_t& esn) {
    ResetRequest();
    SetMode(kModeDiag);
    CommandRecord()[0] = kEsn;
    // A single try with a 300 ms timeout; the ESN is read little-endian from kRecordEsn.
    if (!Exchange(1, 300)) {
        WrapErrorText(command_text::kGetEsnFailed);
        esn = 0xFFFFFFFF;
        return false;
    }
    esn = GetLe32(&ReplyRecord()[kRecordEsn]);
    return true;
}

bool DiagCommands::RunModeChange(uint16_t mode, const char* failureFormat) {
    ResetRequest();
    SetMode(kModeDiag);
    FillModeRequest(CommandRecord(), mode);
    // Mode changes get one try of up to 5 s. SetMode4 reuses the offline failure text.
    if (!Exchange(1, 5000)) {
        WrapErrorText(failureFormat);
        return false;
    }
    return true;
}

bool DiagCommands::SetOffline() { return RunModeChange(kModeOffline, command_text::kOfflineFailed); }
bool DiagCommands::ResetCard() { return RunModeChange(kModeReset, command_text::kResetFailed); }
bool DiagCommands::SetMode4() { return RunModeChange(kMode4, command_text::kOfflineFailed); }

bool DiagCommands::GetBuildText(std::span<uint8_t, kBuildTextSize> text) {
    ResetRequest();
    SetMode(kModeDiag);
    CommandRecord()[0] = kBuildText;
    if (!Exchange(1, 300)) {
        WrapErrorText(command_text::kBuildTextFailed);
        std::memset(text.data(), 0, text.size());
        return false;
    }
    std::memcpy(text.data(), &ReplyRecord()[kRecordBuildText], kBuildTextSize);
    return true;
}

bool DiagCommands::GetVersionStrings(std::span<uint8_t, kVersionBlockSize> block) {
    ResetRequest();
    SetMode(kModeDiag);
    CommandRecord()[0] = kVersionStrings;
    if (!Exchange(1, 300)) {
        WrapErrorText(command_text::kVersionStringsFailed);
        std::memset(block.data(), 0, block.size());
        return false;
    }
    CopyVersionSlots(ReplyRecord(), block);
    return true;
}

bool DiagCommands::NvRead(uint16_t item, std::span<uint8_t, kNvDataSize> data, int16_t& status) {
    ResetRequest();
    SetMode(kModeDiag);
    FillNvRequest(CommandRecord(), kNvRead, item, data);
    // NV exchanges get three tries of up to 5 s each.
    if (!Exchange(3, 5000)) {
        WrapErrorText(command_text::kNvReadFailed, item);
        status = -1;
        std::memset(data.data(), 0, data.size());
        return false;
    }
    const int16_t replyStatus = static_cast<int16_t>(GetLe16(&ReplyRecord()[kRecordNvStatus]));
    // For a refusal, the error text becomes the status words, then is wrapped with the item.
    // Status 5 on item 550 gives "cannot read #550 NV Item, since Variable was not active".
    // Unknown statuses leave the reason empty.
    if (replyStatus != 0) {
        SetErrorText(command_text::NvStatusText(replyStatus));
        WrapErrorText(command_text::kNvReadStatus, item);
        status = replyStatus;
        std::memset(data.data(), 0, data.size());
        return false;
    }
    std::memcpy(data.data(), &ReplyRecord()[kRecordNvData], kNvDataSize);
    status = 0;
    return true;
}

bool DiagCommands::NvWrite(uint16_t item, std::span<const uint8_t, kNvDataSize> data, int16_t& status) {
    ResetRequest();
    SetMode(kModeDiag);
    FillNvRequest(CommandRecord(), kNvWrite, item, data);
    if (!Exchange(3, 5000)) {
        WrapErrorText(command_text::kNvWriteFailed, item);
        status = -1;
        return false;
    }
    const int16_t replyStatus = static_cast<int16_t>(GetLe16(&ReplyRecord()[kRecordNvStatus]));
    // On a write failure the caller's data stays as it is, since it is const; only status tells
    // the cases apart.
    if (replyStatus != 0) {
        SetErrorText(command_text::NvStatusText(replyStatus));
        WrapErrorText(command_text::kNvWriteStatus, item);
        status = replyStatus;
        return false;
    }
    status = 0;
    return true;
}

bool DiagCommands::ReadImei(std::span<uint8_t, kImeiDigits> digits) {
    uint8_t item[kNvDataSize] = {};
    int16_t status = 0;
    // The NV status is dropped; the error text is the one NvRead left.
    if (!NvRead(kImeiItem, item, status)) {
        std::memset(digits.data(), 0, digits.size());
        return false;
    }
    UnpackImei(item, digits);
    return true;
}

bool DiagCommands::SendSpc() {
    ResetRequest();
    SetMode(kModeDiag);
    FillSpcRequest(CommandRecord(), spc_);
    // Three tries of up to 15 s each. A failure gets no wrapping text of its own.
    bool ok = Exchange(3, 15000);
    // The code is not left lying in the command record.
    std::memset(&CommandRecord()[1], 0, kSpcLength);
    return ok;
}

bool DiagCommands::SwitchToDownloader() {
    ResetRequest();
    SetMode(kModeDiag);
    CommandRecord()[0] = kSwitchToDownloader;
    if (!Exchange(1, 5000)) {
        WrapErrorText(command_text::kSwitchToDownloaderFailed);
        return false;
    }
    return true;
}

bool DiagCommands::StatusProbe() {
    for (int i = 0; i < 3; ++i) {
        // Each round is one raw try of up to 5 s, so the probe takes at most about 15 s over three
        // rounds.
        if (RawExchange({kStatus}, 1, 5000)) return true;
        // A stopped line's exchange waits for no reply: asking again would only repeat it.
        if (StopRequested()) return false;
    }
    return false;
}

bool DiagCommands::ProbeDiagMode() {
    static const char kProbe[] = "AT$QCDMG\r";
    static const char kAnswer[] = "AT$QCDMG\r\r\nOK\r\n";
    constexpr int kAnswerLength = sizeof kAnswer - 1;
    const int length = sizeof kProbe - 1;
    // The probe goes straight to the port, outside the packet framing. It fails without setting
    // any error text when the write is short, nothing waits after 100 ms, or the read count
    // differs from the expected echo plus OK. The comparison ignores case.
    if (Port().Write(reinterpret_cast<const uint8_t*>(kProbe), length) < length) return false;
    Clock::Sleep(100);
    if (Port().BytesWaiting() <= 0) return false;
    char answer[kAnswerLength + 1] = {};
    int got = Port().Read(reinterpret_cast<uint8_t*>(answer), kAnswerLength);
    if (got != kAnswerLength) return false;
    return strncasecmp(answer, kAnswer, kAnswerLength) == 0;
}

bool DiagCommands::CheckCommunication() {
    uint32_t esn = 0;
    if (GetEsn(esn)) return true;
    if (ProbeDiagMode()) return true;
    // Only the last failure is wrapped, so the text nests: "Cannot communicate with the mobile,
    // Since Cannot Get the ESN Number of the Phone, Since <reason>".
    if (GetEsn(esn)) return true;
    WrapErrorText(command_text::kCommunicationFailed);
    return false;
}
