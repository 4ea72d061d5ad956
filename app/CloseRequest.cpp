#include "app/CloseRequest.h"

#include <cstring>

#include "app/CMultiCDMADownLoadView.h"
#include "app/FormIds.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/ViewCommandTexts.h"
#include "app/ViewCommands.h"
#include "platform/Clock.h"
#include "platform/ProductInfo.h"

namespace {

constexpr int kBaud = 115200;
constexpr int kTries = 3;
constexpr uint32_t kReopenPauseMs = 100;
constexpr uint32_t kAutorunSettleMs = 2000;

bool NormalCardPhoneText(const std::string& text) {
    for (const char* none : kNoNormalCardPhoneTexts)
        if (text == none) return false;
    return true;
}

// Whether line 1's last download finished with success (the job clears the flag when
// it starts and sets it when it succeeds).
bool DownloadFinished(const LineContext& line1) { return line1.jobFinished; }

void ReopenDiag(LineContext& ctx) {
    Clock::Sleep(kReopenPauseMs);
    ctx.link.Port().Close();
    ctx.link.Port().Open(ctx.settings.diagPort, kBaud, 8, 1);
    Clock::Sleep(kReopenPauseMs);
}

void ReopenAt(LineContext& ctx) {
    Clock::Sleep(kReopenPauseMs);
    ctx.at.Port().Close();
    ctx.at.Port().Open(ctx.settings.dataPort, kBaud, 8, 1);
    Clock::Sleep(kReopenPauseMs);
}

// Calls send up to kTries times and stops at the first true; reopen runs after every failure,
// including the last one, and a final failure is not reported.
template <typename Send>
void TryThrice(LineContext& ctx, Send send, void (*reopen)(LineContext&)) {
    for (int attempt = 0; attempt < kTries; ++attempt) {
        if (send()) return;
        reopen(ctx);
    }
}

}  // namespace

bool RunCloseRequest(CMultiCDMADownLoadView& view, ViewCommands& commands) {
    CMultiCDMADownLoadDoc& doc = view.Document();
    Front& front = view.GetFront();
    if (view.AnyLineBusy()) {
        front.Tell(kExitForbidden.In(doc.language), MessageIcon::Warning, kProductTitle);
        return false;
    }

    LineContext& line1 = doc.Line(0);
    // The phone box text is used first; when the box is absent or empty, the text the line context
    // keeps is used.
    std::string phone = front.ControlText(form_id::PhoneBox(0)).value_or(std::string());
    if (phone.empty()) phone = line1.phoneText;
    // A card that is not in its normal program gets no commands; the close goes ahead.
    if (!NormalCardPhoneText(phone)) return true;

    // The pause lasts until the function returns, so it covers every card command below.
    ViewCommands::WatchPause pause(commands, 0);
    // When the download switch query returns false, only the DIAG port is reopened and no switch
    // or autorun command is sent.
    if (!line1.link.QueryDownloadSwitch()) {
        ReopenDiag(line1);
        return true;
    }
    if (!view.WatchShared().cdromToolStarted.load() || DownloadFinished(line1)) return true;

    TryThrice(
        line1, [&] { return line1.link.SetDownloadSwitch(0); }, ReopenDiag);
    TryThrice(
        line1, [&] { return line1.link.SetAutorun(1); }, ReopenDiag);
    // The AT port is opened here only if it is closed; a failed open is not checked, and the
    // retries reopen the port.
    if (!line1.at.Port().IsOpen()) line1.at.Port().Open(line1.settings.dataPort, kBaud, 8, 1);
    TryThrice(
        line1, [&] { return line1.at.SendCommand(kAutorunOnCommand); }, ReopenAt);
    // Waits kAutorunSettleMs between the autorun command and the command that saves it.
    Clock::Sleep(kAutorunSettleMs);
    TryThrice(
        line1, [&] { return line1.at.SendCommand(kAutorunSaveCommand); }, ReopenAt);
    return true;
}

void StopLinesForClose(CMultiCDMADownLoadView& view, const std::function<void(const std::function<bool()>&)>& wait) {
    view.StopAll();
    // It is up to wait how the predicate is polled; StopAll only asks the lines to stop.
    wait([&view] { return !view.AnyLineBusy(); });
}
