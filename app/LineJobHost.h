/*
 * Gives a job the JobHost it runs against by forwarding to the view. Settings a job reads
 * (language, action log, loader choice, run-time options, and the config used to find ports) come
 * from the JobSnapshot taken at START instead. As a result, changes the operator makes during the
 * job do not reach it. The host holds only references, so the view and the snapshot must outlive
 * it.
 */
#pragma once
#include "app/CMultiCDMADownLoadView.h"
#include "app/LineRunner.h"
#include "job/JobHost.h"

// The host one job runs on: the view's line operations, with the settings the job reads
// (language, action log switch, loader choice, run-time options, the station config's
// line bindings) taken from the snapshot of its START instead of the live document the
// interface thread writes.
class LineJobHost : public JobHost {
public:
    // snapshot_ is a reference, not a copy, so the snapshot passed in must stay alive and
    // unchanged while a job uses this host.
    LineJobHost(CMultiCDMADownLoadView& view, const JobSnapshot& snapshot) : view_(view), snapshot_(snapshot) {}

    LineContext& Line(int line) override { return view_.Line(line); }
    // Port search uses the config the job started with rather than the view's current one, so an
    // edited line binding affects only a later START.
    bool FindLinePorts(int line) override { return view_.FindLinePortsWith(line, *snapshot_.config); }
    // The mode-switch lock, the record lock, the counters, the record store, the outbox and the
    // watch controls are shared with the interface thread and the other lines, so these go to the
    // view's live objects.
    std::mutex& ModeSwitchLock() override { return view_.ModeSwitchLock(); }
    Language TextLanguage() const override { return snapshot_.language; }
    bool ActionLogOn() const override { return snapshot_.actionLog; }
    bool UseReleaseLoader() const override { return snapshot_.useReleaseLoader; }
    RunTimeOptions Options() const override { return snapshot_.options; }
    RecordLock& RecordLockRef() override { return view_.RecordLockRef(); }
    UpgradeCounters& Counters() override { return view_.Counters(); }
    UpgradeRecordStore* RecordStore() override { return view_.RecordStore(); }
    FleetOutbox* Outbox() override { return view_.Outbox(); }
    void WaitWatchPaused(int line) override { view_.WaitWatchPaused(line); }
    void ResumeWatch(int line) override { view_.ResumeWatch(line); }
    void ClearBusy(int line) override { view_.ClearBusy(line); }

    // Panel updates go straight to the view and wait for the interface thread, so a job makes them
    // only outside the record lock and the mode-switch lock.
    void SetLineProgress(int line, int percent) override { view_.SetLineProgress(line, percent); }
    void SetLineProgressBar(int line, int position) override { view_.SetLineProgressBar(line, position); }
    void SetLineStatus(int line, LineStatus status) override { view_.SetLineStatus(line, status); }
    void SetLineVerdict(int line, LineStatus status, const std::string& text, const std::string& imei) override {
        view_.SetLineVerdict(line, status, text, imei);
    }
    void ShowLinePort(int line) override { view_.ShowLinePort(line); }
    void ShowLinePhone(int line) override { view_.ShowLinePhone(line); }
    void ShowLineMessage(int line, const std::string& text, bool stamped) override {
        view_.ShowLineMessage(line, text, stamped);
    }
    void SetLineMessageBox(int line, const std::string& text) override { view_.SetLineMessageBox(line, text); }
    void BeginLineLog(int line, const std::string& currentVersion, const std::string& downloadVersion,
                      const std::string& loaderPath) override {
        view_.BeginLineLog(line, currentVersion, downloadVersion, loaderPath);
    }
    void AppendLineLog(int line, const std::string& text) override { view_.AppendLineLog(line, text); }
    void SaveActionLog(int line) override { view_.SaveActionLog(line); }
    void EnableLineStart(int line, bool enabled) override { view_.EnableLineStart(line, enabled); }
    void SetLineControls(int line, bool startEnabled) override { view_.SetLineControls(line, startEnabled); }
    void SetCloseBoxEnabled(bool enabled) override { view_.SetCloseBoxEnabled(enabled); }
    void ShowCounts() override { view_.ShowCounts(); }
    // Message boxes and dialogs go through the view's prompt and wait for the interface thread in
    // the same way.
    UserPrompt& Prompt() override { return view_.Prompt(); }

private:
    CMultiCDMADownLoadView& view_;
    const JobSnapshot& snapshot_;
};
