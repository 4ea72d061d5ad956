#pragma once
#include "cli/CliCommand.h"

// Options shared by the commands that talk to a card's ports directly.
inline const CliOption kPortDirOption{"port-dir", "DIR", "directory of the COM<N> port links (default $MCDL_PORT_DIR)"};
inline const CliOption kDiagPortOption{"diag-port", "N", "the card's DIAG port number"};
inline const CliOption kDataPortOption{"data-port", "N", "the card's DATA (modem) port number"};
inline const CliOption kTimeScaleOption{"time-scale", "X",
                                        "clock scale for tests and demonstrations (default $MCDL_TIME_SCALE or 1)"};

// Applies --port-dir and --time-scale; false with a message when malformed.
bool ApplyCommonOptions(const CliArgs& args);
