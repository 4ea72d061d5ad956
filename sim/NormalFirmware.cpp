#include "sim/NormalFirmware.h"

#include <strings.h>

#include "platform/ByteOrder.h"
#include "sim/CardOutput.h"
#include "sim/VirtualCard.h"

namespace {

constexpr uint8_t kBadCommand = 0x13;

// DIAG answers a command it does not know with 0x13 followed by the request.
void BadCommand(const std::vector<uint8_t>& packet, CardOutput& out) {
    std::vector<uint8_t> reply{kBadCommand};
    reply.insert(reply.end(), packet.begin(), packet.end());
    out.Packet(reply, false);
}

}  // namespace

void NormalFirmware::HandleDiag(VirtualCard&, const std::vector<uint8_t>& packet, CardOutput& out) {
    if (packet.empty()) return;
    switch (packet[0]) {
        case 0x01: {  // ESN
            std::vector<uint8_t> reply(5);
            reply[0] = 0x01;
            PutLe32(&reply[1], esn);
            out.Packet(reply, false);
            return;
        }
        default:
            BadCommand(packet, out);
            return;
    }
}

void NormalFirmware::HandleDiagText(VirtualCard&, const std::string& text, CardOutput& out) {
    out.Text((text + "\r").c_str());
    if (strcasecmp(text.c_str(), "AT$QCDMG") == 0) {
        out.Text("\r\nOK\r\n");
    } else {
        out.Text("\r\nERROR\r\n");
    }
}

void NormalFirmware::HandleAt(VirtualCard&, const std::string& line, std::string& answer) {
    answer = line + "\r";  // echo
    if (strcasecmp(line.c_str(), "AT") == 0) {
        answer += "\r\nOK\r\n";
    } else if (strcasecmp(line.c_str(), "AT+GMR") == 0) {
        answer += "\r\n+GMR: " + revision + " 1 [Oct 12 2010 10:00:00]\r\n\r\nOK\r\n";
    } else {
        answer += "\r\nERROR\r\n";
    }
}
