/*
 * Implements the toolkit-free main view: the constructor builds one watch host and one runner per
 * line, and the JobHost calls from the line threads become Front calls by form id. Options the
 * interface thread writes live in the document under optionsMutex_, while the station config
 * reaches the line threads only as an immutable snapshot swapped under configMutex_. Every panel
 * change bumps a counter under changedMutex_ and wakes WaitUntil. A START goes through
 * ReadControlValues, CheckLineStart, the runner's BeginJob and LaunchJob with a JobSnapshot; the
 * job thread then waits for the watch to pause before it touches the ports.
 */
#include "app/CMultiCDMADownLoadView.h"

#include <sys/stat.h>
#include <algorithm>
#include <chrono>

#include "app/FleetConfig.h"
#include "app/FormIds.h"
#include "app/LineJobHost.h"
#include "app/LineWatchHost.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "device/LineBinding.h"
#include "device/LocationClaims.h"
#include "job/ImageSetValidation.h"
#include "job/JobTexts.h"
#include "job/NvJobs.h"
#include "nv/NvPaths.h"
#include "platform/RegistrySource.h"
#include "platform/SystemLanguage.h"
#include "platform/TextFormat.h"

namespace {

// The status a line shows before its first SetLineStatus: none, so the first one draws.
constexpr int kNoStatusYet = -1;
// The card-state counterpart of kNoStatusYet: CurrentCardState reports nothing while a line still
// holds it.
constexpr int kNoCardStateYet = -1;
// How long the interface thread serves queued front calls after launching a job, both in StartLine
// and between the lines of StartAll.
constexpr uint32_t kStartHandOverMs = 100;

// Controls enabled only while no line is busy.
constexpr int kIdleOnlyControls[] = {
    form_id::kLoaderFileButton,
    form_id::kBootFileButton,
    form_id::kNvDirectoryButton,
    form_id::kDefaultNvButton,
    form_id::NvHandlingRadio(NvHandling::None),
    form_id::NvHandlingRadio(NvHandling::RfOnly),
    form_id::NvHandlingRadio(NvHandling::RfAndImei),
    form_id::NvHandlingRadio(NvHandling::DefaultNvFile),
    form_id::kRestoreAllPorts,
    form_id::kReleaseAll,
    form_id::kVersionCheck,
    form_id::kSaveLockInfoCheck,
    form_id::kPcUiVersionCheck,
    form_id::kUseReleaseLoaderCheck,
    form_id::kEraseBootCheck,
    form_id::kSwDirectoryButton,
    form_id::kFirmwareDirBox,
    form_id::kNvDirBox,
    form_id::ModeRadio(0, OperationMode::Download),
    form_id::ModeRadio(0, OperationMode::BackupNv),
    form_id::ModeRadio(0, OperationMode::RestoreNv),
    form_id::kResetUsbButton,
    form_id::kExportCsv,
    form_id::kExportSdi,
    form_id::kClearButton,
    form_id::kChineseButton,
    form_id::kEnglishButton,
};

}  // namespace

// recordLock_ must be built before counters_, which takes its address; the header declares them in
// that order.
CMultiCDMADownLoadView::CMultiCDMADownLoadView(CMultiCDMADownLoadDoc& doc, Front& front)
    : doc_(doc),
      front_(front),
      workingDir_(doc.Paths().programDir),
      recordLock_(RecordFilePaths::For(doc.Paths().programDir, doc.Paths().systemDir).lockFile),
      counters_(UpgradeCounters::IniPathFor(doc.Paths().systemDir), &recordLock_) {
    // With every status at the sentinel, the first SetLineStatus always draws, Ready included.
    for (auto& s : status_) s = kNoStatusYet;
    for (auto& s : cardStates_) s = kNoCardStateYet;
    for (auto& e : startEnabled_) e = false;
    for (int i = 0; i < kLineCount; ++i) {
        // The watch host comes first because the runner keeps a reference to it; watchShared_ is
        // declared before runners_, so it already exists here.
        watchHosts_[Index(i)] = std::make_unique<LineWatchHost>(*this);
        runners_[Index(i)] = std::make_unique<LineRunner>(i, doc_.Line(i), *watchHosts_[Index(i)], watchShared_);
        // Each line's link receives the document's SPC code here, at construction.
        doc_.Line(i).link.SetSpcCode(doc_.SpcCode());
    }
    // Publishing now means StationConfigSnapshot never returns null to a watch or job that starts
    // later.
    PublishStationConfig();
}

CMultiCDMADownLoadView::~CMultiCDMADownLoadView() {
    // Watches stop first, then every line is asked to stop and joined, and the fleet delivery ends
    // last, so jobs finishing during the joins can still add to the outbox.
    StopDeviceWatches();
    for (int i = 0; i < kLineCount; ++i) {
        doc_.Line(i).stopRequested = true;
        JoinJob(i);
    }
    StopFleetDelivery();
}

// ---------------------------------------------------------------- shared settings

void CMultiCDMADownLoadView::SetLanguage(Language language) {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    doc_.language = language;
}

void CMultiCDMADownLoadView::PublishStationConfig() {
    // The copy is made outside the lock, so readers wait only for the pointer swap; a reader still
    // holding the old snapshot keeps it alive.
    auto copy = std::make_shared<const StationConfig>(doc_.Config());
    std::lock_guard<std::mutex> lock(configMutex_);
    configSnapshot_ = std::move(copy);
}

std::shared_ptr<const StationConfig> CMultiCDMADownLoadView::StationConfigSnapshot() const {
    std::lock_guard<std::mutex> lock(configMutex_);
    return configSnapshot_;
}

JobSnapshot CMultiCDMADownLoadView::TakeJobSnapshot() {
    // Republishing first lets the job see the config as it is at START, and the options are read
    // under one lock so they form one consistent set.
    PublishStationConfig();
    JobSnapshot snapshot;
    snapshot.config = StationConfigSnapshot();
    std::lock_guard<std::mutex> lock(optionsMutex_);
    snapshot.language = doc_.language;
    snapshot.actionLog = doc_.actionLogSwitch;
    snapshot.useReleaseLoader = doc_.useReleaseLoader;
    snapshot.options = doc_.options;
    return snapshot;
}

// ---------------------------------------------------------------- set-up

bool CMultiCDMADownLoadView::CreateLogsDirectory() {
    // With logging off nothing is made and set-up goes on.
    if (!ActionLogOn()) return true;
    const std::string logs = doc_.Paths().LogsDir();
    if (::mkdir(logs.c_str(), 0755) == 0) return true;
    struct stat st {};
    // mkdir fails when the directory already exists, so stat tells an existing directory apart
    // from a file of that name or a real failure; the parent is not created here.
    return ::stat(logs.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CMultiCDMADownLoadView::OpenRecordStore() {
    // Once the store has been made, later calls return true without opening it again.
    if (store_) return true;
    const AppPaths& paths = doc_.Paths();
    store_ = std::make_unique<UpgradeRecordStore>(front_, RecordFilePaths::For(paths.programDir, paths.systemDir),
                                                  doc_.RecordPassword(), MachineIdentity(), SystemLanguage());
    return store_->StoreExists();
}

void CMultiCDMADownLoadView::StartFleetDelivery() {
    // A second call does nothing, and the fleet settings are read only on this first call.
    if (outbox_) return;
    const FleetSettings fleet = FleetSettingsOf(doc_.Config());
    if (!fleet.Configured()) return;
    outbox_ = std::make_unique<FleetOutbox>(FleetOutbox::DirectoryIn(doc_.Paths().systemDir), fleet.station);
    delivery_ = std::make_unique<FleetDelivery>(*outbox_, fleet.database);
    // Each entry added to the outbox wakes the delivery thread instead of letting it wait for its
    // next round.
    outbox_->SetAddedHook([delivery = delivery_.get()] { delivery->Wake(); });
    delivery_->Start();
}

void CMultiCDMADownLoadView::StopFleetDelivery() {
    // The delivery object is kept after Stop, so FleetState still answers.
    if (delivery_) delivery_->Stop();
}

std::optional<FleetDelivery::State> CMultiCDMADownLoadView::FleetState() const {
    if (!delivery_) return std::nullopt;
    return delivery_->Query();
}

// ---------------------------------------------------------------- JobHost

LineContext& CMultiCDMADownLoadView::Line(int line) { return doc_.Line(line); }

bool CMultiCDMADownLoadView::FindLinePorts(int line) { return FindLinePortsWith(line, *StationConfigSnapshot()); }

bool CMultiCDMADownLoadView::FindLinePortsWith(int line, const StationConfig& config) {
    // Only the line's own thread (its watch, or its job) writes its ports; it reads them
    // directly, the others through the runner.
    const LineSettings& settings = doc_.Settings(line);
    // The lookup starts from the configured ports and may rewrite them; whatever it leaves is
    // published to the runner even when nothing was found.
    int32_t diagPort = settings.diagPort;
    int32_t dataPort = settings.dataPort;
    auto boundLocationOf = [&config](int i) { return config.GetString(kLineBindingSection, LineBindingKey(i), ""); };
    LocationClaims::Lookup lookup;
    lookup.line = line;
    lookup.binding = boundLocationOf(line);
    // The bindings of all lines come from the given config, so a job and a watch can each look up
    // against their own snapshot.
    lookup.boundElsewhere = LocationsBoundElsewhere(line, kLineCount, boundLocationOf);
    lookup.jobRunning = LineBusy(line);
    const std::shared_ptr<Registry> registry = StationRegistry();
    // Without a registry the lookup is skipped, and the configured ports are published unchanged.
    const bool found = registry && FindClaimedLinePorts(*registry, claims_, lookup, diagPort, dataPort);
    Runner(line).SetPorts(diagPort, dataPort);
    return found;
}

Language CMultiCDMADownLoadView::TextLanguage() const {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    return doc_.language;
}

bool CMultiCDMADownLoadView::ActionLogOn() const {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    return doc_.actionLogSwitch;
}

bool CMultiCDMADownLoadView::UseReleaseLoader() const {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    return doc_.useReleaseLoader;
}

RunTimeOptions CMultiCDMADownLoadView::Options() const {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    return doc_.options;
}

DeviceWatch* CMultiCDMADownLoadView::Watch(int line) { return Runner(line).Watch(); }

void CMultiCDMADownLoadView::WaitWatchPaused(int line) { Runner(line).WaitWatchPaused(); }

void CMultiCDMADownLoadView::ResumeWatch(int line) { Runner(line).EndJobPause(); }

void CMultiCDMADownLoadView::ClearBusy(int line) {
    // Before busy clears, so that no lookup sees an idle line whose reset card has just left.
    claims_.JobEnded(line);
    Runner(line).ClearBusy();
    // Wakes any WaitUntil waiting for the release.
    Changed();
}

bool CMultiCDMADownLoadView::LineBusy(int line) { return doc_.Line(line).busy.load(); }

bool CMultiCDMADownLoadView::AnyLineBusy() {
    for (int i = 0; i < kLineCount; ++i)
        if (LineBusy(i)) return true;
    return false;
}

// ---------------------------------------------------------------- panel

void CMultiCDMADownLoadView::SetLineProgress(int line, int percent) {
    // Zero also resets the bar's range to 0..100; any other value is clamped, e.g. 130 shows the
    // bar at 100 and the text "100/100".
    if (percent == 0) {
        front_.SetProgressRange(form_id::ProgressBar(line), 0, 100);
        front_.SetProgressPosition(form_id::ProgressBar(line), 0);
    } else {
        front_.SetProgressPosition(form_id::ProgressBar(line), percent < 100 ? percent : 100);
    }
    front_.SetControlText(form_id::ProgressText(line), StringPrintf("%d/100", percent < 100 ? percent : 100));
    Changed();
}

void CMultiCDMADownLoadView::SetLineProgressBar(int line, int position) {
    front_.SetProgressPosition(form_id::ProgressBar(line), position);
    Changed();
}

void CMultiCDMADownLoadView::SetLineStatus(int line, LineStatus status) {
    // The number is the index of the image and of its failure text.
    const int image = static_cast<int>(status);
    // Relies on the statuses from Ready to Stopped being contiguous numbers; anything outside them
    // is reported and nothing is recorded.
    if (image < static_cast<int>(LineStatus::Ready) || image > static_cast<int>(LineStatus::Stopped)) {
        front_.Tell(kUnknownStatus);
        return;
    }
    std::atomic<int>& current = status_.at(Index(line));
    // An unchanged status neither redraws nor counts as a change for WaitUntil.
    if (current.load() == image) return;
    if (!front_.SetStatusImage(form_id::StatusImage(line), status)) {
        front_.Tell(kStatusImageFailures[image]);
        return;
    }
    // Recorded only after the image was set, so a failed image is tried again on the next call.
    current = image;
    Changed();
}

void CMultiCDMADownLoadView::SetLineVerdict(int line, LineStatus status, const std::string& text,
                                            const std::string& imei) {
    // The verdict is stored before the status, so a concurrent ShowCardState already sees it held
    // and leaves the status image alone.
    verdicts_.Set(line, LineVerdict{status, text, imei});
    SetLineStatus(line, status);
    // Written directly, because SetLineMessageBox refuses any text while a verdict is held.
    front_.SetControlText(form_id::MessageBox(line), text);
    Changed();
}

std::optional<LineStatus> CMultiCDMADownLoadView::CurrentStatus(int line) const {
    const int image = status_.at(Index(line)).load();
    if (image == kNoStatusYet) return std::nullopt;
    return static_cast<LineStatus>(image);
}

void CMultiCDMADownLoadView::ShowLinePort(int line) {
    int32_t port = DiagPort(line);
    // Port 0 means none and shows kPhoneNull; port 5 shows "COM5".
    front_.SetControlText(form_id::PortBox(line), port != 0 ? StringPrintf("COM%d", port) : kPhoneNull);
}

void CMultiCDMADownLoadView::ShowLinePhone(int line) {
    front_.SetControlText(form_id::PhoneBox(line), doc_.Line(line).phoneText);
}

void CMultiCDMADownLoadView::ShowLineMessage(int line, const std::string& text, bool stamped) {
    // The message always reaches the box; whether it is logged is decided by the log book from the
    // switch passed in.
    logs_.LogMessage(line, text, stamped, ActionLogOn());
    front_.SetControlText(form_id::MessageBox(line), text);
}

void CMultiCDMADownLoadView::SetLineMessageBox(int line, const std::string& text) {
    // While a verdict is held the text is dropped, not queued.
    if (verdicts_.Held(line)) return;
    front_.SetControlText(form_id::MessageBox(line), text);
}

void CMultiCDMADownLoadView::BeginLineLog(int line, const std::string& currentVersion,
                                          const std::string& downloadVersion, const std::string& loaderPath) {
    logs_.BeginLineLog(line, currentVersion, downloadVersion, loaderPath, ActionLogOn());
}

void CMultiCDMADownLoadView::AppendLineLog(int line, const std::string& text) {
    logs_.AppendLineLog(line, text, ActionLogOn());
}

void CMultiCDMADownLoadView::SaveActionLog(int line) { logs_.SaveActionLog(line, doc_.Paths().LogsDir()); }

void CMultiCDMADownLoadView::EnableLineStart(int line, bool enabled) {
    // A busy line keeps START disabled until its release, whoever asks.
    if (enabled && LineBusy(line)) enabled = false;
    // Stored for StartEnabled, after a busy line has been forced off.
    startEnabled_.at(Index(line)) = enabled;
    front_.SetControlEnabled(form_id::StartButton(line), enabled);
    Changed();
}

void CMultiCDMADownLoadView::SetLineControls(int line, bool startEnabled) {
    // While release-all is set, the form counts as busy and fully busy without scanning.
    // Otherwise, with two of four lines busy, the idle-only controls are off and both STOP ALL and
    // START ALL are on.
    bool busy = releaseAll_.load();
    bool allBusy = releaseAll_.load();
    if (!busy) {
        allBusy = true;
        for (int i = 0; i < kLineCount; ++i) {
            bool b = LineBusy(i);
            busy = busy || b;
            allBusy = allBusy && b;
        }
    }
    for (int id : kIdleOnlyControls) front_.SetControlEnabled(id, !busy);
    front_.SetControlEnabled(form_id::kStopAll, busy);
    front_.SetControlEnabled(form_id::kStartAll, !allBusy);
    EnableLineStart(line, startEnabled);
    // EnableLineStart has already forced START off on a busy line, so a busy line's STOP is always
    // enabled.
    front_.SetControlEnabled(form_id::StopButton(line), !startEnabled || LineBusy(line));
    for (int id : form_id::kPortRestoreButtons) front_.SetControlEnabled(id, !busy);
}

void CMultiCDMADownLoadView::SetCloseBoxEnabled(bool enabled) {
    // Several watches may grey it at once; it is released when the last one lets go.
    int holds;
    {
        std::lock_guard<std::mutex> lock(changedMutex_);
        // Each disable adds a hold and each enable removes one, never below zero. The front is
        // called only when the first hold is taken or the last one released: two disables give 1
        // then 2 and grey once, and two enables give 1 then 0 and restore once.
        closeBoxHolds_ += enabled ? -1 : 1;
        if (closeBoxHolds_ < 0) closeBoxHolds_ = 0;
        holds = closeBoxHolds_;
    }
    if ((!enabled && holds == 1) || (enabled && holds == 0)) front_.SetCloseBoxEnabled(enabled);
}

void CMultiCDMADownLoadView::ShowCounts() {
    std::string now, all;
    // Fills both texts in one call, so the two boxes show counts read together.
    counters_.FormatCounts(now, all);
    front_.SetControlText(form_id::kAllCountsBox, all);
    front_.SetControlText(form_id::kNowCountsBox, now);
}

// ---------------------------------------------------------------- verdicts and card states

void CMultiCDMADownLoadView::ShowVerdictCleared(int line) {
    // From the watch, a START may come in between: the job owns the panel from then on.
    SetLineStatus(line, LineStatus::Ready);
    if (LineBusy(line)) return;
    SetLineProgress(line, 0);
    if (LineBusy(line)) return;
    // Cleared directly, since the verdict has just been dropped and no hold applies.
    front_.SetControlText(form_id::MessageBox(line), "");
}

void CMultiCDMADownLoadView::ClearLineVerdict(int line) {
    // Clear reports whether a verdict was held, so an idle panel is not reset on every START.
    if (verdicts_.Clear(line)) ShowVerdictCleared(line);
}

void CMultiCDMADownLoadView::NoteCardImei(int line, const std::string& imei) {
    // The panel resets only when a held verdict concerned a different IMEI.
    if (verdicts_.ClearForOtherCard(line, imei)) ShowVerdictCleared(line);
}

void CMultiCDMADownLoadView::ShowCardState(int line, CardLiveState state) {
    // Stored first, so ShowCardStates can redraw the text in another language.
    cardStates_.at(Index(line)) = static_cast<int>(state);
    front_.SetControlText(form_id::CardState(line), CardStateText(state).In(TextLanguage()));
    if (!verdicts_.Held(line))
        SetLineStatus(line, state == CardLiveState::Ready ? LineStatus::Ready : LineStatus::Searching);
    Changed();
}

std::optional<CardLiveState> CMultiCDMADownLoadView::CurrentCardState(int line) const {
    const int state = cardStates_.at(Index(line)).load();
    if (state == kNoCardStateYet) return std::nullopt;
    return static_cast<CardLiveState>(state);
}

void CMultiCDMADownLoadView::ShowCardStates() {
    const Language language = TextLanguage();
    // Lines whose watch has not shown a state yet are skipped.
    for (int line = 0; line < kLineCount; ++line)
        if (auto state = CurrentCardState(line))
            front_.SetControlText(form_id::CardState(line), CardStateText(*state).In(language));
}

// ---------------------------------------------------------------- start and stop

void CMultiCDMADownLoadView::ReadControlValues() {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    auto read = [this](int id, bool& field) {
        // A control this front does not have gives no value and leaves the field as it was.
        if (auto checked = front_.ControlChecked(id)) field = *checked;
    };
    RunTimeOptions& o = doc_.options;
    read(form_id::kEraseBootCheck, o.eraseBootArea);
    read(form_id::kVersionCheck, o.versionCheck);
    read(form_id::kDownloadEfsCheck, o.downloadEfs);
    read(form_id::kSaveLockInfoCheck, o.saveLockInfo);
    read(form_id::kPcUiVersionCheck, o.pcUiVersionEqual);
    read(form_id::kAutorunCheck, o.autorunAfterUpgrade);
    read(form_id::kUseReleaseLoaderCheck, doc_.useReleaseLoader);
    // If several radios read as checked, the last one in kNvHandlings order wins; with none
    // checked, the previous choice stays.
    for (NvHandling handling : kNvHandlings) {
        auto checked = front_.ControlChecked(form_id::NvHandlingRadio(handling));
        if (checked && *checked) o.nvHandling = handling;
    }
    for (int line = 0; line < kLineCount; ++line) {
        for (OperationMode mode : kOperationModes) {
            auto checked = front_.ControlChecked(form_id::ModeRadio(line, mode));
            if (checked && *checked) doc_.Line(line).operationMode = mode;
        }
    }
}

bool CMultiCDMADownLoadView::CheckLineStart(int line, JobEntry& entry) {
    LineContext& ctx = doc_.Line(line);
    const OperationMode mode = ctx.operationMode;
    // Download mode validates the image set, keeps the single-EFS result for the job's snapshot,
    // and succeeds only if a download job has been set.
    if (mode == OperationMode::Download) {
        // The download sequence plugs in here (SetDownloadJob) with its release check.
        ImageSetInputs inputs{ctx.settings.firmwareDir, ctx.cardPresence.load(), UseReleaseLoader(),
                              Options().downloadEfs};
        bool singleEfs = false;
        if (!ValidateImageSet(line, true, inputs, singleEfs, front_)) return false;
        {
            std::lock_guard<std::mutex> lock(optionsMutex_);
            doc_.options.singleEfsImage = singleEfs;
        }
        entry = downloadJob_;
        return static_cast<bool>(entry);
    }
    if (mode != OperationMode::BackupNv && mode != OperationMode::RestoreNv) return false;  // Repair has no job
    // The card must answer before an NV backup or restore is attempted.
    if (ctx.cardPresence.load() != kCardAnswers) return false;
    if (ctx.settings.nvDir.empty()) {
        // Lines are numbered from one for the operator.
        front_.Tell(StringPrintf(kNoNvDirectory, line + 1));
        return false;
    }
    if (mode == OperationMode::BackupNv) {
        // The previous backup stays as it is until the new one has succeeded: the check
        // tries a file beside it instead of truncating it.
        if (!nv_paths::BackupFileCanBeCreated(ctx.settings.nvBackupPath)) {
            front_.Tell(StringPrintf(kCannotCreateNvFile, line + 1));
            return false;
        }
        entry = RunBackupJob;
    } else {
        entry = RunRestoreJob;
    }
    return true;
}

void CMultiCDMADownLoadView::StartLine(int line, JobEntry job) {
    // Out-of-range or busy lines are ignored without a message.
    if (line < 0 || line >= kLineCount || LineBusy(line)) return;
    // The operator has seen the last verdict: START clears it before its checks.
    ClearLineVerdict(line);
    // Reading the form before the checks means they judge the options as shown now; Ready is shown
    // so a failed check leaves no stale status.
    ReadControlValues();
    SetLineStatus(line, LineStatus::Ready);
    JobEntry entry;
    if (!CheckLineStart(line, entry)) return;
    // A given job replaces the mode's job only once the mode's checks have passed.
    if (job) entry = std::move(job);

    // START stays disabled on every idle line while this one launches; it comes back after the
    // hand-over pause below.
    for (int i = 0; i < kLineCount; ++i)
        if (!LineBusy(i)) SetLineControls(i, false);

    LineRunner& runner = Runner(line);
    runner.BeginJob();
    // Comes after BeginJob, which makes the line busy in the class's START order, so the busy scan
    // in SetLineControls already counts this line.
    SetLineControls(line, false);
    SetLineStatus(line, LineStatus::Running);
    SetLineProgress(line, 0);

    // The previous job has released the line but may still be making its last front
    // calls, which a toolkit front runs on this thread: serve them while waiting.
    runner.FinishPreviousJob(uiWait_);
    // The runner is captured by reference; it lives in runners_ until the view ends, and the
    // destructor joins every job first.
    runner.LaunchJob(TakeJobSnapshot(), [this, entry, line, &runner] {
        // The ports are the watch's until it has paused.
        runner.WaitWatchPaused();
        LineContext& jobCtx = doc_.Line(line);
        // Cleared so a failure from an earlier job is not reported again.
        jobCtx.recordFailure.clear();
        // The host gives the job the settings from the runner's snapshot, not the live document.
        LineJobHost host(*this, runner.Snapshot());
        entry(host, line);
        // A record that could not be written is told once the job has ended, long
        // after the record lock was left; the line keeps its result.
        if (!jobCtx.recordFailure.empty()) front_.Tell(jobCtx.recordFailure, MessageIcon::Error);
    });

    // Serves the new job's first front calls before the idle lines get their START back.
    UiPause(uiWait_, kStartHandOverMs);
    for (int i = 0; i < kLineCount; ++i)
        if (!LineBusy(i)) SetLineControls(i, true);
}

void CMultiCDMADownLoadView::StopLine(int line) {
    if (line < 0 || line >= kLineCount) return;
    // Only a request: the line stays busy until its job releases it through ClearBusy.
    Runner(line).RequestStop();
    Changed();
}

void CMultiCDMADownLoadView::StartAll() {
    for (int i = 0; i < kLineCount; ++i) {
        // Read from the document directly, since this runs on the interface thread.
        std::string location = doc_.Config().GetString(kLineBindingSection, LineBindingKey(i), "");
        // Only lines with a port or a binding that are not busy are started.
        if (LineIsConfigured(DiagPort(i), location) && !LineBusy(i)) {
            StartLine(i);
            // The pause serves the started lines' front calls (a line may end meanwhile).
            UiPause(uiWait_, kStartHandOverMs);
        }
    }
}

void CMultiCDMADownLoadView::StopAll() {
    for (int i = 0; i < kLineCount; ++i) StopLine(i);
}

void CMultiCDMADownLoadView::StartDeviceWatch(int line) {
    PublishStationConfig();
    // Publishing first gives the new watch the current config.
    Runner(line).StartWatch();
}

void CMultiCDMADownLoadView::StartMissingWatches(int visibleLines) {
    // Clamped to kLineCount, so asking for more panels than lines is harmless.
    for (int line = 0; line < std::min(visibleLines, kLineCount); ++line)
        if (!Runner(line).HasWatch()) StartDeviceWatch(line);
}

void CMultiCDMADownLoadView::StopDeviceWatches() {
    // Every watch is asked first, so they end together.
    for (auto& runner : runners_) runner->RequestStopWatches();
    for (auto& runner : runners_) runner->StopWatches();
}

void CMultiCDMADownLoadView::JoinJob(int line) { Runner(line).JoinJob(); }

// ---------------------------------------------------------------- waiting

void CMultiCDMADownLoadView::Changed() {
    {
        std::lock_guard<std::mutex> lock(changedMutex_);
        // The counter changes under the mutex, so a waiter cannot miss a change between reading it
        // and waiting.
        ++changeCount_;
    }
    changedCv_.notify_all();
}

bool CMultiCDMADownLoadView::WaitUntil(const std::function<bool()>& pred, uint32_t realTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    std::unique_lock<std::mutex> lock(changedMutex_);
    for (;;) {
        // pred runs without the lock, so it may call view methods that take changedMutex_; a
        // change made while pred ran makes it run again at once.
        uint64_t seen = changeCount_;
        lock.unlock();
        if (pred()) return true;
        lock.lock();
        if (changeCount_ != seen) continue;
        // Wake at least every 50 ms: some states (a card's presence) change without a
        // panel update.
        auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        // Example: a 120 ms time-out with no changes tests pred at the start, after 50 and 100 ms,
        // and once more at 120 ms. A zero time-out tests it twice at once.
        changedCv_.wait_until(lock, wakeAt, [&] { return changeCount_ != seen; });
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            return pred();
        }
    }
}
