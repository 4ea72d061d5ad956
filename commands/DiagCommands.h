#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "commands/DiagPackets.h"
#include "commands/EfsPackets.h"
#include "commands/VendorPackets.h"
#include "link/DiagLinkCore.h"

// The commands a card's normal firmware answers on its DIAG port (core DIAG, the
// maker's 0x4B extensions, EFS2 files), as methods of the line's link. Every method
// returns true or false and leaves the reason of a failure in the link's error text,
// wrapped in the command's own failure text; outputs are cleared on failure as each
// method says. Packets are built and parsed by the pure functions of DiagPackets,
// VendorPackets and EfsPackets; the methods are the thin steps around the exchange.
class DiagCommands : public DiagLinkCore {
public:
    static constexpr const char* kDefaultSpc = "482915";

    // ---- Core DIAG (mode 0 unless noted) ----

    // ESN; 0xFFFFFFFF on failure.
    bool GetEsn(uint32_t& esn);
    bool SetOffline();
    bool ResetCard();
    // Sent at the end of an NV restore to bring the card back from offline.
    bool SetMode4();
    // The 256-byte build text; zeroed on failure.
    bool GetBuildText(std::span<uint8_t, diag_packet::kBuildTextSize> text);
    // Version slots 0 to 8 at block offset 1 + 31k (byte 0 untouched); the whole block
    // is zeroed on failure.
    bool GetVersionStrings(std::span<uint8_t, diag_packet::kVersionBlockSize> block);
    // status: 0 on success, the card's NV status when it refused, -1 when no answer
    // came; the data is zeroed on failure.
    bool NvRead(uint16_t item, std::span<uint8_t, diag_packet::kNvDataSize> data, int16_t& status);
    bool NvWrite(uint16_t item, std::span<const uint8_t, diag_packet::kNvDataSize> data, int16_t& status);
    // The 15 IMEI digit values (0 to 9, not characters) of NV item 550; zeroed on failure.
    bool ReadImei(std::span<uint8_t, diag_packet::kImeiDigits> digits);
    // Sends the configured service programming code (never logged or shown).
    bool SendSpc();
    // After a success the card leaves its normal firmware for the DMSS downloader.
    bool SwitchToDownloader();
    // Wake-up probe (raw 0x0C), up to three exchanges until one is answered.
    bool StatusProbe();
    // Plain "AT$QCDMG" on the DIAG port: true when the card answers it with OK.
    bool ProbeDiagMode();
    // ESN, else the text probe, else ESN once more.
    bool CheckCommunication();

    // The service programming code sent by SendSpc: six ASCII digits. Anything else
    // is refused (false) and the code in use stays.
    bool SetSpcCode(const std::string& spc);

    // ---- Vendor 0x4B (raw DIAG, except ModemStatusQuery) ----

    bool DownloadCheck(std::span<const uint8_t, vendor_packet::kCheckDataSize> data, uint8_t sub);
    bool SetDownloadSwitch(uint8_t value);
    bool QueryDownloadSwitch();
    bool SetAutorun(uint8_t value);
    // The 8 challenge bytes; zeroed on failure.
    bool GetChallenge(std::span<uint8_t, vendor_packet::kChallengeSize> challenge);
    bool SendChallengeAnswer(std::span<const uint8_t, vendor_packet::kAnswerSize> answer);
    // Asks for the challenge (three tries, 500 ms after a failure) and answers it with
    // its MD5 digest; true when the card accepted the answer.
    bool AnswerChallenge();
    // True once the card's modem reports status 0 (it has gone offline).
    bool ModemStatusQuery();

    // ---- EFS2 files (raw DIAG, descriptor 0, one file open at a time) ----
    // The open flags follow the EFS2 variant (SetEfsVariant): 1 to read a card file,
    // 2 to write one. After any failure the link is back in mode 0.

    // A path longer than 127 characters is refused before anything is sent.
    bool EfsOpen(const std::string& path);
    bool EfsFileSize(uint32_t& size);
    // Reads up to count (at most 512) bytes at offset; got = the bytes delivered.
    bool EfsRead(uint32_t count, uint32_t offset, uint32_t& got, std::span<uint8_t> data);
    bool EfsWrite(uint32_t offset, std::span<const uint8_t> data);
    bool EfsClose();
    // After a failed EFS2 command: true when the card itself answered it with a refusal
    // (an error number, a "bad command" from a card without EFS2); false when its
    // answer never came (nothing received, the port gone, a broken frame, a reply to
    // another request). Tells a file the card does not have from a lost card.
    bool EfsRefusedByCard() const { return efsRefusedByCard_; }

protected:
    bool BuildPacket() override;
    bool ParseReply() override;

private:
    bool RunModeChange(uint16_t mode, const char* failureFormat);
    // Raw command pattern: fresh request in mode 3, the packet, Exchange.
    bool RawExchange(const std::vector<uint8_t>& packet, uint8_t tries, uint32_t timeoutMs);
    std::span<const uint8_t> RawReply() const { return {ReplyArea(), ReplyLength()}; }
    // EFS2 steps: send the packet, take the reply packet out of the raw bytes.
    enum class EfsResult { Ok, NoExchange, BadReply };
    EfsResult EfsExchange(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
    bool EfsRun(const std::vector<uint8_t>& request, std::vector<uint8_t>& reply);
    bool EfsFail(bool refusedByCard = false);

    std::string spc_ = kDefaultSpc;
    bool efsRefusedByCard_ = false;
};
