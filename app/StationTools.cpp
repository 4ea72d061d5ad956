#include "app/StationTools.h"

#include "device/LineBinding.h"
#include "device/ToolPrograms.h"
#include "platform/DebugOutput.h"
#include "platform/ProcessSpawn.h"

bool SystemStationTools::QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line) {
    return ::QueryWebMode(webAddresses, entry, line, WebModeOptions{FlushArpCache, {}});
}

void SystemStationTools::SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line) {
    ::SwitchWebModeToFactory(webAddresses, line, WebModeOptions{FlushArpCache, {}});
}

namespace {

void WriteAndStart(int resource, const std::string& path, const std::string& usbIds, ToolOutput output) {
    if (WriteToolResource(resource, path)) StartToolProgram(path, usbIds, std::move(output));
}

}  // namespace

void SystemStationTools::StartCdromTool(const std::string& workingDir, const std::string& usbIds, ToolOutput output) {
    WriteAndStart(kCdromToolResource, CdromToolPath(workingDir), usbIds, std::move(output));
}

void SystemStationTools::StartDriverInstaller(const std::string& workingDir, const std::string& usbIds,
                                              ToolOutput output) {
    WriteAndStart(kDriverInstallerResource, DriverInstallerPath(workingDir), usbIds, std::move(output));
}

void SystemStationTools::ReenumerateDevices() {
    // udev replays the add events of the USB and tty devices; without the rights to do
    // so nothing happens, which is as good as a refused re-enumeration.
    std::string udevadm = FindSystemProgram("udevadm");
    if (udevadm.empty()) return;
    // What it says (a refusal without rights) is for the debug output, never the operator's.
    std::string error;
    SpawnDetachedReading(
        udevadm, {"trigger", "--action=add", "--subsystem-match=usb", "--subsystem-match=tty"}, {},
        [](const std::string& text) { WriteDebugOutput("udevadm: " + text); }, error);
}

UsbPortTable StationUsbTable(const StationConfig& config, std::vector<std::string>& errors) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const std::string& key : config.Keys(kUsbPortSection))
        entries.emplace_back(key, config.GetString(kUsbPortSection, key, ""));
    return UsbPortTable::WithEntries(entries, errors);
}

std::string StationUsbIds(const StationConfig& config) {
    std::vector<std::string> ignored;  // `mcdl ports` and the start-up report them
    return StationUsbTable(config, ignored).DeviceList();
}
