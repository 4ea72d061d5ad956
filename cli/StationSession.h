#pragma once
#include "app/AppPaths.h"
#include "app/SingleInstance.h"
#include "cli/CliCommand.h"

// What every station command (watch, backup-nv, restore-nv, download, run) sets up
// before it builds the document: the directories from the options and environment, the
// machine's single-instance lock, and the registry the station config asks for.
AppPaths StationPathsFrom(const CliArgs& args);

// Takes the lock (a desktop and a command-line station never drive the same machine's
// lines at once) and opens the registry; false, with a message, when another station runs.
bool OpenStationSession(const AppPaths& paths, SingleInstance& instance);
