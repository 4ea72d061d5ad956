#include "app/StationTools.h"

#include "device/ToolPrograms.h"
#include "platform/ProcessSpawn.h"

bool SystemStationTools::QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line) {
    return ::QueryWebMode(webAddresses, entry, line, WebModeOptions{FlushArpCache, {}});
}

void SystemStationTools::SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line) {
    ::SwitchWebModeToFactory(webAddresses, line, WebModeOptions{FlushArpCache, {}});
}

namespace {

void WriteAndStart(int resource, const std::string& path) {
    if (WriteToolResource(resource, path)) StartToolProgram(path);
}

}  // namespace

void SystemStationTools::StartCdromTool(const std::string& workingDir) {
    WriteAndStart(kCdromToolResource, CdromToolPath(workingDir));
}

void SystemStationTools::StartDriverInstaller(const std::string& workingDir) {
    WriteAndStart(kDriverInstallerResource, DriverInstallerPath(workingDir));
}

void SystemStationTools::ReenumerateDevices() {
    // udev replays the add events of the USB and tty devices; without the rights to do
    // so nothing happens, which is as good as a refused re-enumeration.
    std::string udevadm = FindSystemProgram("udevadm");
    if (udevadm.empty()) return;
    std::string error;
    SpawnDetached(udevadm, {"trigger", "--action=add", "--subsystem-match=usb", "--subsystem-match=tty"}, {}, error);
}
