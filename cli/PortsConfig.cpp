#include "cli/PortsConfig.h"

#include "app/StationTools.h"
#include "cli/CliCommon.h"
#include "device/LineBinding.h"
#include "platform/RegistrySource.h"

PortsStation LoadPortsStation(const CliArgs& args) {
    PortsStation station;
    station.paths = PathsFromOptions(args);
    station.config.Load(StationConfig::PathIn(station.paths.programDir));
    return station;
}

std::string BoundLocation(const StationConfig& config, int lineIndex) {
    return config.GetString(kLineBindingSection, LineBindingKey(lineIndex), "");
}

UsbPortTable ConfiguredUsbTable(const StationConfig& config, std::vector<std::string>& errors) {
    return StationUsbTable(config, errors);
}

std::shared_ptr<Registry> OpenStationRegistry(const PortsStation& station, std::vector<std::string>& errors) {
    SysfsRegistryOptions sysfs;
    sysfs.portDir = station.paths.portDir;
    sysfs.table = ConfiguredUsbTable(station.config, errors);
    return OpenRegistry(station.paths.registryRoot, std::move(sysfs));
}
