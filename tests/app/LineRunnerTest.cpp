// A line's threads against an interface thread that must serve them: START, Start All
// and Stop All, the watch's counted pauses, the record lock taken on the interface
// thread, and the settings a job reads while the operator changes them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "RecordingFront.h"
#include "ScratchStation.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/FormIds.h"
#include "app/LineRunner.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/ViewCommands.h"
#include "device/DeviceWatchHost.h"
#include "device/LineBinding.h"
#include "job/JobEnd.h"
#include "platform/Clock.h"
#include "platform/RegistrySource.h"
#include "records/RecordLock.h"
#include "sim/GeneratedRelease.h"

namespace {

using namespace std::chrono_literals;

// A front like the desktop's: a call from another thread waits until the interface
// thread (the test's) serves it.
class UiThreadFront : public RecordingFront {
public:
    void SetControlText(int id, const std::string& text) override {
        OnUi([&] { RecordingFront::SetControlText(id, text); });
    }
    void SetControlEnabled(int id, bool enabled) override {
        OnUi([&] { RecordingFront::SetControlEnabled(id, enabled); });
    }
    void SetProgressRange(int id, int low, int high) override {
        OnUi([&] { RecordingFront::SetProgressRange(id, low, high); });
    }
    void SetProgressPosition(int id, int position) override {
        OnUi([&] { RecordingFront::SetProgressPosition(id, position); });
    }
    bool SetStatusImage(int id, LineStatus status) override {
        bool shown = true;
        OnUi([&] { shown = RecordingFront::SetStatusImage(id, status); });
        return shown;
    }
    MessageAnswer ShowMessageBox(const MessageRequest& request) override {
        MessageAnswer answer{};
        OnUi([&] {
            if (onMessage) onMessage();
            answer = RecordingFront::ShowMessageBox(request);
        });
        return answer;
    }
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override {
        if (onDialog) onDialog();
        return RecordingFront::ShowFileDialog(request);
    }

    // The interface thread's wait: serves one queued call between checks of ready, so
    // it stops serving the moment ready holds. False after realMs.
    bool ServeUntil(const std::function<bool()>& ready, int realMs = 60000) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            if (!ServeOne()) std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::function<void()> onDialog;
    std::function<void()> onMessage;

private:
    struct Call {
        const std::function<void()>* function;
        bool* done;
    };
    void OnUi(const std::function<void()>& function) {
        if (std::this_thread::get_id() == owner_) {
            function();
            return;
        }
        bool done = false;
        std::unique_lock<std::mutex> lock(mutex_);
        calls_.push_back({&function, &done});
        served_.wait(lock, [&] { return done; });
    }
    bool ServeOne() {
        Call call{};
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (calls_.empty()) return false;
            call = calls_.front();
            calls_.pop_front();
        }
        (*call.function)();
        std::lock_guard<std::mutex> lock(mutex_);
        *call.done = true;
        served_.notify_all();
        return true;
    }

    const std::thread::id owner_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable served_;
    std::deque<Call> calls_;
};

// Ends the test program when the interface thread hangs: a freeze must fail, not block
// the suite.
class FreezeGuard {
public:
    explicit FreezeGuard(const char* what) : what_(what), thread_([this] { Watch(); }) {}
    ~FreezeGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    void Watch() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!cv_.wait_for(lock, 120s, [this] { return done_; })) {
            std::fprintf(stderr, "frozen: %s\n", what_);
            std::abort();
        }
    }
    const char* what_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread thread_;
};

class LineRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::SetScale(0.01);
        dir_ = MakeScratchStation("mcdl-runner", paths_);
        SetStationRegistry(OpenRegistry(paths_.registryRoot));
        doc_ = std::make_unique<CMultiCDMADownLoadDoc>(paths_, front_);
        doc_->OnNewDocument();
        doc_->ApplyStartUpOverrides();
        // Download START needs a release and a card that answers.
        std::string error;
        const std::string release = (dir_ / "release").string();
        ASSERT_TRUE(GeneratedRelease().Write(release, error)) << error;
        ASSERT_TRUE(ApplyFirmwareDirectory(*doc_, release, front_));
        for (int line = 0; line < kLineCount; ++line) doc_->Line(line).cardPresence = kCardAnswers;
        view_ = std::make_unique<CMultiCDMADownLoadView>(*doc_, front_);
        view_->SetUiWait([this](const std::function<bool()>& ready) { front_.ServeUntil(ready, 1 << 30); });
        commands_ = std::make_unique<ViewCommands>(*view_);
        commands_->SetPollWait([this](const std::function<bool()>& ready) { front_.ServeUntil(ready, 1 << 30); });
        front_.Clear();
    }
    void TearDown() override {
        // Every line idle and its thread ended before the view goes.
        EXPECT_TRUE(front_.ServeUntil([this] {
            for (int line = 0; line < kLineCount; ++line)
                if (view_->LineBusy(line) || view_->JobThreadRunning(line)) return false;
            return true;
        }));
        commands_.reset();
        view_.reset();
        doc_.reset();
        SetStationRegistry(nullptr);
        Clock::SetScale(1.0);
        std::filesystem::remove_all(dir_);
    }

    void Configure(std::initializer_list<int> lines) {
        for (int line : lines) doc_->Settings(line).diagPort = 10 + line;
    }
    bool AllIdle(std::initializer_list<int> lines) {
        for (int line : lines)
            if (view_->LineBusy(line)) return false;
        return true;
    }

    std::filesystem::path dir_;
    AppPaths paths_;
    UiThreadFront front_;
    std::unique_ptr<CMultiCDMADownLoadDoc> doc_;
    std::unique_ptr<CMultiCDMADownLoadView> view_;
    std::unique_ptr<ViewCommands> commands_;
};

// A job that passes at once; its release makes front calls after the line is idle.
int PassingJob(JobHost& host, int line) {
    EndDownloadJob(host, line, "done", JobResult::Success);
    return 0;
}

// A job that runs until its line's STOP.
int JobUntilStopped(JobHost& host, int line) {
    while (!host.Line(line).stopRequested.load()) Clock::Sleep(20);
    EndDownloadJob(host, line, "stopped", JobResult::Fail);
    return 0;
}

}  // namespace

// Line 1's job has released its line but still waits for the interface thread when
// Start All comes: Start All serves it instead of freezing, and starts every line.
TEST_F(LineRunnerTest, StartAllServesALineThatEndedBeforeItsTurn) {
    std::atomic<int> runs[2] = {0, 0};
    std::atomic<bool> mayEnd{false};
    view_->SetDownloadJob([&](JobHost& host, int line) {
        ++runs[line];
        while (!mayEnd.load()) std::this_thread::sleep_for(1ms);
        return PassingJob(host, line);
    });
    Configure({0, 1});
    view_->StartLine(0);
    mayEnd = true;
    // Stop serving the moment line 1 is idle: its thread is left waiting in the release.
    ASSERT_TRUE(front_.ServeUntil([&] { return !view_->LineBusy(0); }));
    ASSERT_TRUE(view_->JobThreadRunning(0));
    {
        FreezeGuard guard("Start All joined a job thread that waits for the interface thread");
        view_->StartAll();
    }
    ASSERT_TRUE(front_.ServeUntil([&] { return AllIdle({0, 1}); }));
    EXPECT_EQ(runs[0].load(), 2);
    EXPECT_EQ(runs[1].load(), 1);
    EXPECT_EQ(view_->CurrentStatus(1), LineStatus::Pass);
}

// Start All starts only the configured idle lines; Stop All ends every running line
// through its end step, and leaves no stop request behind for the next START.
TEST_F(LineRunnerTest, StopAllEndsEveryRunningLine) {
    view_->SetDownloadJob(&JobUntilStopped);
    Configure({0, 2, 5});
    {
        FreezeGuard guard("Start All");
        view_->StartAll();
    }
    for (int line : {0, 2, 5}) EXPECT_TRUE(view_->LineBusy(line)) << line;
    for (int line : {1, 3, 4, 6, 7}) EXPECT_FALSE(view_->LineBusy(line)) << line;

    view_->StopAll();
    ASSERT_TRUE(front_.ServeUntil([&] { return AllIdle({0, 2, 5}); }));
    for (int line : {0, 2, 5}) EXPECT_EQ(view_->CurrentStatus(line), LineStatus::Stopped) << line;

    view_->StopAll();  // nothing runs: no request stays for the next job
    for (int line = 0; line < kLineCount; ++line) EXPECT_FALSE(doc_->Line(line).stopRequested.load()) << line;
}

// The operator switches the language, the NV handling and the line panels while a job
// runs: the job reads the values of its START throughout, and its port search reads a
// station config that nobody rewrites under it.
TEST_F(LineRunnerTest, JobReadsTheSettingsOfItsStart) {
    std::mutex seenMutex;
    std::set<Language> languages;
    std::set<NvHandling> handlings;
    std::atomic<int> searches{0};
    view_->SetDownloadJob([&](JobHost& host, int line) {
        while (!host.Line(line).stopRequested.load()) {
            host.FindLinePorts(line);
            ++searches;
            std::lock_guard<std::mutex> lock(seenMutex);
            languages.insert(host.TextLanguage());
            handlings.insert(host.Options().nvHandling);
        }
        EndDownloadJob(host, line, "stopped", JobResult::Fail);
        return 0;
    });
    Configure({0});
    commands_->SwitchLanguage(Language::English);
    commands_->SetNvHandling(NvHandling::RfAndImei);
    view_->StartLine(0);
    for (int round = 0; round < 40; ++round) {
        commands_->SwitchLanguage(round % 2 == 0 ? Language::Chinese : Language::English);
        commands_->SetNvHandling(round % 2 == 0 ? NvHandling::RfOnly : NvHandling::RfAndImei);
        doc_->Config().SetVisibleLineCount(1 + round % 8);
        doc_->Config().SetString(kLineBindingSection, "line" + std::to_string(round), "sim-" + std::to_string(round));
        view_->PublishStationConfig();
        front_.ServeUntil([] { return false; }, 2);
    }
    ASSERT_TRUE(front_.ServeUntil([&] { return searches.load() > 5; }));
    view_->StopLine(0);
    ASSERT_TRUE(front_.ServeUntil([&] { return AllIdle({0}); }));
    std::lock_guard<std::mutex> lock(seenMutex);
    EXPECT_EQ(languages, std::set<Language>{Language::English});
    EXPECT_EQ(handlings, std::set<NvHandling>{NvHandling::RfAndImei});
}

// Export CSV and Export SDI ask for the file and tell the outcome while the record lock
// is free: a line's job end never waits for the operator's answer.
TEST_F(LineRunnerTest, ExportsTalkToTheOperatorOutsideTheRecordLock) {
    view_->OpenRecordStore();
    ASSERT_NE(view_->RecordStore(), nullptr);
    RecordLock& lock = view_->RecordLockRef();
    std::vector<bool> lockFree;
    auto probe = [&] {
        const bool free = lock.TryAcquire();
        if (free) lock.Release();
        lockFree.push_back(free);
    };
    front_.onDialog = probe;
    front_.onMessage = probe;
    front_.ScriptPath((dir_ / "records.csv").string());
    commands_->ExportCsv();
    front_.ScriptPath((dir_ / "records.sdi").string());
    commands_->ExportSdi();
    EXPECT_EQ(front_.MessageTexts().size(), 2u);
    EXPECT_EQ(lockFree, std::vector<bool>(4, true));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "records.csv"));
    EXPECT_TRUE(std::filesystem::exists(dir_ / "records.sdi"));
}

// The interface thread's record lock waits for a line thread that holds the lock and
// needs the interface thread before it lets go.
TEST_F(LineRunnerTest, RecordLockOnTheInterfaceThreadServesTheHolder) {
    RecordLock& lock = view_->RecordLockRef();
    std::atomic<bool> held{false};
    std::thread holder([&] {
        lock.Acquire();
        held = true;
        front_.SetControlText(form_id::MessageBox(0), "recorded");  // needs the interface thread
        lock.Release();
    });
    while (!held.load()) std::this_thread::sleep_for(1ms);
    {
        FreezeGuard guard("record lock taken on the interface thread");
        RecordLockHold hold(lock, view_->GetUiWait());
    }
    holder.join();
    EXPECT_EQ(front_.Text(form_id::MessageBox(0)), "recorded");
}

// ---------------------------------------------------------------- watch pauses

namespace {

// A watch host with no card: the watch keeps searching and sleeping.
class NoCardHost : public DeviceWatchHost {
public:
    bool FindLinePorts(int) override { return false; }
    bool OpenDiagPort(int) override { return false; }
    bool OpenDataPort(int) override { return false; }
    void IdentifyCardMode(int) override {}
    bool CheckImei(int) override { return false; }
    bool ProbeCard(int) override { return false; }
    bool SetDownloadSwitchOff(int) override { return false; }
    bool SetAutorunOn(int) override { return false; }
    void MarkNoCard(int) override {}
    void ShowSearching(int) override {}
    void ShowReady(int) override {}
    void EnableLineStart(int, bool) override {}
    void SetLineMessageBox(int, const std::string&) override {}
    void ShowLineMessage(int, const std::string&, bool) override {}
    void ShowLinePhone(int) override {}
    void ShowLinePort(int) override {}
    void SetCloseBoxEnabled(bool) override {}
    bool QueryWebMode(int, int) override { return false; }
    bool WebModeIsWork(int) override { return false; }
    void SwitchWebModeToFactory(int) override {}
    void StartCdromTool(int) override {}
    void StartDriverInstaller(int) override {}
    void ReenumerateDevices() override {}
};

bool Eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class WatchPauseTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetScale(0.01); }
    void TearDown() override { Clock::SetScale(1.0); }
    bool Paused() { return runner.Watch()->Paused(); }

    NoCardHost host;
    DeviceWatchShared shared;
    LineContext ctx;
    LineRunner runner{0, ctx, host, shared};
};

}  // namespace

// The job's pause and an interface-thread pause overlap: the watch stays paused until
// the last of them ends, whichever ends first.
TEST_F(WatchPauseTest, PausesCountAndTheLastOneResumes) {
    runner.StartWatch();
    runner.BeginJob();
    runner.WaitWatchPaused();
    ASSERT_TRUE(Paused());
    {
        LineRunner::WatchPause pause(runner, &SleepingUiWait);
        EXPECT_TRUE(Paused());
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Paused()) << "an interface pause ended the job's";

    {
        LineRunner::WatchPause pause(runner, &SleepingUiWait);
        runner.ClearBusy();  // the job ends first
        std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(Paused()) << "the job's release ended an interface pause";
    }
    EXPECT_TRUE(Eventually([&] { return !Paused(); }));
    EXPECT_FALSE(ctx.busy.load());
}

// A pause never waits for a watch that cannot pause any more, or for none at all.
TEST_F(WatchPauseTest, PauseOfAnEndedOrMissingWatchReturns) {
    {
        LineRunner::WatchPause none(runner, &SleepingUiWait);
        EXPECT_TRUE(runner.WatchPausedOrGone());
    }
    runner.StartWatch();
    runner.Watch()->Stop();
    LineRunner::WatchPause ended(runner, &SleepingUiWait);
    EXPECT_TRUE(runner.WatchPausedOrGone());
}

// A watch started while a pause is held starts paused.
TEST_F(WatchPauseTest, WatchStartedDuringAPauseStaysPaused) {
    runner.StartWatch();
    LineRunner::WatchPause pause(runner, &SleepingUiWait);
    runner.StartWatch();
    EXPECT_TRUE(Eventually([&] { return Paused(); }));
}
