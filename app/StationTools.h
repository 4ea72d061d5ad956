#pragma once
#include <string>
#include <vector>

#include "device/WebModeSwitch.h"

// The escalation steps of the device watch that reach outside the station: the card's
// web interface, the two tool programs and the re-enumeration of the USB devices. The
// view core uses SystemStationTools; tests put a recording double in its place.
class StationTools {
public:
    virtual ~StationTools() = default;

    virtual bool QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line) = 0;
    virtual void SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line) = 0;
    // Writes the tool into the working directory and starts it when it was written.
    virtual void StartCdromTool(const std::string& workingDir) = 0;
    virtual void StartDriverInstaller(const std::string& workingDir) = 0;
    // Asks the system to look at its USB devices again; the result is not examined.
    virtual void ReenumerateDevices() = 0;
};

class SystemStationTools : public StationTools {
public:
    bool QueryWebMode(const std::vector<std::string>& webAddresses, int entry, WebModeLine& line) override;
    void SwitchWebModeToFactory(const std::vector<std::string>& webAddresses, WebModeLine& line) override;
    void StartCdromTool(const std::string& workingDir) override;
    void StartDriverInstaller(const std::string& workingDir) override;
    void ReenumerateDevices() override;
};
