#include "cli/PortsConfig.h"

#include <cstdio>

#include "device/LineBinding.h"
#include "platform/RegistrySource.h"

PortsStation LoadPortsStation(const CliArgs& args) {
    AppPathOverrides overrides;
    overrides.programDir = args.Get("program-dir");
    overrides.portDir = args.Get("port-dir");
    overrides.registryRoot = args.Get("registry");
    PortsStation station;
    station.paths = AppPaths::Resolve(overrides);
    station.config.Load(StationConfig::PathIn(station.paths.programDir));
    return station;
}

std::string BoundLocation(const StationConfig& config, int lineIndex) {
    return config.GetString(kLineBindingSection, LineBindingKey(lineIndex), "");
}

UsbPortTable ConfiguredUsbTable(const StationConfig& config, std::vector<std::string>& errors) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& key : config.Keys(kUsbPortSection))
        entries.emplace_back(key, config.GetString(kUsbPortSection, key, ""));
    return UsbPortTable::WithEntries(entries, errors);
}

std::shared_ptr<Registry> OpenStationRegistry(const PortsStation& station, std::vector<std::string>& errors) {
    SysfsRegistryOptions sysfs;
    sysfs.portDir = station.paths.portDir;
    sysfs.table = ConfiguredUsbTable(station.config, errors);
    return OpenRegistry(station.paths.registryRoot, std::move(sysfs));
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}
