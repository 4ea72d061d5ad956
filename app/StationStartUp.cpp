/*
 * Decides whether the station may start, then runs its start-up and shutdown sequences against the
 * view, its document and the command set. StationStartRefusal only reads the environment and
 * files, so it needs no view. RunStationStartUp copies document values into the front's controls,
 * starts the record store, fleet delivery and per-line device watches, and releases the record
 * lock last. Each hook in StartUpHooks is skipped when empty. RunStationShutdown stops the watches
 * and delivery before the document closes and the tool files are deleted.
 */
#include "app/StationStartUp.h"

#include "app/CMultiCDMADownLoadView.h"
#include "app/DocumentTexts.h"
#include "app/FormIds.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/ViewCommandTexts.h"
#include "app/ViewCommands.h"
#include "device/LineBinding.h"
#include "device/ToolPrograms.h"
#include "job/LineStatus.h"
#include "platform/Clock.h"
#include "platform/ProcessList.h"
#include "platform/TextFormat.h"

namespace {

// With the 100 ms pause before each try, a name that never ends costs about 300 ms of start-up.
constexpr int kDashboardTries = 3;
constexpr uint32_t kDashboardPauseMs = 100;
constexpr uint32_t kWatchStartGapMs = 100;

// An absent binding comes back as an empty string, which LineIsConfigured and LineIsWatched
// receive as it is.
std::string LineLocation(CMultiCDMADownLoadDoc& doc, int line) {
    return doc.Config().GetString(kLineBindingSection, LineBindingKey(line), "");
}

}  // namespace

// The first failure wins: a bad time scale is reported without the station config being loaded at
// all.
std::string StationStartRefusal(const AppPaths& paths) {
    // The language is read straight from the settings file, with no document, so the refusal can
    // still be worded in it.
    const Language language = SettingsFileLanguage(paths.InProgramDir(kSettingsFileName));
    if (const std::string scale = Clock::InvalidEnvironmentScale(); !scale.empty())
        return StringPrintf(kInvalidTimeScale.In(language), scale.c_str());
    StationConfig config(StationConfig::PathIn(paths.programDir));
    config.Load();
    if (config.Broken()) return StringPrintf(kStationConfigBroken.In(language), config.Problem().c_str());
    return {};
}

// Counts names, not processes: a name counts once as soon as killByName returns nonzero, and is
// not tried again. Example: names {a, b}, a ending on its second try and b never: 2 + 3 tries,
// result 1.
int EndDashboardProcesses(const std::vector<std::string>& names,
                          const std::function<int(const std::string&)>& killByName) {
    int ended = 0;
    for (const std::string& name : names) {
        for (int attempt = 0; attempt < kDashboardTries; ++attempt) {
            // The pause comes before every try, the first included, so even an immediate kill
            // costs 100 ms.
            Clock::Sleep(kDashboardPauseMs);
            if (killByName(name) != 0) {
                ++ended;
                break;
            }
        }
    }
    return ended;
}

// Order matters: the dashboard ends before any port is touched, the overrides come after the
// defaults so they win, and the record lock is released only after every watch has started.
void RunStationStartUp(CMultiCDMADownLoadView& view, ViewCommands& commands, const StartUpHooks& hooks) {
    using namespace form_id;
    CMultiCDMADownLoadDoc& doc = view.Document();
    Front& front = view.GetFront();
    auto setChecked = [&hooks](int id, bool checked) {
        if (hooks.setChecked) hooks.setChecked(id, checked);
    };
    auto refresh = [&hooks] {
        if (hooks.refresh) hooks.refresh();
    };

    // The dashboard holds the card's ports when it runs.
    EndDashboardProcesses(doc.Config().DashboardProcesses(),
                          [](const std::string& name) { return KillProcessByName(name); });

    const LineSettings& first = doc.Settings(0);
    front.SetControlText(kLoaderFileBox, first.customLoaderPath);
    front.SetControlText(kBootFileBox, first.bootFilePath);
    front.SetControlText(kDefaultNvBox, first.defaultNvPath);
    front.SetControlText(kNvDirBox, first.nvDir);
    front.SetControlText(kFirmwareDirBox, first.firmwareDir);

    view.SetWorkingDir(doc.Paths().programDir);

    // The run-time defaults into their radios and check boxes (most of them hidden;
    // START reads them back into the document).
    RunTimeOptions& options = doc.options;
    // Boot erasing is forced on; its check box is then set and disabled, so the operator cannot
    // clear it.
    options.eraseBootArea = true;
    setChecked(NvHandlingRadio(options.nvHandling), true);
    // Every line starts in Download mode, in its radio and in the document alike, whatever the
    // settings file held.
    for (int line = 0; line < kLineCount; ++line) {
        setChecked(ModeRadio(line, OperationMode::Download), true);
        doc.Line(line).operationMode = OperationMode::Download;
    }
    setChecked(kEraseBootCheck, true);
    front.SetControlEnabled(kEraseBootCheck, false);
    setChecked(kVersionCheck, options.versionCheck);
    setChecked(kDownloadEfsCheck, options.downloadEfs);
    setChecked(kSaveLockInfoCheck, options.saveLockInfo);
    setChecked(kPcUiVersionCheck, options.pcUiVersionEqual);
    setChecked(kAutorunCheck, options.autorunAfterUpgrade);

    for (int line = 0; line < kLineCount; ++line) {
        view.ShowLinePort(line);
        view.ShowLinePhone(line);
        view.SetLineControls(line, true);
        view.SetLineProgress(line, 0);
        commands.ClearDiagHidden(line);
    }

    doc.ApplyStartUpOverrides();
    front.SetControlText(kNvDirBox, doc.Settings(0).nvDir);

    commands.SwitchLanguage(doc.language);
    setChecked(kUseReleaseLoaderCheck, doc.useReleaseLoader);

    if (doc.actionLogSwitch) view.CreateLogsDirectory();
    view.OpenRecordStore();
    view.StartFleetDelivery();

    front.SetControlEnabled(StartButton(0), false);
    view.SetLineStatus(0, LineStatus::Searching);
    refresh();

    // Every panel shown watches from the start, so a card plugged in later finds a line
    // even when no line knew a port or a binding yet.
    const int visibleLines = doc.Config().VisibleLineCount();
    for (int line = 0; line < kLineCount; ++line) {
        LineContext& ctx = doc.Line(line);
        if (ctx.settings.dataPort != 0) commands.ToggleDiagPort(line);
        const std::string location = LineLocation(doc, line);
        if (!LineIsConfigured(ctx.settings.diagPort, location)) {
            ctx.phoneText = kNullText;
            view.ShowLinePhone(line);
        }
        if (LineIsWatched(line, visibleLines, ctx.settings.diagPort, location)) view.StartDeviceWatch(line);
        // The gap follows every line, watched or not, so the loop takes at least kLineCount times
        // 100 ms.
        Clock::Sleep(kWatchStartGapMs);
    }

    // Created taken: no job records anything before this point.
    view.RecordLockRef().Release();

    commands.ShowClock();
    // ShowClock fills the box at once; the timer, when the front supplies one, keeps it current
    // afterwards.
    if (hooks.startClockTimer) hooks.startClockTimer();
    commands.ShowCounters();
}

void RunStationShutdown(CMultiCDMADownLoadView& view) {
    view.StopDeviceWatches();
    view.StopFleetDelivery();
    view.Document().OnCloseDocument();
    DeleteToolFiles(view.WorkingDir());
}
