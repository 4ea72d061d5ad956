#pragma once
#include "commands/DiagCommands.h"

// The complete per-line DIAG link: the normal-firmware commands plus the DMSS
// downloader and streaming loader protocols.
class DiagLink : public DiagCommands {
public:
protected:
    bool BuildPacket() override { return DiagCommands::BuildPacket(); }
    bool ParseReply() override { return DiagCommands::ParseReply(); }
};
