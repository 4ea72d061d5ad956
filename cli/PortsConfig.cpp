/*
 * Loads the station config and builds the registry that the ports and bind commands search. Paths
 * come from the command options, line bindings from the config's binding section, and the sysfs
 * backend gets the station's port dir and the configured USB id table, whose problems are
 * collected for the caller to report.
 */
#include "cli/PortsConfig.h"

#include <iostream>

#include "app/StationTools.h"
#include "cli/CliCommon.h"
#include "device/LineBinding.h"
#include "platform/RegistrySource.h"

bool LoadStationConfig(const std::string& programDir, StationConfig& config) {
    config.Load(StationConfig::PathIn(programDir));
    // On a broken config the problem is printed after the running command's name and false is
    // returned, so the caller exits with a usage code.
    if (!config.Broken()) return true;
    std::cerr << CliRegistry::RunningName() << ": " << config.Problem() << "\n";
    return false;
}

bool LoadPortsStation(const CliArgs& args, PortsStation& station) {
    station.paths = PathsFromOptions(args);
    return LoadStationConfig(station.paths.programDir, station.config);
}

std::string BoundLocation(const StationConfig& config, int lineIndex) {
    // An unbound line reads as the empty default.
    return config.GetString(kLineBindingSection, LineBindingKey(lineIndex), "");
}

UsbPortTable ConfiguredUsbTable(const StationConfig& config, std::vector<std::string>& errors) {
    return StationUsbTable(config, errors);
}

std::shared_ptr<Registry> OpenStationRegistry(const PortsStation& station, std::vector<std::string>& errors) {
    SysfsRegistryOptions sysfs;
    sysfs.portDir = station.paths.portDir;
    // Building the table fills errors before the registry is opened.
    sysfs.table = ConfiguredUsbTable(station.config, errors);
    return OpenRegistry(station.paths.registryRoot, std::move(sysfs));
}
