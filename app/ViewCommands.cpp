/*
 * Carries out the form's commands against the view and its document. Dispatch maps a control id to
 * one handler. The handlers edit line settings (mostly one value written to every line), toggle
 * DIAG ports over the AT channel, release and reconnect every line's port, switch captions, open
 * help through xdg-open, and export or clear records. Handlers that touch a line's port first
 * pause that line's watch and wait through pollWait_, which polls every 10 ms. Record work holds
 * the record lock only around the store call, with dialogs outside it.
 */
#include "app/ViewCommands.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

#include "app/CMultiCDMADownLoadView.h"
#include "app/DocumentTexts.h"
#include "app/FormIds.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/ViewCommandTexts.h"
#include "job/ImageSetValidation.h"
#include "platform/Clock.h"
#include "platform/ProductInfo.h"

extern char** environ;

namespace {

// The baud rate for every port opened here, the AT data port and the DIAG link alike.
constexpr int kBaud = 115200;
// The pause before the toggle talks to the card: the modem port needs it after opening.
constexpr uint32_t kToggleSettleMs = 4500;
constexpr int kDiagSettingShown = 6;
constexpr int kDiagSettingHidden = 1;

// Applies change to each line's settings in index order, for values that must be the same on all
// lines.
void ForEachLine(CMultiCDMADownLoadDoc& doc, const std::function<void(LineSettings&)>& change) {
    for (int i = 0; i < kLineCount; ++i) change(doc.Settings(i));
}

std::string LocalTimeText(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    // strftime returns 0 when the text does not fit in 64 bytes, and an empty string then goes to
    // the clock box.
    if (std::strftime(text, sizeof text, kClockFormat, &local) == 0) return {};
    return text;
}

// Children of xdg-open that had not ended when the opener stopped waiting; reaped
// later so they leave no zombies.
std::mutex g_openersMutex;
std::vector<pid_t> g_openers;

void ReapFinishedOpeners() {
    std::lock_guard<std::mutex> lock(g_openersMutex);
    for (auto it = g_openers.begin(); it != g_openers.end();) {
        int status = 0;
        // With WNOHANG, 0 means the child still runs; its pid or an error both drop the entry, so
        // a pid that can no longer be waited on is not kept.
        if (::waitpid(*it, &status, WNOHANG) != 0) {
            it = g_openers.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- firmware directory

bool ApplyFirmwareDirectory(CMultiCDMADownLoadDoc& doc, const std::string& chosenPath, UserPrompt& prompt) {
    std::string dir = chosenPath;
    // One trailing slash is dropped, but "/" stays whole because of the size check; "/fw/" becomes
    // "/fw".
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The directory is stored on every line before it is checked, so a missing or empty choice is
    // still left in the settings.
    ForEachLine(doc, [&](LineSettings& s) { s.firmwareDir = dir; });
    if (!PathExists(dir)) {
        prompt.Tell(dir + kNotExistSuffix);
        return false;
    }
    auto inRelease = [&dir](const char* name) { return dir + "/" + name; };
    auto missing = [&prompt](const std::string& path) {
        if (PathExists(path)) return false;
        prompt.Tell(path + kNotExistSelectAgainSuffix);
        return true;
    };

    // Whether cefs_apps.mbn exists decides the EFS layout: absent means a single efs.mbn, present
    // means cefs.mbn plus cefs_apps.mbn.
    doc.options.singleEfsImage = !PathExists(inRelease("cefs_apps.mbn"));

    const std::string loader = inRelease("armprg.bin");
    ForEachLine(doc, [&](LineSettings& s) { s.releaseLoaderPath = loader; });
    // The release loader path is stored even when it is not used; its absence stops the scan only
    // with useReleaseLoader set.
    if (doc.useReleaseLoader && missing(loader)) return false;

    const struct {
        const char* name;
        std::string LineSettings::*field;
    } images[] = {
        {"partition.mbn", &LineSettings::partitionImagePath}, {"dbl.mbn", &LineSettings::dblImagePath},
        {"fsbl.mbn", &LineSettings::fsblImagePath},           {"osbl.mbn", &LineSettings::osblImagePath},
        {"dsp1.mbn", &LineSettings::dsp1ImagePath},           {"dsp2.mbn", &LineSettings::dsp2ImagePath},
        {"amss.mbn", &LineSettings::amssImagePath},
    };
    // Checked in table order; the first missing image prompts and ends the scan, with the images
    // before it already written to every line and the later ones keeping their old paths.
    for (const auto& image : images) {
        const std::string path = inRelease(image.name);
        if (missing(path)) return false;
        ForEachLine(doc, [&](LineSettings& s) { s.*(image.field) = path; });
    }

    // Resolved only with downloadEfs on; efsImagePath is stored before its check,
    // cefsAppsImagePath only once it exists.
    if (doc.options.downloadEfs) {
        const std::string efs = inRelease(doc.options.singleEfsImage ? "efs.mbn" : "cefs.mbn");
        ForEachLine(doc, [&](LineSettings& s) { s.efsImagePath = efs; });
        if (missing(efs)) return false;
        if (!doc.options.singleEfsImage) {
            const std::string apps = inRelease("cefs_apps.mbn");
            if (missing(apps)) return false;
            ForEachLine(doc, [&](LineSettings& s) { s.cefsAppsImagePath = apps; });
        }
    }
    return true;
}

// ---------------------------------------------------------------- commands

ViewCommands::ViewCommands(CMultiCDMADownLoadView& view)
    : view_(view),
      doc_(view.Document()),
      pollWait_([](const std::function<bool()>& ready) {
          while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }),
      opener_(&ViewCommands::OpenWithDesktop) {}

ViewCommands::~ViewCommands() = default;

// Fixed buttons are matched first; then the NV-handling radios, and per line the port-restore
// button and the mode radios, are found by computing their ids. False means no id matched.
bool ViewCommands::Dispatch(int id) {
    using namespace form_id;
    switch (id) {
        case kSwDirectoryButton: ChooseFirmwareDirectory(); return true;
        case kNvDirectoryButton: ChooseNvDirectory(); return true;
        case kLoaderFileButton: ChooseLoaderFile(); return true;
        case kBootFileButton: ChooseBootFile(); return true;
        case kDefaultNvButton: ChooseDefaultNvFile(); return true;
        case kUseReleaseLoaderCheck: {
            auto checked = view_.GetFront().ControlChecked(id);
            // A front that cannot report the check state keeps the document's current value.
            SetUseReleaseLoader(checked.value_or(doc_.useReleaseLoader));
            return true;
        }
        case kRestoreAllPorts: ToggleAllDiagPorts(); return true;
        case kReleaseAll: ToggleReleaseAll(); return true;
        case kChineseButton: SwitchLanguage(Language::Chinese); return true;
        case kEnglishButton: SwitchLanguage(Language::English); return true;
        case kExportCsv: ExportCsv(); return true;
        case kExportSdi: ExportSdi(); return true;
        case kClearButton: ClearCounts(); return true;
        default: break;
    }
    for (NvHandling handling : kNvHandlings) {
        if (NvHandlingRadio(handling) == id) {
            SetNvHandling(handling);
            return true;
        }
    }
    for (int line = 0; line < kLineCount; ++line) {
        if (PortRestoreButton(line) == id) {
            ToggleDiagPort(line);
            return true;
        }
        for (OperationMode mode : kOperationModes) {
            if (ModeRadio(line, mode) == id) {
                SetOperationMode(line, mode);
                return true;
            }
        }
    }
    return false;
}

void ViewCommands::ChooseFirmwareDirectory() {
    Front& front = view_.GetFront();
    // The check boxes are read into the document first, because ApplyFirmwareDirectory consults
    // useReleaseLoader and downloadEfs.
    if (auto checked = front.ControlChecked(form_id::kUseReleaseLoaderCheck)) doc_.useReleaseLoader = *checked;
    if (auto checked = front.ControlChecked(form_id::kDownloadEfsCheck)) doc_.options.downloadEfs = *checked;
    FolderDialogRequest request;
    request.title = kSelectSoftwareDirTitle;
    request.editField = true;
    const std::string chosen = front.ShowFolderDialog(request).value_or(std::string());
    // A cancelled browser clears the box and reports the empty path as missing.
    if (chosen.empty()) front.SetControlText(form_id::kFirmwareDirBox, "");
    ApplyFirmwareDirectory(doc_, chosen, front);
    front.SetControlText(form_id::kFirmwareDirBox, doc_.Settings(0).firmwareDir);
}

void ViewCommands::ChooseNvDirectory() {
    Front& front = view_.GetFront();
    FolderDialogRequest request;
    request.title = kChooseNvDirTitle;
    request.editField = true;
    // A cancelled or empty choice leaves the NV directory unchanged; the box is refreshed either
    // way.
    if (auto chosen = front.ShowFolderDialog(request); chosen && !chosen->empty()) doc_.SetNvDir(*chosen);
    front.SetControlText(form_id::kNvDirBox, doc_.Settings(0).nvDir);
}

// Shared by the three file choosers; nullopt on cancel, and the callers then change nothing.
std::optional<std::string> ViewCommands::ChooseFile(const char* filter) {
    FileDialogRequest request;
    request.kind = FileDialogKind::Open;
    request.filter = filter;
    request.hideReadOnly = true;
    request.overwritePrompt = false;
    return view_.GetFront().ShowFileDialog(request);
}

void ViewCommands::ChooseLoaderFile() {
    if (auto path = ChooseFile(kLoaderFilter)) {
        view_.GetFront().SetControlText(form_id::kLoaderFileBox, *path);
        ForEachLine(doc_, [&](LineSettings& s) { s.customLoaderPath = *path; });
    }
}

void ViewCommands::ChooseBootFile() {
    if (auto path = ChooseFile(kLoaderFilter)) {
        view_.GetFront().SetControlText(form_id::kBootFileBox, *path);
        ForEachLine(doc_, [&](LineSettings& s) { s.bootFilePath = *path; });
    }
}

void ViewCommands::ChooseDefaultNvFile() {
    if (auto path = ChooseFile(kNvFileFilter)) {
        view_.GetFront().SetControlText(form_id::kDefaultNvBox, *path);
        ForEachLine(doc_, [&](LineSettings& s) { s.defaultNvPath = *path; });
    }
}

void ViewCommands::SetNvHandling(NvHandling handling) { doc_.options.nvHandling = handling; }

void ViewCommands::SetUseReleaseLoader(bool on) { doc_.useReleaseLoader = on; }

void ViewCommands::SetOperationMode(int line, OperationMode mode) {
    if (line < 0 || line >= kLineCount) return;
    doc_.Line(line).operationMode = mode;
}

// ---------------------------------------------------------------- watches

void ViewCommands::PauseWatch(int line) {
    LineRunner& runner = view_.Runner(line);
    // HoldPause only asks; the Wait after it polls until the watch has paused or ended.
    runner.HoldPause();
    // The watch pauses at its next sleep; a panel update it makes meanwhile needs this
    // thread, so wait without blocking it.
    Wait([&runner] { return runner.WatchPausedOrGone(); });
}

void ViewCommands::ResumeWatch(int line) { view_.Runner(line).ReleasePause(); }

ViewCommands::WatchPause::WatchPause(ViewCommands& commands, int line)
    : pause_(commands.view_.Runner(line), commands.pollWait_) {}

// ---------------------------------------------------------------- DIAG port toggle

void ViewCommands::ToggleDiagPort(int line) {
    if (line < 0 || line >= kLineCount) return;
    LineContext& ctx = doc_.Line(line);
    Front& front = view_.GetFront();
    // Tests the runner's data port, not the settings', and returns before the watch is paused when
    // it is zero.
    if (view_.Runner(line).DataPort() == 0) {
        view_.ShowLineMessage(line, kDataPortZero, true);
        return;
    }
    WatchPause pause(*this, line);
    AtChannel& at = ctx.at;
    // A failed open clears the message box and returns with START still enabled.
    if (at.Port().IsOpen()) at.Port().Close();
    if (!at.Port().Open(ctx.settings.dataPort, kBaud, 8, 1)) {
        view_.SetLineMessageBox(line, "");
        return;
    }
    view_.EnableLineStart(line, false);
    // START stays disabled through the settle pause and the AT exchange, and is enabled again on
    // every path past the open.
    Clock::Sleep(kToggleSettleMs);

    // The per-line flag picks the direction: false sends the restore request, true the hide
    // request, and each success flips it; at() throws for a line outside diagHidden_.
    bool& hidden = diagHidden_.at(static_cast<size_t>(line));
    std::string result;
    std::string phone;
    if (!hidden) {
        // A port already at the shown setting counts as restored with no set command; the card's
        // revision, or the no-phone text, then goes into the phone box.
        if (at.GetDiagSetting() == kDiagSettingShown || at.SetDiagSetting(kDiagSettingShown)) {
            result = kRestoreDiagOk;
            hidden = true;
            std::string revision;
            phone = at.GetRevision(revision) ? revision : std::string(kNoPhoneText);
        } else {
            result = kRestoreDiagFailed;
            phone = kNoPhoneText;
        }
    } else {
        if (at.SetDiagSetting(kDiagSettingHidden)) {
            result = kHideDiagOk;
            hidden = false;
            phone.clear();
        } else {
            result = kHideDiagFailed;
        }
    }
    // A failed hide leaves the phone box as it was; every other outcome writes phone, which is
    // empty after a successful hide.
    if (result != kHideDiagFailed) front.SetControlText(form_id::PhoneBox(line), phone);
    view_.ShowLineMessage(line, result, true);
    view_.EnableLineStart(line, true);
    at.Port().Close();
}

void ViewCommands::ToggleAllDiagPorts() {
    // Each line pauses 4.5 s on its own, so a pass over lines whose port opens takes at least that
    // times their count.
    for (int line = 0; line < kLineCount; ++line) ToggleDiagPort(line);
}

// ---------------------------------------------------------------- release all

void ViewCommands::ToggleReleaseAll() {
    // ReleaseAll reports the state before this click: false means connected, so this click
    // releases.
    const bool wasReleased = view_.ReleaseAll();
    Front& front = view_.GetFront();
    if (!wasReleased) {
        // Set first: the form counts as busy, so no START slips in meanwhile.
        view_.SetReleaseAll(true);
        for (int line = 0; line < kLineCount; ++line) {
            // The watch is paused before its link port closes, so it is not using the port when it
            // goes.
            PauseWatch(line);
            doc_.Line(line).link.Port().Close();
        }
        front.SetControlText(form_id::kReleaseAll, kConnectAllCaption);
    } else {
        for (int line = 0; line < kLineCount; ++line) {
            LineContext& ctx = doc_.Line(line);
            // Opened while the watch still waits, so the two never use the port at once.
            if (ctx.settings.diagPort != 0) ctx.link.Port().Open(ctx.settings.diagPort, kBaud, 8, 1);
            ResumeWatch(line);
        }
        view_.SetReleaseAll(false);
        front.SetControlText(form_id::kReleaseAll, kReleaseAllCaption);
    }
    // Per-line controls are enabled after a reconnect and disabled after a release; the two global
    // buttons stay enabled in both states.
    for (int line = 0; line < kLineCount; ++line) view_.SetLineControls(line, wasReleased);
    front.SetControlEnabled(form_id::kRestoreAllPorts, true);
    front.SetControlEnabled(form_id::kReleaseAll, true);
}

// ---------------------------------------------------------------- language, help

void ViewCommands::SwitchLanguage(Language language) {
    view_.SetLanguage(language);
    Front& front = view_.GetFront();
    for (const CaptionText& caption : kLanguageCaptions) {
        const char* text = caption.text.In(language);
        // A caption with no text in the chosen language keeps its current text.
        if (text != nullptr) front.SetControlText(caption.id, text);
    }
    view_.ShowCardStates();
}

std::string ViewCommands::HelpDocumentPath(Language language) const {
    return doc_.Paths().InProgramDir(kHelpDocument.In(language));
}

std::string ViewCommands::HelpPagePath(Language language) const {
    return doc_.Paths().InProgramDir(kHelpPage.In(language));
}

// The document is tried first and the HTML page second; the warning appears only when both fail.
bool ViewCommands::OpenHelp() {
    const Language language = doc_.language;
    // A PC without a word processor has no Open action for the document; a browser
    // opens its page.
    for (const std::string& path : {HelpDocumentPath(language), HelpPagePath(language)})
        if (opener_(path)) return true;
    view_.GetFront().Tell(kNoHelpTool.In(language), MessageIcon::Warning, kProductTitle);
    return false;
}

bool ViewCommands::OpenWithDesktop(const std::string& path) {
    // Reaping runs at the start of each open, so pids left by earlier opens wait until the next
    // call.
    ReapFinishedOpeners();
    // A missing file fails at once without starting xdg-open, which lets OpenHelp fall through to
    // the page.
    if (!PathExists(path)) return false;
    char program[] = "xdg-open";
    std::string argument = path;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open ends once the viewer has started, or fails at once when there is none;
    // a viewer that keeps it waiting counts as opened.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        // Ended within the deadline: opened only on a normal exit with status 0.
        if (done == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0) return false;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running after 5 s: the pid is queued for ReapFinishedOpeners under the shared mutex
    // and reported as opened.
    std::lock_guard<std::mutex> lock(g_openersMutex);
    g_openers.push_back(pid);
    return true;
}

// ---------------------------------------------------------------- records

// The exports ask for the file before they take the record lock and tell the outcome
// after leaving it: no line's job end waits while a dialog stays open.
void ViewCommands::ExportCsv() {
    UpgradeRecordStore* store = view_.RecordStore();
    if (store == nullptr) return;
    const std::optional<std::string> target = store->AskCsvExportPath();
    RecordExportOutcome outcome;
    // The lock is taken only when a path was chosen; without one, the default outcome is still
    // passed to TellCsvExportOutcome.
    if (target) {
        RecordLockHold hold(view_.RecordLockRef(), pollWait_);
        outcome = store->ExportCsvTo(*target);
    }
    store->TellCsvExportOutcome(outcome);
}

void ViewCommands::ExportSdi() {
    UpgradeRecordStore* store = view_.RecordStore();
    if (store == nullptr) return;
    const std::optional<std::string> target = store->AskSdiExportPath();
    // A cancelled SDI path returns before any outcome is told.
    if (!target) return;
    RecordExportOutcome outcome;
    {
        // The hold has its own block, so the lock is released before the outcome is told.
        RecordLockHold hold(view_.RecordLockRef(), pollWait_);
        outcome = store->ExportSdiTo(*target);
    }
    store->TellSdiExportOutcome(outcome);
}

void ViewCommands::ClearCounts() {
    MessageRequest question;
    question.text = kClearQuestion.In(doc_.language);
    question.caption = kClearCaption.In(doc_.language);
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNo;
    question.defaultAnswer = MessageAnswer::No;
    // Anything but Yes leaves the counts untouched, and No is the default answer.
    if (view_.GetFront().ShowMessageBox(question) != MessageAnswer::Yes) return;
    // Taken as the exports take it: the UI thread keeps serving worker updates while it
    // waits, so a job that shows something while it holds the lock cannot deadlock it.
    {
        RecordLockHold hold(view_.RecordLockRef(), pollWait_);
        view_.Counters().ClearNowCountsLocked();
    }
    ShowCounters();
}

void ViewCommands::ShowClock() { ShowClockAt(std::time(nullptr)); }

void ViewCommands::ShowClockAt(std::time_t when) {
    view_.GetFront().SetControlText(form_id::kCurrentTimeBox, LocalTimeText(when));
}

void ViewCommands::ShowCounters() {
    view_.GetFront().SetControlText(form_id::kLastClearTimeBox, view_.Counters().ClearTimeText());
    view_.ShowCounts();
}
