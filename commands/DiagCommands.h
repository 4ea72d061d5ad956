#pragma once
#include "link/DiagLinkCore.h"

// The commands a card's normal firmware answers on its DIAG port (core DIAG, the
// maker's 0x4B extensions, EFS2 files), as methods of the line's link.
class DiagCommands : public DiagLinkCore {
public:
protected:
    bool BuildPacket() override { return DiagLinkCore::BuildPacket(); }
    bool ParseReply() override { return DiagLinkCore::ParseReply(); }
};
