#pragma once
#include <memory>

#include "app/ToolOutputLog.h"
#include "device/DeviceWatchHost.h"

class CMultiCDMADownLoadView;

// The device watch's host for the lines of one view: the card steps of the line, the
// panel, the web switch and the tool programs. Panel updates of a watch that has not
// paused yet while its line turned busy are dropped: the job owns the panel then.
class LineWatchHost : public DeviceWatchHost {
public:
    explicit LineWatchHost(CMultiCDMADownLoadView& view);
    ~LineWatchHost() override;
    LineWatchHost(const LineWatchHost&) = delete;
    LineWatchHost& operator=(const LineWatchHost&) = delete;

    bool FindLinePorts(int line) override;
    bool OpenDiagPort(int line) override;
    bool OpenDataPort(int line) override;
    void IdentifyCardMode(int line) override;
    bool CheckImei(int line) override;
    bool ProbeCard(int line) override;
    bool SetDownloadSwitchOff(int line) override;
    bool SetAutorunOn(int line) override;
    void MarkNoCard(int line) override;

    void ShowSearching(int line) override;
    void ShowReady(int line) override;
    void EnableLineStart(int line, bool enabled) override;
    void SetLineMessageBox(int line, const std::string& text) override;
    void ShowLineMessage(int line, const std::string& text, bool stamped) override;
    void ShowLinePhone(int line) override;
    void ShowLinePort(int line) override;
    void SetCloseBoxEnabled(bool enabled) override;

    bool QueryWebMode(int line, int entry) override;
    bool WebModeIsWork(int line) override;
    void SwitchWebModeToFactory(int line) override;
    void StartCdromTool(int line) override;
    void StartDriverInstaller(int line) override;
    void ReenumerateDevices() override;

private:
    bool Idle(int line);

    CMultiCDMADownLoadView& view_;
    // The tools' lines go into the action log of the line that started them.
    std::shared_ptr<ToolOutputLog> toolLog_;
};
