#pragma once
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/CardLiveState.h"
#include "app/Front.h"
#include "app/LineRunner.h"
#include "app/LineVerdicts.h"
#include "app/StationTools.h"
#include "device/DeviceWatch.h"
#include "device/LocationClaims.h"
#include "device/WebModeSwitch.h"
#include "fleet/FleetDelivery.h"
#include "fleet/FleetOutbox.h"
#include "job/JobHost.h"
#include "job/LineStatus.h"
#include "records/ActionLog.h"
#include "records/RecordLock.h"
#include "records/UpgradeCounters.h"
#include "records/UpgradeRecordStore.h"

class CMultiCDMADownLoadDoc;
class LineWatchHost;

// The main view without its toolkit: the line operations the workers report through,
// the per-line log buffers, the records and counters, the job and watch threads, and
// the start and stop of the lines. Everything it shows goes through the Front by form
// id (app/FormIds.h); the desktop form and the command-line front are two fronts on it.
//
// Threads: the interface thread calls the commands (StartLine, StopLine, StartAll,
// StopAll, StartDeviceWatch); each line's threads, busy flag, stop request and watch
// pauses belong to its LineRunner (app/LineRunner.h, which states the lock order). A
// job runs on a LineJobHost that reads the settings from the snapshot of its START.
class CMultiCDMADownLoadView : public JobHost {
public:
    // A job's thread entry: runs the job on the line and ends it through an end step.
    using JobEntry = std::function<int(JobHost& host, int line)>;

    CMultiCDMADownLoadView(CMultiCDMADownLoadDoc& doc, Front& front);
    ~CMultiCDMADownLoadView() override;
    CMultiCDMADownLoadView(const CMultiCDMADownLoadView&) = delete;
    CMultiCDMADownLoadView& operator=(const CMultiCDMADownLoadView&) = delete;

    // ---- set-up ----

    // Where the tool files go: the program directory.
    void SetWorkingDir(const std::string& dir) { workingDir_ = dir; }
    const std::string& WorkingDir() const { return workingDir_; }
    // The logs directory of the paths (AppPaths::LogsDir) when the action log switch is
    // on; false when it cannot be made.
    bool CreateLogsDirectory();
    // Opens the upgrade record store (it may ask for its seed file). Without it a
    // failed download is counted but leaves no record.
    bool OpenRecordStore();
    // With a [fleet] database in the station config: opens the fleet outbox in the
    // system directory and starts its delivery thread (read once; a later change of the
    // config takes effect at the next start). Nothing otherwise.
    void StartFleetDelivery();
    // Ends the delivery thread (bounded: FleetDelivery::Stop); the outbox keeps what is
    // pending for the next start.
    void StopFleetDelivery();
    // The delivery's state for the fronts; nothing without [fleet].
    std::optional<FleetDelivery::State> FleetState() const;
    // The escalation tools of the watches (the system's by default; tests put doubles).
    void SetStationTools(StationTools& tools) { tools_ = &tools; }
    StationTools& Tools() { return *tools_; }
    // Download jobs come with the download sequence; until one is set, START in
    // Download mode stops after the release check.
    void SetDownloadJob(JobEntry entry) { downloadJob_ = std::move(entry); }
    // The release-all flag: while set, the form counts as busy.
    void SetReleaseAll(bool on) { releaseAll_ = on; }
    bool ReleaseAll() const { return releaseAll_.load(); }
    // How the interface thread waits for the line threads (the desktop serves their
    // queued calls meanwhile); short sleeps by default.
    void SetUiWait(UiWait wait) { uiWait_ = std::move(wait); }
    const UiWait& GetUiWait() const { return uiWait_; }

    // ---- settings shared with the line threads (interface thread writes) ----

    // The operator's language; the watches read it through TextLanguage().
    void SetLanguage(Language language);
    // Publishes the document's station config to the line threads; the interface thread
    // calls it after every change (the view also does at each START and watch start).
    void PublishStationConfig();
    // The station config as last published; never changes under its reader.
    std::shared_ptr<const StationConfig> StationConfigSnapshot() const;
    // What a job started now would read.
    JobSnapshot TakeJobSnapshot();
    // The line's DIAG port, for any thread but the line's own.
    int32_t DiagPort(int line) const { return Runner(line).DiagPort(); }
    // The port lookup against a given config (the job's snapshot, the watch's published
    // one), through the lines' claims on the cards (device/LocationClaims.h).
    bool FindLinePortsWith(int line, const StationConfig& config);
    // Which card location each line holds.
    const LocationClaims& Claims() const { return claims_; }

    // ---- line operations (JobHost) ----

    LineContext& Line(int line) override;
    bool FindLinePorts(int line) override;
    std::mutex& ModeSwitchLock() override { return modeSwitchLock_; }
    Language TextLanguage() const override;
    bool ActionLogOn() const override;
    bool UseReleaseLoader() const override;
    RunTimeOptions Options() const override;
    RecordLock& RecordLockRef() override { return recordLock_; }
    UpgradeCounters& Counters() override { return counters_; }
    UpgradeRecordStore* RecordStore() override { return store_.get(); }
    FleetOutbox* Outbox() override { return outbox_.get(); }
    void WaitWatchPaused(int line) override;
    void ResumeWatch(int line) override;
    void ClearBusy(int line) override;

    void SetLineProgress(int line, int percent) override;
    void SetLineProgressBar(int line, int position) override;
    void SetLineStatus(int line, LineStatus status) override;
    // Keeps the verdict (LineVerdicts) and shows it: the status image and the end text in
    // the message box.
    void SetLineVerdict(int line, LineStatus status, const std::string& text, const std::string& imei) override;
    void ShowLinePort(int line) override;
    void ShowLinePhone(int line) override;
    void ShowLineMessage(int line, const std::string& text, bool stamped) override;
    // While the line holds a verdict its text stays: the box-only texts (the IMEI the
    // steps read, the watch emptying the box) do not replace it.
    void SetLineMessageBox(int line, const std::string& text) override;
    void BeginLineLog(int line, const std::string& currentVersion, const std::string& downloadVersion,
                      const std::string& loaderPath) override;
    void AppendLineLog(int line, const std::string& text) override;
    void SaveActionLog(int line) override;
    void EnableLineStart(int line, bool enabled) override;
    void SetLineControls(int line, bool startEnabled) override;
    void SetCloseBoxEnabled(bool enabled) override;
    void ShowCounts() override;
    UserPrompt& Prompt() override { return front_; }

    // ---- verdicts and the card's live state ----

    // The verdict the line holds (its last job's, until START or another card).
    std::optional<LineVerdict> Verdict(int line) const { return verdicts_.Get(line); }
    // Drops the line's verdict, when it holds one, and clears the panel for the next
    // card: status Ready, progress 0, the message box empty.
    void ClearLineVerdict(int line);
    // The watch read a valid IMEI on the line: a verdict about another card is dropped.
    void NoteCardImei(int line, const std::string& imei);
    // The card's live state as the watch sees it, in the card-state control; without a
    // verdict the status image shows it too (Searching, or Ready).
    void ShowCardState(int line, CardLiveState state);
    // The card state last shown; nothing before the watch's first.
    std::optional<CardLiveState> CurrentCardState(int line) const;
    // Shows every line's card state again, in the language now chosen.
    void ShowCardStates();

    // ---- start and stop (interface thread) ----

    // START of a line: its verdict dropped, the checks of its operation mode, then busy,
    // the watch asked to pause, Running, and the job thread. A job whose upgrade record could not be
    // written is reported in a message box from its thread once it has ended. `job`, when given, runs in place of the
    // mode's job after the mode's checks (the command line's restore from an archived backup).
    void StartLine(int line, JobEntry job = {});
    // The line's stop button: a stop request; the line stays busy until its release.
    void StopLine(int line);
    // Every configured idle line, 100 ms apart.
    void StartAll();
    void StopAll();
    // (Re)starts the line's device watch; an earlier watch of the line is asked to end.
    void StartDeviceWatch(int line);
    // Starts the watch of each of the first visibleLines lines that has none (more line
    // panels shown).
    void StartMissingWatches(int visibleLines);
    // Ends every watch (at exit, and before the station releases the ports).
    void StopDeviceWatches();

    // ---- state for fronts and tests ----

    // The status the line's image shows; nothing before its first SetLineStatus.
    std::optional<LineStatus> CurrentStatus(int line) const;
    bool StartEnabled(int line) const { return startEnabled_.at(Index(line)).load(); }
    bool LineBusy(int line);
    bool AnyLineBusy();
    std::string LogBuffer(int line) const { return logs_.Buffer(line); }
    ActionLogBook& LogBook() { return logs_; }
    DeviceWatch* Watch(int line);
    DeviceWatchShared& WatchShared() { return watchShared_; }
    WebModeLine& Web(int line) { return web_.at(Index(line)); }
    CMultiCDMADownLoadDoc& Document() { return doc_; }
    Front& GetFront() { return front_; }
    // Waits (real milliseconds) until pred holds; it is tested after every panel
    // change and release. False on time-out.
    bool WaitUntil(const std::function<bool()>& pred, uint32_t realTimeoutMs);
    // Waits until the line's job thread has ended.
    void JoinJob(int line);
    // The line's job thread has not returned yet (a released line's job may still be
    // finishing its last panel updates).
    bool JobThreadRunning(int line) const { return Runner(line).JobThreadRunning(); }
    LineRunner& Runner(int line) { return *runners_.at(Index(line)); }
    const LineRunner& Runner(int line) const { return *runners_.at(Index(line)); }

private:
    static size_t Index(int line) { return static_cast<size_t>(line); }
    void Changed();
    // Reads the form's check boxes and radios into the document (step one of START).
    void ReadControlValues();
    bool CheckLineStart(int line, JobEntry& entry);
    // The panel of a line whose verdict was dropped: Ready, progress 0, no message.
    void ShowVerdictCleared(int line);

    CMultiCDMADownLoadDoc& doc_;
    Front& front_;
    std::string workingDir_;

    mutable std::mutex optionsMutex_;
    std::mutex modeSwitchLock_;
    RecordLock recordLock_;
    UpgradeCounters counters_;
    std::unique_ptr<UpgradeRecordStore> store_;
    // Made before any job starts and kept until the view ends; the delivery uses the outbox.
    std::unique_ptr<FleetOutbox> outbox_;
    std::unique_ptr<FleetDelivery> delivery_;
    ActionLogBook logs_;

    SystemStationTools systemTools_;
    StationTools* tools_ = &systemTools_;
    JobEntry downloadJob_;
    std::atomic<bool> releaseAll_{false};

    std::array<std::atomic<int>, kLineCount> status_;
    std::array<std::atomic<int>, kLineCount> cardStates_;
    LineVerdicts verdicts_;
    std::array<std::atomic<bool>, kLineCount> startEnabled_;
    std::array<WebModeLine, kLineCount> web_;

    UiWait uiWait_ = &SleepingUiWait;
    mutable std::mutex configMutex_;
    std::shared_ptr<const StationConfig> configSnapshot_;

    LocationClaims claims_{kLineCount};
    std::array<std::unique_ptr<LineWatchHost>, kLineCount> watchHosts_;
    DeviceWatchShared watchShared_;
    std::array<std::unique_ptr<LineRunner>, kLineCount> runners_;

    std::mutex changedMutex_;
    std::condition_variable changedCv_;
    uint64_t changeCount_ = 0;
    int closeBoxHolds_ = 0;
};
