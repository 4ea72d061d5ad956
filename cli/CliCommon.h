#pragma once
#include <string>

#include "app/AppPaths.h"
#include "cli/CliCommand.h"

// Options several commands take, each described once.
inline const CliOption kLineOption{"line", "N", "the line, 1 to 8"};
inline const CliOption kJsonOption{"json", "", "print one JSON object per event"};
inline const CliOption kProgramDirOption{"program-dir", "DIR", "program directory (default $MCDL_PROGRAM_DIR)"};
inline const CliOption kSystemDirOption{"system-dir", "DIR",
                                        "system directory: counters and records (default $MCDL_SYSTEM_DIR)"};
inline const CliOption kRegistryOption{"registry", "DIR",
                                       "registry tree of the cards' ports (default $MCDL_REGISTRY; none: sysfs)"};
inline const CliOption kPortDirOption{"port-dir", "DIR", "directory of the COM<N> port links (default $MCDL_PORT_DIR)"};
inline const CliOption kDiagPortOption{"diag-port", "N", "the card's DIAG port number"};
inline const CliOption kDataPortOption{"data-port", "N", "the card's DATA (modem) port number"};
inline const CliOption kTimeScaleOption{"time-scale", "X",
                                        "clock scale for tests and demonstrations (default $MCDL_TIME_SCALE or 1)"};

// Applies --port-dir and --time-scale; false with a message when malformed.
bool ApplyCommonOptions(const CliArgs& args);

// The station's directories from --program-dir, --system-dir, --port-dir and --registry
// (a command without one of them leaves it to the environment and the default).
AppPaths PathsFromOptions(const CliArgs& args);

// Prints "mcdl <command>: <text>" on stderr and gives the usage exit code.
int UsageError(const std::string& text);
