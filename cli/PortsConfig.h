#pragma once
#include <memory>
#include <string>
#include <vector>

#include "app/AppPaths.h"
#include "app/StationConfig.h"
#include "cli/CliCommand.h"
#include "platform/Registry.h"
#include "platform/UsbPortTable.h"

// What `mcdl ports` and `mcdl bind` share: the station's paths and config, the line
// bindings and the registry they look in.
struct PortsStation {
    AppPaths paths;
    StationConfig config;
};

// Loads the station config of the program directory (a missing file is an empty
// config). False, with "mcdl: FILE:LINE: what" printed, when it cannot be read or does
// not parse: the command then refuses to run.
bool LoadStationConfig(const std::string& programDir, StationConfig& config);

// Resolves the paths from the options and loads the station config as above.
bool LoadPortsStation(const CliArgs& args, PortsStation& station);

// The location line index (0 to 7) is bound to; empty when unbound.
std::string BoundLocation(const StationConfig& config, int lineIndex);

// The USB id table: the defaults with the config's [usbPorts] entries; malformed
// entries are described in errors.
UsbPortTable ConfiguredUsbTable(const StationConfig& config, std::vector<std::string>& errors);

// The registry tree of the paths, or the sysfs backend with the config's USB table
// (its port dir the station's).
std::shared_ptr<Registry> OpenStationRegistry(const PortsStation& station, std::vector<std::string>& errors);
