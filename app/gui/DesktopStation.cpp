#include "app/gui/DesktopStation.h"

#include <QApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QStatusBar>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "app/CMultiCDMADownLoadView.h"
#include "app/CloseRequest.h"
#include "app/FleetConfig.h"
#include "app/FormIds.h"
#include "app/LineBindingChoice.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/StationStartUp.h"
#include "app/ViewCommands.h"
#include "app/gui/AboutBox.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/GuiTexts.h"
#include "app/gui/HelpDocuments.h"
#include "app/gui/LineBindDialog.h"
#include "app/gui/MainForm.h"
#include "app/gui/PanelCaptions.h"
#include "app/gui/QtFront.h"
#include "device/DeviceAccess.h"
#include "job/DownloadJob.h"
#include "platform/ErrnoText.h"
#include "platform/ProductInfo.h"
#include "platform/RegistrySource.h"
#include "platform/TextFormat.h"

namespace gui {
namespace {

constexpr qint64 kMsPerMinute = 60000;
// The clock fires this long after the minute turns, so the time it reads is in the new
// minute.
constexpr int kClockMarginMs = 20;
// The fleet state in the status bar: a display refresh, in real time like the clock.
constexpr int kFleetStatusPeriodMs = 2000;
constexpr int kLines = form_id::kLines;

std::string ConfigNotSavedText(const std::string& path, int osError, Language language) {
    return StringPrintf(kStationConfigNotSaved.In(language), path.c_str(), ErrnoText(osError).c_str());
}

}  // namespace

DesktopStation::DesktopStation(const AppPaths& paths, QObject* parent) : QObject(parent), paths_(paths) {
    frame_ = std::make_unique<CMainFrame>();
    front_ = std::make_unique<QtFront>(*frame_);
    doc_ = std::make_unique<CMultiCDMADownLoadDoc>(paths_, *front_);
    doc_->OnNewDocument();
    view_ = std::make_unique<CMultiCDMADownLoadView>(*doc_, *front_);
    commands_ = std::make_unique<ViewCommands>(*view_);
    commands_->SetPollWait(&DesktopStation::PumpUntil);
    view_->SetUiWait(&DesktopStation::PumpUntil);
    view_->SetDownloadJob(&RunDownloadJob);

    frame_->SetVisibleLines(doc_->Config().VisibleLineCount());
    frame_->SetCloseCheck([this] { return CloseCheck(); });
    connect(frame_->Form(), &MainForm::commandTriggered, this, &DesktopStation::OnCommand);
    connect(frame_.get(), &CMainFrame::menuCommand, this, &DesktopStation::OnMenuCommand);
    connect(frame_.get(), &CMainFrame::languageChosen, this, &DesktopStation::SwitchLanguage);
    connect(frame_.get(), &CMainFrame::linePanelsChosen, this, &DesktopStation::SetVisibleLines);

    clockSource_ = [] { return QDateTime::currentMSecsSinceEpoch(); };
    clock_.setSingleShot(true);
    clock_.setTimerType(Qt::PreciseTimer);
    connect(&clock_, &QTimer::timeout, this, &DesktopStation::TickClock);
}

DesktopStation::~DesktopStation() {
    Shutdown();
    commands_.reset();
    view_.reset();
    doc_.reset();
    front_.reset();
    frame_.reset();
}

void DesktopStation::PumpUntil(const std::function<bool()>& ready) {
    while (!ready()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void DesktopStation::Start() {
    WriteMissingHelpDocuments(paths_.programDir);
    frame_->show();
    SetStationCaptions(doc_->language);
    StartUpHooks hooks;
    hooks.setChecked = [this](int id, bool checked) { frame_->Form()->SetControlChecked(id, checked); };
    hooks.startClockTimer = [this] { ArmClock(); };
    hooks.refresh = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    frame_->SetMenuLanguage(doc_->language);
    RunStationStartUp(*view_, *commands_, hooks);
    SetStationCaptions(doc_->language);
    if (view_->FleetState()) {
        fleetTimer_.setInterval(kFleetStatusPeriodMs);
        connect(&fleetTimer_, &QTimer::timeout, this, [this] { frame_->statusBar()->showMessage(FleetStatus()); });
        fleetTimer_.start();
        frame_->statusBar()->showMessage(FleetStatus());
    }

    // The kernel's modem manager grabs new serial ports unless the station's udev rule
    // tells it not to: say so once.
    const std::string warning = TakeModemManagerWarningOnce(doc_->language);
    if (!warning.empty()) front_->Tell(warning, MessageIcon::Warning, kProductTitle);
}

int DesktopStation::MsToNextMinute(qint64 msSinceEpoch) {
    const qint64 intoMinute = ((msSinceEpoch % kMsPerMinute) + kMsPerMinute) % kMsPerMinute;
    return static_cast<int>(kMsPerMinute - intoMinute) + kClockMarginMs;
}

void DesktopStation::ArmClock() { clock_.start(MsToNextMinute(clockSource_())); }

void DesktopStation::TickClock() {
    if (shutDown_) return;
    const qint64 now = clockSource_();
    commands_->ShowClockAt(static_cast<std::time_t>(now / 1000));
    // Armed again from the time just read: a timer that fired a little early shows the
    // old minute once more and fires again right after the turn.
    clock_.start(MsToNextMinute(now));
}

QString DesktopStation::FleetStatus() {
    const std::optional<FleetDelivery::State> state = view_->FleetState();
    if (!state) return {};
    return QString::fromStdString(FleetStatusText(state->connected, state->pending, doc_->language));
}

void DesktopStation::Shutdown() {
    if (shutDown_ || !view_) return;
    shutDown_ = true;
    clock_.stop();
    fleetTimer_.stop();
    // Line threads waiting for this thread are let go first, so ending them never
    // waits on a thread that waits on this one.
    front_->Detach();
    RunStationShutdown(*view_);
}

bool DesktopStation::CloseCheck() {
    const bool fromExit = exitCommand_;
    exitCommand_ = false;
    // A greyed close box ignores the box and Alt+F4; the Exit command still asks.
    if (!fromExit && !front_->CloseBoxEnabled()) return false;
    if (shutDown_) return true;
    if (!RunCloseRequest(*view_, *commands_)) return false;
    Shutdown();
    return true;
}

void DesktopStation::OnCommand(int id) {
    using namespace form_id;
    if (int line = LineIn(kStartButtons, id); line >= 0) {
        view_->StartLine(line);
    } else if (int line = LineIn(kStopButtons, id); line >= 0) {
        view_->StopLine(line);
    } else if (int line = LineIn(kBindButtons, id); line >= 0) {
        BindLine(line);
    } else if (id == kStartAll) {
        view_->StartAll();
    } else if (id == kStopAll) {
        view_->StopAll();
    } else if (id == kChineseButton) {
        SwitchLanguage(Language::Chinese);
    } else if (id == kEnglishButton) {
        SwitchLanguage(Language::English);
    } else {
        commands_->Dispatch(id);
    }
}

void DesktopStation::OnMenuCommand(int id) {
    switch (id) {
        case kCommandExit:
            exitCommand_ = true;
            frame_->close();
            exitCommand_ = false;
            break;
        case kCommandHelpTopic: commands_->OpenHelp(); break;
        case kCommandAbout: ShowAbout(); break;
        default: break;
    }
}

void DesktopStation::SwitchLanguage(Language language) {
    // The other menu first, then the language option, then the captions.
    frame_->SetMenuLanguage(language);
    commands_->SwitchLanguage(language);
    SetStationCaptions(language);
}

void DesktopStation::SetStationCaptions(Language language) { SetPanelCaptions(*frame_->Form(), language); }

void DesktopStation::ChangeStationConfig(const std::function<void()>& change) {
    // The line threads read only the copy the view publishes, so the change itself races
    // nobody; the idle lines' watches are paused so that none mixes the old and the new
    // bindings in one search. A busy line's job keeps the config of its START.
    std::vector<std::unique_ptr<ViewCommands::WatchPause>> paused;
    for (int line = 0; line < kLines; ++line)
        if (!view_->LineBusy(line)) paused.push_back(std::make_unique<ViewCommands::WatchPause>(*commands_, line));
    change();
    view_->PublishStationConfig();
}

void DesktopStation::SetVisibleLines(int lines) {
    frame_->SetVisibleLines(lines);
    StationConfig& config = doc_->Config();
    int osError = 0;
    bool saved = false;
    ChangeStationConfig([&] {
        config.SetVisibleLineCount(lines);
        saved = config.Save(&osError);
    });
    if (!saved) {
        front_->Tell(ConfigNotSavedText(config.Path(), osError, doc_->language), MessageIcon::Warning);
    }
    // A panel shown now watches for its card like the others.
    view_->StartMissingWatches(lines);
}

void DesktopStation::BindLine(int line) {
    // Like every settings command, binding waits until no line runs: a job's line has
    // its watch paused for the job, and that pause is the job's to end.
    if (view_->AnyLineBusy() || view_->ReleaseAll()) return;
    std::shared_ptr<Registry> registry = StationRegistry();
    if (!registry) return;
    const LineBindingChoice choice = ListLineBindingChoice(*registry, doc_->Config(), line, view_->DiagPort(line));
    LineBindDialog dialog(line, choice, doc_->language, frame_.get());
    if (dialog.exec() != QDialog::Accepted || dialog.Result() == LineBindDialog::Cancelled) return;
    const std::string location = dialog.Result() == LineBindDialog::Bind ? dialog.Location() : std::string();

    int osError = 0;
    bool saved = false;
    ChangeStationConfig([&] { saved = SaveLineBinding(doc_->Config(), line, location, &osError); });
    if (!saved) {
        front_->Tell(ConfigNotSavedText(doc_->Config().Path(), osError, doc_->language), MessageIcon::Warning);
        return;
    }
    // A line that had nothing to watch has now.
    if (!location.empty() && view_->Watch(line) == nullptr) view_->StartDeviceWatch(line);
}

void DesktopStation::ShowAbout() {
    CAboutDlg about(doc_->language, frame_.get());
    about.exec();
}

}  // namespace gui
