/*
 * Serves the device watch of each line. Each call runs one card step through LineSteps or the
 * view, or updates the panel. Panel updates are dropped while the line is busy, so the watch never
 * overwrites what a job shows. FindLinePorts records per line whether ports were found, which
 * ShowSearching reads. Tool output goes to a shared ToolOutputLog that writes into the view's log
 * book until the destructor detaches it.
 */
#include "app/LineWatchHost.h"

#include "app/CMultiCDMADownLoadView.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/StationTools.h"
#include "device/DeviceTexts.h"
#include "job/LineStatus.h"
#include "job/LineSteps.h"

LineWatchHost::LineWatchHost(CMultiCDMADownLoadView& view)
    : view_(view), toolLog_(std::make_shared<ToolOutputLog>([this](int line, const std::string& text) {
          view_.LogBook().LogMessage(line, text, true, view_.ActionLogOn());
      })) {}

// A tool still running keeps its output's destination alive; it must not reach the view.
LineWatchHost::~LineWatchHost() { toolLog_->Detach(); }

bool LineWatchHost::Idle(int line) { return !view_.LineBusy(line); }

bool LineWatchHost::FindLinePorts(int line) {
    const bool found = view_.FindLinePorts(line);
    // The result is kept per line for ShowSearching; at() throws for a line out of range.
    portsFound_.at(static_cast<size_t>(line)) = found;
    return found;
}
bool LineWatchHost::OpenDiagPort(int line) { return LineSteps(view_, line).OpenDiagPort(); }
bool LineWatchHost::OpenDataPort(int line) { return LineSteps(view_, line).OpenDataPort(); }
void LineWatchHost::IdentifyCardMode(int line) { LineSteps(view_, line).IdentifyCardMode(); }
bool LineWatchHost::CheckImei(int line) {
    const bool valid = LineSteps(view_, line).CheckImei();
    // Only an idle line notes the IMEI, so card reads during a job never reach NoteCardImei.
    if (valid && Idle(line)) view_.NoteCardImei(line, view_.Line(line).imeiText);
    return valid;
}
bool LineWatchHost::ProbeCard(int line) { return LineSteps(view_, line).ProbeCard(); }
bool LineWatchHost::SetDownloadSwitchOff(int line) { return view_.Line(line).link.SetDownloadSwitch(0); }
bool LineWatchHost::SetAutorunOn(int line) { return view_.Line(line).link.SetAutorun(1); }
void LineWatchHost::MarkNoCard(int line) { LineSteps(view_, line).MarkNoCard(); }

void LineWatchHost::ShowSearching(int line) {
    const bool portsFound = portsFound_.at(static_cast<size_t>(line)).load();
    // Ports found with no answering card shows NoPhone; ports not found shows Searching.
    if (Idle(line)) view_.ShowCardState(line, portsFound ? CardLiveState::NoPhone : CardLiveState::Searching);
}

void LineWatchHost::ShowReady(int line) {
    if (Idle(line)) view_.ShowCardState(line, CardLiveState::Ready);
}

void LineWatchHost::EnableLineStart(int line, bool enabled) {
    if (Idle(line)) view_.EnableLineStart(line, enabled);
}

void LineWatchHost::SetLineMessageBox(int line, const std::string& text) {
    if (Idle(line)) view_.SetLineMessageBox(line, text);
}

void LineWatchHost::ShowLineMessage(int line, const std::string& text, bool stamped) {
    if (!Idle(line)) return;
    // While a verdict is held, the watch's message goes only to the log book, so the panel keeps
    // the verdict text.
    if (view_.Verdict(line))
        view_.LogBook().LogMessage(line, text, stamped, view_.ActionLogOn());
    else
        view_.ShowLineMessage(line, text, stamped);
}

void LineWatchHost::ShowLinePhone(int line) {
    if (Idle(line)) view_.ShowLinePhone(line);
}

void LineWatchHost::ShowLinePort(int line) {
    if (Idle(line)) view_.ShowLinePort(line);
}

// The close box is set whether or not the line is busy.
void LineWatchHost::SetCloseBoxEnabled(bool enabled) { view_.SetCloseBoxEnabled(enabled); }

bool LineWatchHost::QueryWebMode(int line, int entry) {
    // Each query takes a fresh config snapshot, so an edited address list applies from the next
    // query on.
    return view_.Tools().QueryWebMode(view_.StationConfigSnapshot()->WebAddresses(), entry, view_.Web(line));
}

bool LineWatchHost::WebModeIsWork(int line) { return view_.Web(line).webModeText == device_text::kWorkMode; }

void LineWatchHost::SwitchWebModeToFactory(int line) {
    view_.Tools().SwitchWebModeToFactory(view_.StationConfigSnapshot()->WebAddresses(), view_.Web(line));
}

// The tools get the station's card ids on every start, so a card added under
// [usbPorts] is ejected from its CD-ROM mode and registered with the serial driver too.
void LineWatchHost::StartCdromTool(int line) {
    view_.Tools().StartCdromTool(view_.WorkingDir(), StationUsbIds(*view_.StationConfigSnapshot()),
                                 [log = toolLog_, line](const std::string& text) { log->Write(line, text); });
}
void LineWatchHost::StartDriverInstaller(int line) {
    view_.Tools().StartDriverInstaller(view_.WorkingDir(), StationUsbIds(*view_.StationConfigSnapshot()),
                                       [log = toolLog_, line](const std::string& text) { log->Write(line, text); });
}
void LineWatchHost::ReenumerateDevices() { view_.Tools().ReenumerateDevices(); }
