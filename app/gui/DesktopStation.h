#pragma once
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

#include "app/AppPaths.h"
#include "platform/Language.h"

class CMultiCDMADownLoadDoc;
class CMultiCDMADownLoadView;
class ViewCommands;

namespace gui {

class CMainFrame;
class QtFront;

// The desktop station: the frame and its Qt front around the document, the view core
// and the view commands. It binds the form's buttons and the menus to the commands,
// runs the start-up once the frame is shown, asks the close request before the frame
// closes and shuts the station down (watches ended, settings written, tool files
// deleted) once it has.
class DesktopStation : public QObject {
    Q_OBJECT
public:
    explicit DesktopStation(const AppPaths& paths, QObject* parent = nullptr);
    ~DesktopStation() override;

    // Writes the help documents the program directory lacks, shows the frame and runs
    // the start-up.
    void Start();
    // Ends the watches, writes the settings file and deletes the tool files (once).
    void Shutdown();

    CMainFrame& Frame() { return *frame_; }
    QtFront& Front() { return *front_; }
    CMultiCDMADownLoadDoc& Document() { return *doc_; }
    CMultiCDMADownLoadView& View() { return *view_; }
    ViewCommands& Commands() { return *commands_; }
    QTimer& ClockTimer() { return clock_; }
    // The clock box shows minutes: it is set when the timer fires just after each minute
    // turns, then the timer is armed for the next one. The time source (milliseconds
    // since the epoch) is a seam for the tests.
    using TimeSource = std::function<qint64()>;
    void SetClockSource(TimeSource source) { clockSource_ = std::move(source); }
    void TickClock();
    // How long from `msSinceEpoch` until just after the next minute begins.
    static int MsToNextMinute(qint64 msSinceEpoch);
    // The status bar's fleet text now (empty without [fleet]).
    QString FleetStatus();

    // Both languages of the form and the menus (the Chinese and English buttons).
    void SwitchLanguage(Language language);
    // Shows 1 to 8 line panels and keeps the choice in the station config.
    void SetVisibleLines(int lines);
    // The binding dialog of a line.
    void BindLine(int line);
    void ShowAbout();

    // Waits for ready() while serving the queued calls of the line threads (never
    // the operator's input meanwhile).
    static void PumpUntil(const std::function<bool()>& ready);

private:
    void OnCommand(int id);
    void OnMenuCommand(int id);
    bool CloseCheck();
    void ChangeStationConfig(const std::function<void()>& change);
    void SetStationCaptions(Language language);
    void ArmClock();

    AppPaths paths_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<QtFront> front_;
    std::unique_ptr<CMultiCDMADownLoadDoc> doc_;
    std::unique_ptr<CMultiCDMADownLoadView> view_;
    std::unique_ptr<ViewCommands> commands_;
    QTimer clock_;
    TimeSource clockSource_;
    // Refreshes the fleet delivery's state in the status bar (with [fleet] only).
    QTimer fleetTimer_;
    bool exitCommand_ = false;
    bool shutDown_ = false;
};

}  // namespace gui
