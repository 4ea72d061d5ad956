#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sim/CardRequestReader.h"
#include "sim/EfsStore.h"
#include "sim/NvStore.h"

class CardOutput;
class VirtualCard;

// The card running its normal firmware: answers DIAG commands (core, the maker's 0x4B
// extensions, EFS2) on its DIAG port and AT commands on its modem port. State and
// knobs live here where tests can read and set them; VirtualCard locks around calls.
class NormalFirmware {
public:
    NormalFirmware();

    // ---- Identity and versions ----
    uint32_t esn = 0x80A1B2C3;
    std::string revision = "M6280A-KESTREL-4417";
    std::string buildText = "M6280A-KESTREL-4417 Oct 12 2010 10:00:00 release";
    // The nine version texts of the 0x39 reply (slot 1 the inner version name, slot 8
    // the release version), then the 12- and 9-character fields.
    std::array<std::string, 9> versions = {
        "KESTREL E1750", "M6280A-KESTREL-4417-INNER", "Oct 12 2010", "10:00:00", "HW_1.1", "PRL_10021", "MSM6280",
        "DSP_4417",      "KESTREL_B104V02",
    };
    std::string version12 = "BOOT_1.02";
    std::string version9 = "QCT_4417";
    // Which of the four reply layouts the firmware uses: 0 (22/22/25/25), 1 (four
    // fields of 30), 2 (eight), 3 (nine).
    int versionLayout = 3;
    // Older firmware answers 0x39 with "bad command" (the station then uses 0x7C).
    bool versionStringsSupported = true;

    // ---- Service programming, mode, NV ----
    std::string spc = "482915";
    bool spcUnlocked = false;
    bool offline = false;
    int lastModeChange = -1;
    NvStore nv;
    // Items whose NV read the card never answers.
    std::set<uint16_t> silentNvItems;
    // Reads of an item answered with the reply to a read of another item (its number
    // and data), as a second program asking on the same port would make it: keyed by
    // the item asked for; `reads` answers are crossed so (-1: every one).
    struct CrossedNvRead {
        uint16_t answeredItem;
        int reads;
    };
    std::map<uint16_t, CrossedNvRead> crossedNvReads;

    // ---- Vendor 0x4B state ----
    // Download check: the verdict given (0 pass, 1 public key, 2 main version,
    // 3 compare version), how often it was asked, and the last request.
    uint32_t downloadCheckVerdict = 0;
    int downloadChecks = 0;
    uint8_t lastCheckSub = 0;
    std::array<uint8_t, 128> lastCheckData{};
    bool downloadSwitchSupported = true;
    int downloadSwitch = 0;  // 1: the card boots towards download mode
    // Status of the answer to a download-switch query. 0 is the answer the station takes
    // as a card that needs no preparing; any other value makes it set the switch, turn
    // the auto-run off and reset the card before the download. Statuses queued in
    // downloadSwitchQueryStatuses answer the next queries first, one each.
    uint8_t downloadSwitchQueryStatus = 0;
    std::deque<uint8_t> downloadSwitchQueryStatuses;
    int autorun = 1;  // 1: the CD-ROM auto-run is on
    // Challenge–response: the last challenge, whether its answer was accepted; a
    // test may fix the next challenge (e.g. one holding 0x7D or 0x7E).
    std::optional<std::array<uint8_t, 8>> nextChallenge;
    std::optional<std::array<uint8_t, 8>> challenge;
    bool challengeAccepted = false;
    int challengeAnswers = 0;
    // Modem status: non-zero while online; 0 once offline, after this many polls.
    int modemStatusPollsToIdle = 0;
    int modemStatusPolls = 0;

    // ---- EFS2 ----
    EfsStore efs;

    // Some firmware echoes the "AT$QCDMG" probe on the DIAG port in lower case.
    bool textEchoLowerCase = false;

    // ---- AT port ----
    int diagSetting = 6;  // AT+XDIAG
    // AT+XCDRUN: E turns the CD-ROM auto-run off and F on; 8 and 9 do the same for the
    // setting the card keeps over a reset. Every command is logged in order.
    bool xcdrunAutorun = true;
    bool xcdrunAutorunKept = true;
    std::vector<std::string> xcdrunLog;

    void HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleDiagText(VirtualCard& card, const std::string& text, CardOutput& out);
    // One AT command line (without CR); appends the whole answer, echo included.
    void HandleAt(VirtualCard& card, const std::string& line, std::string& answer);

    void SetImei(const std::string& digits) { nv.SetImei(digits); }

private:
    void HandleNvRead(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleNvWrite(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleModeChange(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleVersionStrings(const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleBuildText(CardOutput& out);
    void HandleSpc(const std::vector<uint8_t>& packet, CardOutput& out);
    // 0x4B: EFS2 and the maker's commands (NormalFirmwareVendor.cpp).
    void HandleSubsystem(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleDownloadSwitch(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleDownloadCheck(const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleChallenge(const std::vector<uint8_t>& packet, CardOutput& out);

    std::mt19937 random_{20101012};
};
