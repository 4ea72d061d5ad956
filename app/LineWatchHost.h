#pragma once
#include <array>
#include <atomic>
#include <memory>

#include "app/ToolOutputLog.h"
#include "device/DeviceWatchHost.h"
#include "job/LineSettings.h"

class CMultiCDMADownLoadView;

// The device watch's host for the lines of one view: the card steps of the line, the
// panel, the web switch and the tool programs. Panel updates of a watch that has not
// paused yet while its line turned busy are dropped: the job owns the panel then.
//
// The watch's live states (Searching, No Phone, Ready) go to the card-state control; the
// status image and the message box show them only while the line holds no verdict, so
// the last job's result stays until START or a card with another IMEI (which the IMEI
// check here notices). Messages of the watch meanwhile go to the action log alone.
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

    // Whether the line's last port search found its ports: a card that does not answer
    // then is "No Phone", else the line is still searching. Written by the line's watch.
    std::array<std::atomic<bool>, kLineCount> portsFound_{};

    CMultiCDMADownLoadView& view_;
    // The tools' lines go into the action log of the line that started them.
    std::shared_ptr<ToolOutputLog> toolLog_;
};
