#pragma once
// Reads a virtual card's ESN over a DIAG port: proof that a port leads to that card.
#include <cstdint>

#include "link/DiagLinkCore.h"
#include "platform/ByteOrder.h"

inline bool ReadEsnOnPort(int port, uint32_t& esn) {
    DiagLinkCore link;
    if (!link.Port().Open(port, 115200, 8, 1)) return false;
    link.ResetRequest();
    link.SetMode(DiagLinkCore::kModeDiag);
    link.CommandRecord()[0] = 0x01;
    link.SetCommandLength(1);
    if (!link.Exchange(2, 1000) || link.ReplyLength() < 5) return false;
    esn = GetLe32(link.ReplyArea() + 1);
    return true;
}

// Sends the DIAG reset (mode change 2); true when the card acknowledged it.
inline bool ResetOverDiag(int port) {
    DiagLinkCore link;
    if (!link.Port().Open(port, 115200, 8, 1)) return false;
    link.ResetRequest();
    link.SetMode(DiagLinkCore::kModeDiag);
    const uint8_t reset[] = {0x29, 0x02, 0x00};
    for (size_t i = 0; i < sizeof reset; ++i) link.CommandRecord()[i] = reset[i];
    link.SetCommandLength(sizeof reset);
    return link.Exchange(2, 1000) && link.ReplyLength() >= 1 && link.ReplyArea()[0] == 0x29;
}
