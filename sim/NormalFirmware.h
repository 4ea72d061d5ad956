#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "sim/CardRequestReader.h"

class CardOutput;
class VirtualCard;

// The card running its normal firmware: answers DIAG commands on its DIAG port and
// AT commands on its modem port. State lives here; VirtualCard locks around calls.
class NormalFirmware {
public:
    uint32_t esn = 0x80A1B2C3;
    std::string revision = "M6280A-KESTREL-4417";

    void HandleDiag(VirtualCard& card, const std::vector<uint8_t>& packet, CardOutput& out);
    void HandleDiagText(VirtualCard& card, const std::string& text, CardOutput& out);
    // One AT command line (without CR); appends the whole answer, echo included.
    void HandleAt(VirtualCard& card, const std::string& line, std::string& answer);
};
