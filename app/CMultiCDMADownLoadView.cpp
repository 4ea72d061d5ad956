#include "app/CMultiCDMADownLoadView.h"

#include <sys/stat.h>
#include <chrono>

#include "app/FormIds.h"
#include "app/LineWatchHost.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "device/LineBinding.h"
#include "device/PortDiscovery.h"
#include "job/ImageSetValidation.h"
#include "job/JobTexts.h"
#include "job/NvJobs.h"
#include "nv/NvPaths.h"
#include "platform/Clock.h"
#include "platform/SystemLanguage.h"
#include "platform/TextFormat.h"

namespace {

// The status a line shows before its first SetLineStatus: none, so the first one draws.
constexpr int kNoStatusYet = -1;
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

CMultiCDMADownLoadView::CMultiCDMADownLoadView(CMultiCDMADownLoadDoc& doc, Front& front)
    : doc_(doc),
      front_(front),
      workingDir_(doc.Paths().programDir),
      recordLock_(RecordFilePaths::For(doc.Paths().programDir, doc.Paths().systemDir).lockFile),
      counters_(UpgradeCounters::IniPathFor(doc.Paths().systemDir), &recordLock_) {
    for (auto& s : status_) s = kNoStatusYet;
    for (auto& e : startEnabled_) e = false;
    for (int i = 0; i < kLineCount; ++i) {
        watchHosts_[Index(i)] = std::make_unique<LineWatchHost>(*this);
        doc_.Line(i).link.SetSpcCode(doc_.SpcCode());
    }
}

CMultiCDMADownLoadView::~CMultiCDMADownLoadView() {
    StopDeviceWatches();
    for (int i = 0; i < kLineCount; ++i) {
        doc_.Line(i).stopRequested = true;
        JoinJob(i);
    }
}

// ---------------------------------------------------------------- set-up

bool CMultiCDMADownLoadView::CreateLogsDirectory() {
    if (!ActionLogOn()) return true;
    std::string logs = workingDir_ + "/Logs";
    if (::mkdir(logs.c_str(), 0755) == 0) return true;
    struct stat st {};
    return ::stat(logs.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CMultiCDMADownLoadView::OpenRecordStore() {
    if (store_) return true;
    const AppPaths& paths = doc_.Paths();
    store_ = std::make_unique<UpgradeRecordStore>(front_, RecordFilePaths::For(paths.programDir, paths.systemDir),
                                                  doc_.RecordPassword(), MachineIdentity(), SystemLanguage());
    return store_->StoreExists();
}

// ---------------------------------------------------------------- JobHost

LineContext& CMultiCDMADownLoadView::Line(int line) { return doc_.Line(line); }

bool CMultiCDMADownLoadView::FindLinePorts(int line) {
    LineSettings& settings = doc_.Settings(line);
    const StationConfig& config = doc_.Config();
    auto boundLocationOf = [&config](int i) { return config.GetString(kLineBindingSection, LineBindingKey(i), ""); };
    return ::FindLinePorts(boundLocationOf(line), settings.diagPort, settings.dataPort,
                           LocationsBoundElsewhere(line, kLineCount, boundLocationOf));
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

DeviceWatch* CMultiCDMADownLoadView::Watch(int line) {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    return watches_.at(Index(line)).get();
}

void CMultiCDMADownLoadView::WaitWatchPaused(int line) {
    if (DeviceWatch* watch = Watch(line)) watch->WaitPaused();
}

void CMultiCDMADownLoadView::ResumeWatch(int line) {
    if (DeviceWatch* watch = Watch(line)) watch->Resume();
}

void CMultiCDMADownLoadView::ClearBusy(int line) {
    LineContext& ctx = doc_.Line(line);
    ctx.stopRequested = false;
    ctx.busy = false;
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
    if (image < static_cast<int>(LineStatus::Ready) || image > static_cast<int>(LineStatus::Searching)) {
        front_.Tell(kUnknownStatus);
        return;
    }
    std::atomic<int>& current = status_.at(Index(line));
    if (current.load() == image) return;
    if (!front_.SetStatusImage(form_id::StatusImage(line), status)) {
        front_.Tell(kStatusImageFailures[image]);
        return;
    }
    current = image;
    Changed();
}

std::optional<LineStatus> CMultiCDMADownLoadView::CurrentStatus(int line) const {
    const int image = status_.at(Index(line)).load();
    if (image == kNoStatusYet) return std::nullopt;
    return static_cast<LineStatus>(image);
}

void CMultiCDMADownLoadView::ShowLinePort(int line) {
    int32_t port = doc_.Settings(line).diagPort;
    front_.SetControlText(form_id::PortBox(line), port != 0 ? StringPrintf("COM%d", port) : kPhoneNull);
}

void CMultiCDMADownLoadView::ShowLinePhone(int line) {
    front_.SetControlText(form_id::PhoneBox(line), doc_.Line(line).phoneText);
}

void CMultiCDMADownLoadView::ShowLineMessage(int line, const std::string& text, bool stamped) {
    logs_.LogMessage(line, text, stamped, ActionLogOn());
    front_.SetControlText(form_id::MessageBox(line), text);
}

void CMultiCDMADownLoadView::SetLineMessageBox(int line, const std::string& text) {
    front_.SetControlText(form_id::MessageBox(line), text);
}

void CMultiCDMADownLoadView::BeginLineLog(int line, const std::string& currentVersion,
                                          const std::string& downloadVersion, const std::string& loaderPath) {
    logs_.BeginLineLog(line, currentVersion, downloadVersion, loaderPath, ActionLogOn());
}

void CMultiCDMADownLoadView::AppendLineLog(int line, const std::string& text) {
    logs_.AppendLineLog(line, text, ActionLogOn());
}

void CMultiCDMADownLoadView::SaveActionLog(int line) { logs_.SaveActionLog(line, workingDir_); }

void CMultiCDMADownLoadView::EnableLineStart(int line, bool enabled) {
    // A busy line keeps START disabled until its release, whoever asks.
    if (enabled && LineBusy(line)) enabled = false;
    startEnabled_.at(Index(line)) = enabled;
    front_.SetControlEnabled(form_id::StartButton(line), enabled);
    Changed();
}

void CMultiCDMADownLoadView::SetLineControls(int line, bool startEnabled) {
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
    front_.SetControlEnabled(form_id::StopButton(line), !startEnabled || LineBusy(line));
    for (int id : form_id::kPortRestoreButtons) front_.SetControlEnabled(id, !busy);
}

void CMultiCDMADownLoadView::SetCloseBoxEnabled(bool enabled) {
    // Several watches may grey it at once; it is released when the last one lets go.
    int holds;
    {
        std::lock_guard<std::mutex> lock(changedMutex_);
        closeBoxHolds_ += enabled ? -1 : 1;
        if (closeBoxHolds_ < 0) closeBoxHolds_ = 0;
        holds = closeBoxHolds_;
    }
    if ((!enabled && holds == 1) || (enabled && holds == 0)) front_.SetCloseBoxEnabled(enabled);
}

void CMultiCDMADownLoadView::ShowCounts() {
    std::string now, all;
    counters_.FormatCounts(now, all);
    front_.SetControlText(form_id::kAllCountsBox, all);
    front_.SetControlText(form_id::kNowCountsBox, now);
}

// ---------------------------------------------------------------- start and stop

void CMultiCDMADownLoadView::ReadControlValues() {
    std::lock_guard<std::mutex> lock(optionsMutex_);
    auto read = [this](int id, bool& field) {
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
    if (ctx.cardPresence.load() != kCardAnswers) return false;
    if (ctx.settings.nvDir.empty()) {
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
    if (line < 0 || line >= kLineCount || LineBusy(line)) return;
    ReadControlValues();
    SetLineStatus(line, LineStatus::Ready);
    JobEntry entry;
    if (!CheckLineStart(line, entry)) return;
    if (job) entry = std::move(job);

    for (int i = 0; i < kLineCount; ++i)
        if (!LineBusy(i)) SetLineControls(i, false);

    LineContext& ctx = doc_.Line(line);
    ctx.stopRequested = false;
    ctx.busy = true;
    SetLineControls(line, false);
    if (DeviceWatch* watch = Watch(line)) watch->RequestPause();
    SetLineStatus(line, LineStatus::Running);
    SetLineProgress(line, 0);

    JoinJob(line);  // the previous job has released the line and is ending
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        jobRunning_[Index(line)] = true;
        jobs_[Index(line)] = std::jthread(
            [this, entry](int jobLine) {
                // The ports are the watch's until it has paused.
                WaitWatchPaused(jobLine);
                LineContext& jobCtx = doc_.Line(jobLine);
                jobCtx.recordFailure.clear();
                entry(*this, jobLine);
                // A record that could not be written is told once the job has ended, long
                // after the record lock was left; the line keeps its result.
                if (!jobCtx.recordFailure.empty()) front_.Tell(jobCtx.recordFailure, MessageIcon::Error);
                jobRunning_[Index(jobLine)] = false;
            },
            line);
    }

    Clock::Sleep(kStartHandOverMs);
    for (int i = 0; i < kLineCount; ++i)
        if (!LineBusy(i)) SetLineControls(i, true);
}

void CMultiCDMADownLoadView::StopLine(int line) {
    if (line < 0 || line >= kLineCount) return;
    LineContext& ctx = doc_.Line(line);
    if (ctx.busy.load()) ctx.stopRequested = true;
    Changed();
}

void CMultiCDMADownLoadView::StartAll() {
    for (int i = 0; i < kLineCount; ++i) {
        std::string location = doc_.Config().GetString(kLineBindingSection, LineBindingKey(i), "");
        if (LineIsConfigured(doc_.Settings(i).diagPort, location) && !LineBusy(i)) {
            StartLine(i);
            Clock::Sleep(kStartHandOverMs);
        }
    }
}

void CMultiCDMADownLoadView::StopAll() {
    for (int i = 0; i < kLineCount; ++i) StopLine(i);
}

void CMultiCDMADownLoadView::StartDeviceWatch(int line) {
    std::lock_guard<std::mutex> lock(threadsMutex_);
    auto& slot = watches_.at(Index(line));
    if (slot) {
        slot->RequestStop();
        retiredWatches_.push_back(std::move(slot));
    }
    slot = std::make_unique<DeviceWatch>(*watchHosts_[Index(line)], watchShared_);
    slot->Start(line);
}

void CMultiCDMADownLoadView::StopDeviceWatches() {
    std::vector<std::unique_ptr<DeviceWatch>> ending;
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        for (auto& w : watches_)
            if (w) ending.push_back(std::move(w));
        for (auto& w : retiredWatches_) ending.push_back(std::move(w));
        retiredWatches_.clear();
    }
    for (auto& w : ending) w->RequestStop();
    for (auto& w : ending) w->Stop();
}

void CMultiCDMADownLoadView::JoinJob(int line) {
    std::jthread job;
    {
        std::lock_guard<std::mutex> lock(threadsMutex_);
        job = std::move(jobs_.at(Index(line)));
    }
    if (job.joinable()) job.join();
}

// ---------------------------------------------------------------- waiting

void CMultiCDMADownLoadView::Changed() {
    {
        std::lock_guard<std::mutex> lock(changedMutex_);
        ++changeCount_;
    }
    changedCv_.notify_all();
}

bool CMultiCDMADownLoadView::WaitUntil(const std::function<bool()>& pred, uint32_t realTimeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    std::unique_lock<std::mutex> lock(changedMutex_);
    for (;;) {
        uint64_t seen = changeCount_;
        lock.unlock();
        if (pred()) return true;
        lock.lock();
        if (changeCount_ != seen) continue;
        // Wake at least every 50 ms: some states (a card's presence) change without a
        // panel update.
        auto wakeAt = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
        changedCv_.wait_until(lock, wakeAt, [&] { return changeCount_ != seen; });
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            return pred();
        }
    }
}
