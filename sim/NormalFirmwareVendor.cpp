// The normal firmware's answers on the DIAG subsystem code 0x4B: EFS2 files and the
// card maker's download check, download switch, auto-run switch, challenge and modem
// status poll.
#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "platform/ByteOrder.h"
#include "sim/CardOutput.h"
#include "sim/NormalFirmware.h"
#include "sim/VirtualCard.h"

namespace {

// Both subsystem codes reach the same EFS store.
constexpr uint8_t kEfsSubsystem = 0x13;
constexpr uint8_t kEfsSubsystemAlternate = 0x3E;
constexpr uint8_t kDownloadSwitch = 0xAA;
constexpr uint8_t kAutorun = 0xA1;
constexpr uint8_t kChallenge = 0xA3;
constexpr uint8_t kModemSubsystem = 0x04;

void BadCommand(const std::vector<uint8_t>& packet, CardOutput& out) {
    std::vector<uint8_t> reply{0x13};
    reply.insert(reply.end(), packet.begin(), packet.end());
    out.Packet(reply, false);
}

// The maker's replies: the request's four header bytes, then the answer bytes.
void Answer(const std::vector<uint8_t>& packet, std::initializer_list<uint8_t> bytes, CardOutput& out) {
    // Copying four header bytes is in range because HandleSubsystem refuses shorter packets before
    // any handler runs.
    std::vector<uint8_t> reply(packet.begin(), packet.begin() + 4);
    reply.insert(reply.end(), bytes);
    out.Packet(reply, false);
}

}  // namespace

void NormalFirmware::HandleSubsystem(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.size() < 4) return BadCommand(packet, out);
    const uint8_t sub = packet[1];
    if (sub == kEfsSubsystem || sub == kEfsSubsystemAlternate) {
        std::vector<uint8_t> reply = efs.Handle(packet);
        // An empty reply from the store means an unknown EFS2 command, which is answered as a bad
        // command.
        if (reply.empty()) return BadCommand(packet, out);
        // An open is logged only when it left a file open, tagged by whether that file is
        // writable.
        if (GetLe16(&packet[2]) == EfsStore::kOpen && efs.IsOpen())
            card.history.Add((efs.IsWritable() ? "efs write " : "efs read ") + efs.OpenPath());
        out.Packet(reply, false);
        return;
    }
    // The download check is matched by bytes 2 and 3 under any non-EFS subsystem code, so it is
    // tried before the challenge, download-switch and auto-run codes.
    if (packet[2] == 0x05 && packet[3] == 0x00) return HandleDownloadCheck(packet, out);
    if (sub == kChallenge) return HandleChallenge(packet, out);
    if (sub == kDownloadSwitch && packet.size() == 5 && downloadSwitchSupported)
        return HandleDownloadSwitch(card, packet, out);
    if (sub == kAutorun && packet.size() == 5) {
        // Only 0 and 1 are settings; any other value answers 0x01 and leaves autorun unchanged.
        if (packet[4] > 1) return Answer(packet, {0x01}, out);
        autorun = packet[4];
        card.history.Add("autorun " + std::to_string(autorun));
        return Answer(packet, {0x00}, out);
    }
    if (sub == kModemSubsystem && packet[2] == 0x0E && packet[3] == 0x00) {
        // The modem reports busy until it has gone offline (after a few polls if asked).
        uint8_t status = 1;
        if (offline) {
            // With modemStatusPollsToIdle set to 2, the polls after going offline answer 1, 1 and
            // then 0; with 0, the first poll already answers 0.
            if (modemStatusPolls >= modemStatusPollsToIdle) status = 0;
            ++modemStatusPolls;
        }
        return Answer(packet, {status, 0x00}, out);
    }
    BadCommand(packet, out);
}

void NormalFirmware::HandleDownloadSwitch(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out) {
    const uint8_t value = packet[4];
    if (value == 2) {  // query: a status, then the switch
        card.history.Add("download switch query");
        uint8_t status = downloadSwitchQueryStatus;
        // Queued statuses answer the queries first, one each, before the fixed status is used.
        if (!downloadSwitchQueryStatuses.empty()) {
            status = downloadSwitchQueryStatuses.front();
            downloadSwitchQueryStatuses.pop_front();
        }
        return Answer(packet, {status, static_cast<uint8_t>(downloadSwitch)}, out);
    }
    // Apart from the query, only 0 and 1 set the switch; any other value answers 0x01 and changes
    // nothing.
    if (value > 1) return Answer(packet, {0x01}, out);
    downloadSwitch = value;
    card.history.Add("download switch " + std::to_string(downloadSwitch));
    Answer(packet, {0x00}, out);
}

void NormalFirmware::HandleDownloadCheck(const std::vector<uint8_t>& packet, CardOutput& out) {
    // The request must be exactly the four header bytes plus the 128 bytes of lastCheckData; the
    // verdict goes back as a little-endian word.
    if (packet.size() != 4 + lastCheckData.size()) return BadCommand(packet, out);
    ++downloadChecks;
    lastCheckSub = packet[1];
    std::memcpy(lastCheckData.data(), &packet[4], lastCheckData.size());
    uint8_t verdict[4];
    PutLe32(verdict, downloadCheckVerdict);
    Answer(packet, {verdict[0], verdict[1], verdict[2], verdict[3]}, out);
}

void NormalFirmware::HandleChallenge(const std::vector<uint8_t>& packet, CardOutput& out) {
    // A bare 4-byte request issues a new challenge and clears any earlier acceptance; the reply is
    // the request followed by the 8 challenge bytes.
    if (packet[2] == 0x06 && packet.size() == 4) {
        std::array<uint8_t, 8> bytes{};
        // A fixed challenge is used only once; later challenges come from the member generator
        // with its fixed seed, so runs repeat.
        if (nextChallenge) {
            bytes = *nextChallenge;
            nextChallenge.reset();
        } else {
            for (auto& b : bytes) b = static_cast<uint8_t>(random_());
        }
        challenge = bytes;
        challengeAccepted = false;
        std::vector<uint8_t> reply(packet.begin(), packet.end());
        reply.insert(reply.end(), bytes.begin(), bytes.end());
        out.Packet(reply, false);
        return;
    }
    if (packet[2] == 0x07 && packet.size() == 4 + 16) {
        ++challengeAnswers;
        uint8_t expected[16] = {};
        unsigned int length = 0;
        bool match = false;
        // The answer is accepted only if it equals the MD5 digest of the last challenge's 8 bytes;
        // with no challenge issued, it never matches.
        if (challenge && EVP_Digest(challenge->data(), challenge->size(), expected, &length, EVP_md5(), nullptr) == 1)
            match = length == 16 && std::memcmp(expected, &packet[4], 16) == 0;
        challengeAccepted = match;
        return Answer(packet, {static_cast<uint8_t>(match ? 0x00 : 0x01)}, out);
    }
    BadCommand(packet, out);
}
