#pragma once
#include <string>

// Everything the device watch of a line needs from the layers above it: the card steps,
// the panel, the tool programs and the web switch. The view core implements it; the
// watch itself only keeps the schedule. `line` is the line index 0 to 7.
class DeviceWatchHost {
public:
    virtual ~DeviceWatchHost() = default;

    // ---- ports and card ----
    virtual bool FindLinePorts(int line) = 0;  // true when the DIAG port was found
    virtual bool OpenDiagPort(int line) = 0;
    virtual bool OpenDataPort(int line) = 0;
    // Which program the card answers in (normal firmware, downloader, RAM loader).
    virtual void IdentifyCardMode(int line) = 0;
    virtual bool CheckImei(int line) = 0;
    virtual bool ProbeCard(int line) = 0;
    // One try of the vendor switches that give the card its normal start-up behaviour.
    virtual bool SetDownloadSwitchOff(int line) = 0;
    virtual bool SetAutorunOn(int line) = 0;
    // "No Phone", no card answering, both mode flags clear.
    virtual void MarkNoCard(int line) = 0;

    // ---- panel ----
    virtual void ShowSearching(int line) = 0;  // status image Searching
    virtual void ShowReady(int line) = 0;      // status image Ready
    virtual void EnableLineStart(int line, bool enabled) = 0;
    virtual void SetLineMessageBox(int line, const std::string& text) = 0;
    virtual void ShowLineMessage(int line, const std::string& text, bool stamped) = 0;
    virtual void ShowLinePhone(int line) = 0;
    virtual void ShowLinePort(int line) = 0;
    virtual void SetCloseBoxEnabled(bool enabled) = 0;

    // ---- escalation ----
    // Asks the card's web interface at address entry 0 to 3 for its mode; true on an answer.
    virtual bool QueryWebMode(int line, int entry) = 0;
    // The last query found the card in its working mode.
    virtual bool WebModeIsWork(int line) = 0;
    virtual void SwitchWebModeToFactory(int line) = 0;
    // Writes the CD-ROM tool / the driver installer into the working directory and
    // starts it when it was written, for the line whose watch asks (its output goes
    // into that line's action log). Neither waits for the tool.
    virtual void StartCdromTool(int line) = 0;
    virtual void StartDriverInstaller(int line) = 0;
    virtual void ReenumerateDevices() = 0;
};
