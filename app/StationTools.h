#pragma once
#include <string>
#include <vector>

#include "app/StationConfig.h"
#include "device/ToolPrograms.h"
#include "device/WebModeSwitch.h"
#include "platform/UsbPortTable.h"

// The escalation steps of the device watch that reach outside the station: the card's
// web interface, the two tool programs and the re-enumeration of the USB devices. The
// view core uses SystemStationTools; tests put a recording double in its place.
class StationTools {
public:
    virtual ~StationTools() = default;

    virtual bool QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line) = 0;
    virtual void SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line) = 0;
    // Writes the tool into the working directory and starts it when it was written,
    // handing it usbIds ("VVVV:PPPP,...", StationUsbIds), the cards it is to act on.
    // What it prints goes to the debug output and to output (see StartToolProgram).
    virtual void StartCdromTool(const std::string& workingDir, const std::string& usbIds, ToolOutput output) = 0;
    virtual void StartDriverInstaller(const std::string& workingDir, const std::string& usbIds, ToolOutput output) = 0;
    // Asks the system to look at its USB devices again; the result is not examined.
    virtual void ReenumerateDevices() = 0;
};

class SystemStationTools : public StationTools {
public:
    bool QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line) override;
    void SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line) override;
    void StartCdromTool(const std::string& workingDir, const std::string& usbIds, ToolOutput output) override;
    void StartDriverInstaller(const std::string& workingDir, const std::string& usbIds, ToolOutput output) override;
    void ReenumerateDevices() override;
};

// The station's USB id table: the built-in cards with the config's [usbPorts] entries;
// malformed entries are described in errors.
UsbPortTable StationUsbTable(const StationConfig& config, std::vector<std::string>& errors);
// Its cards as the tool programs take them: "VVVV:PPPP,...".
std::string StationUsbIds(const StationConfig& config);
