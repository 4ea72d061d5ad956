/*
 * Implements the normal firmware's core DIAG commands and its answers to AT lines and to DIAG-port
 * text. HandleDiag dispatches on the first byte: 0x4B goes to the subsystem handler and unknown
 * commands to DiagError. Each handler checks the length, updates the state fields that tests
 * inspect, records events in card.history, and sends one reply or none. Sending the SPC unlocks NV
 * writes, and a mode-2 reset clears that and the other RAM-only state.
 */
#include "sim/NormalFirmware.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/ByteOrder.h"
#include "sim/CardOutput.h"
#include "sim/VirtualCard.h"

namespace {

constexpr uint8_t kBadCommand = 0x13;
constexpr uint8_t kBadParameters = 0x14;
constexpr uint8_t kBadLength = 0x15;
constexpr uint8_t kBadSpcMode = 0x42;
// NV read and write packets share this size: command byte, item at bytes 1 and 2, data from byte
// 3, status at bytes 131 and 132.
constexpr size_t kNvPacketSize = 133;

// DIAG answers a request it cannot serve with an error code followed by the request.
void DiagError(uint8_t code, const std::vector<uint8_t>& packet, CardOutput& out) {
    std::vector<uint8_t> reply{code};
    reply.insert(reply.end(), packet.begin(), packet.end());
    out.Packet(reply, false);
}

// A fixed-width version field: the text cut or padded with NULs to width.
void AppendField(std::vector<uint8_t>& reply, const std::string& text, size_t width) {
    for (size_t i = 0; i < width; ++i) reply.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace

NormalFirmware::NormalFirmware() {
    // Seeds the NV defaults from a fixed 15-digit IMEI string and adds the sixteen RF calibration
    // files, so a new card already holds data to back up.
    nv.SeedDefaults("351234567890124");
    efs.SeedRfCalibration();
}

void NormalFirmware::HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.empty()) return;
    switch (packet[0]) {
        case 0x01: {  // ESN
            std::vector<uint8_t> reply(5);
            reply[0] = 0x01;
            PutLe32(&reply[1], esn);
            out.Packet(reply, false);
            return;
        }
        case 0x0C: {  // status: the card's ESN and a few state bytes
            std::vector<uint8_t> reply(14, 0);
            reply[0] = 0x0C;
            PutLe32(&reply[4], esn);
            // Only byte 12, the offline flag, carries state; the other bytes after the ESN stay
            // zero.
            reply[12] = offline ? 1 : 0;
            out.Packet(reply, false);
            return;
        }
        case 0x26: HandleNvRead(card, packet, out); return;
        case 0x27: HandleNvWrite(card, packet, out); return;
        case 0x29: HandleModeChange(card, packet, out); return;
        case 0x39: HandleVersionStrings(packet, out); return;
        case 0x3A:  // to the DMSS downloader: answer, then leave the normal firmware
            // The answer is sent while the card is still the normal firmware; only after it does
            // the personality switch and the event fire.
            out.Packet({0x3A}, false);
            card.personality = VirtualCard::Personality::Downloader;
            card.history.Add("downloader");
            card.Raise(VirtualCard::Event::SwitchedToDownloader);
            return;
        case 0x41: HandleSpc(packet, out); return;
        case 0x4B: HandleSubsystem(card, packet, out); return;
        case 0x7C: HandleBuildText(out); return;
        default: DiagError(kBadCommand, packet, out); return;
    }
}

void NormalFirmware::HandleNvRead(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.size() != kNvPacketSize) return DiagError(kBadLength, packet, out);
    uint16_t item = GetLe16(&packet[1]);
    // A silent item gets no reply at all, so the station's read times out.
    if (silentNvItems.count(item)) return;
    // A crossed read answers with the other item's number and data. A positive count is used up
    // one per read, so reads 2 crosses two answers; -1 is never decremented and crosses every
    // read.
    if (auto crossed = crossedNvReads.find(item); crossed != crossedNvReads.end() && crossed->second.reads != 0) {
        item = crossed->second.answeredItem;
        if (crossed->second.reads > 0) --crossed->second.reads;
    }
    NvStore::Data data{};
    const uint16_t status = nv.Read(item, data);
    std::vector<uint8_t> reply(kNvPacketSize);
    reply[0] = 0x26;
    PutLe16(&reply[1], item);
    std::copy(data.begin(), data.end(), reply.begin() + 3);
    PutLe16(&reply[131], status);
    card.history.Add("nv read " + std::to_string(item));
    out.Packet(reply, false);
}

void NormalFirmware::HandleNvWrite(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.size() != kNvPacketSize) return DiagError(kBadLength, packet, out);
    // Service programming is locked until the right SPC has been sent.
    if (!spcUnlocked) return DiagError(kBadSpcMode, packet, out);
    const uint16_t item = GetLe16(&packet[1]);
    const uint16_t status =
        nv.Write(item, std::span<const uint8_t, NvStore::kDataSize>(&packet[3], NvStore::kDataSize));
    // Only a successful write is logged, but the reply always echoes the request with the store's
    // status.
    if (status == NvStore::kDone) card.history.Add("nv write " + std::to_string(item));
    std::vector<uint8_t> reply(packet);
    PutLe16(&reply[131], status);
    out.Packet(reply, false);
}

void NormalFirmware::HandleModeChange(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.size() != 3) return DiagError(kBadLength, packet, out);
    const uint16_t mode = GetLe16(&packet[1]);
    // Only modes 1 (offline), 4 (online) and 2 (reset) are accepted; any other mode gets a
    // bad-parameters error.
    if (mode != 1 && mode != 2 && mode != 4) return DiagError(kBadParameters, packet, out);
    lastModeChange = mode;
    // The request is echoed before any state changes.
    out.Packet(packet, false);
    switch (mode) {
        case 1:
            offline = true;
            // Going offline restarts the poll count that the vendor modem-status command uses to
            // decide when to report idle.
            modemStatusPolls = 0;
            card.history.Add("offline");
            return;
        case 4:
            offline = false;
            card.history.Add("online");
            return;
        case 2:
            // The card restarts: what lived only in RAM is gone.
            offline = false;
            spcUnlocked = false;
            challenge.reset();
            challengeAccepted = false;
            modemStatusPolls = 0;
            // After a reset, the auto-run setting falls back to the kept one set by AT+XCDRUN=8 or
            // 9.
            xcdrunAutorun = xcdrunAutorunKept;
            card.history.Add("reset");
            card.Raise(VirtualCard::Event::Reset);
            return;
    }
}

void NormalFirmware::HandleVersionStrings(const std::vector<uint8_t>& packet, CardOutput& out) {
    if (!versionStringsSupported) return DiagError(kBadCommand, packet, out);
    static const size_t kFieldCount[4] = {4, 4, 8, 9};
    // Out-of-range layouts clamp: -1 gives 0 and 7 gives 3.
    const int layout = std::clamp(versionLayout, 0, 3);
    std::vector<uint8_t> reply{0x39};
    for (size_t k = 0; k < kFieldCount[layout]; ++k) {
        // Layout 0 gives 120 bytes: 1 + 22 + 22 + (25 + 1) × 2 + 13 + 10. Layout 3 gives 1 + 9 ×
        // 31 + 23 = 303.
        size_t width = layout == 0 ? (k < 2 ? 22 : 25) : 30;
        AppendField(reply, versions[k], width);
        // The shortest layout has no separator after its first two fields.
        if (layout != 0 || k >= 2) reply.push_back(0);
    }
    AppendField(reply, version12, 12);
    reply.push_back(0);
    AppendField(reply, version9, 9);
    reply.push_back(0);
    out.Packet(reply, false);
}

void NormalFirmware::HandleBuildText(CardOutput& out) {
    // Twelve header bytes and a 256-byte text area; since at most 255 text bytes are copied, the
    // last byte always stays NUL.
    std::vector<uint8_t> reply(12 + 256, 0);
    reply[0] = 0x7C;
    reply[1] = 0x01;  // model and build numbers
    reply[2] = 0x00;
    reply[3] = 0x11;
    PutLe32(&reply[4], 4417);
    PutLe32(&reply[8], 20101012);
    std::memcpy(&reply[12], buildText.data(), std::min<size_t>(buildText.size(), 255));
    out.Packet(reply, false);
}

void NormalFirmware::HandleSpc(const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.size() != 7) return DiagError(kBadLength, packet, out);
    // The four-iterator std::equal also requires the request's six code bytes to match spc's
    // length. A wrong code relocks a card that was already unlocked.
    spcUnlocked = std::equal(spc.begin(), spc.end(), packet.begin() + 1, packet.end());
    out.Packet({0x41, static_cast<uint8_t>(spcUnlocked ? 1 : 0)}, false);
}

void NormalFirmware::HandleDiagText(VirtualCard&, const std::string& text, CardOutput& out) {
    std::string echo = text;
    if (textEchoLowerCase)
        for (char& c : echo) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The echo ends with CR, as a modem's would; only AT$QCDMG, in any letter case, gets OK.
    out.Text((echo + "\r").c_str());
    if (strcasecmp(text.c_str(), "AT$QCDMG") == 0) {
        out.Text("\r\nOK\r\n");
    } else {
        out.Text("\r\nERROR\r\n");
    }
}

void NormalFirmware::HandleAt(VirtualCard& card, const std::string& line, std::string& answer) {
    // The echo keeps the caller's case, while matching uses the upper-case copy, so commands are
    // case-insensitive; history records the upper-case line.
    answer = line + "\r";  // echo
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    card.history.Add(upper);
    bool ok = true;
    if (upper == "AT") {
    } else if (upper == "AT+GMR") {
        answer += "\r\n+GMR: " + revision + " 1 [Oct 12 2010 10:00:00]\r\n";
    } else if (upper == "AT+XDIAG?") {
        answer += "\r\n+XDIAG: " + std::to_string(diagSetting) + "\r\n";
    } else if (upper.rfind("AT+XDIAG=", 0) == 0 && upper.size() == 10 &&
               std::isdigit(static_cast<unsigned char>(upper[9]))) {
        diagSetting = upper[9] - '0';
    } else if (upper == "AT+XCDRUN=E" || upper == "AT+XCDRUN=F") {
        xcdrunAutorun = upper.back() == 'F';
        // substr(9) keeps the single character after AT+XCDRUN=.
        xcdrunLog.push_back(upper.substr(9));
    } else if (upper == "AT+XCDRUN=8" || upper == "AT+XCDRUN=9") {
        xcdrunAutorunKept = upper.back() == '9';
        xcdrunLog.push_back(upper.substr(9));
    } else {
        ok = false;
    }
    // An unrecognised line still gets its echo before ERROR.
    answer += ok ? "\r\nOK\r\n" : "\r\nERROR\r\n";
}
