#pragma once
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "job/JobHost.h"
#include "platform/Clock.h"
#include "records/ActionLog.h"
#include "records/RecordLock.h"
#include "records/UpgradeCounters.h"
#include "sim/SimCard.h"

// Message boxes answered with their default button; the boxes are kept.
class TestPrompt : public UserPrompt {
public:
    // Jobs may call this from their own threads, so one lock guards both vectors and keeps them in
    // the same order. Returning the default answer means no job waits for an operator.
    MessageAnswer ShowMessageBox(const MessageRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back(request.text);
        requests_.push_back(request);
        return request.defaultAnswer;
    }
    // File and folder dialogs always come back cancelled.
    std::optional<std::string> ShowFileDialog(const FileDialogRequest&) override { return std::nullopt; }
    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest&) override { return std::nullopt; }
    // Returns a copy taken under the lock, so a test can read while a job keeps adding boxes.
    std::vector<std::string> MessageTexts() {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }
    std::vector<MessageRequest> Messages() {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<MessageRequest> requests_;
};

// A job host without the view: eight line records, a panel that records what it was
// told, a prompt that keeps the message boxes, the action log book in a scratch working
// directory, in-process record lock and counters. The port lookup is a test hook
// (by default: found while the card's ports are attached).
class JobTestHost : public JobHost {
public:
    // The counters write counts.ini in the working directory and share recordLock_. recordLock_
    // must stay declared before counters_ so it is built first.
    explicit JobTestHost(const std::string& workingDir)
        : workingDir_(workingDir), counters_(workingDir + "/counts.ini", &recordLock_) {}

    LineContext& Line(int line) override { return lines_.at(static_cast<size_t>(line)); }
    // Every search is counted, hook or not. With no hook set, a search succeeds at once.
    bool FindLinePorts(int line) override {
        ++portSearches;
        return findPorts ? findPorts(line) : true;
    }
    std::mutex& ModeSwitchLock() override { return modeSwitchLock; }
    Language TextLanguage() const override { return language; }
    bool ActionLogOn() const override { return actionLog; }
    bool UseReleaseLoader() const override { return useReleaseLoader; }
    RunTimeOptions Options() const override { return options; }
    RecordLock& RecordLockRef() override { return recordLock_; }
    UpgradeCounters& Counters() override { return counters_; }
    UpgradeRecordStore* RecordStore() override { return nullptr; }
    // Pausing the watch returns at once; resuming is only counted, in watchResumes.
    void WaitWatchPaused(int) override {}
    void ResumeWatch(int) override { ++watchResumes; }
    void ClearBusy(int line) override { Line(line).busy = false; }

    void SetLineProgress(int line, int percent) override { Record(line, "progress " + std::to_string(percent)); }
    void SetLineProgressBar(int line, int position) override { Record(line, "bar " + std::to_string(position)); }
    void SetLineStatus(int line, LineStatus status) override { Record(line, std::string("status ") + Name(status)); }
    void ShowLinePort(int line) override { Record(line, "port"); }
    void ShowLinePhone(int line) override { Record(line, "phone " + Line(line).phoneText); }
    // The text goes both to the action log book and to the event list, as "message " followed by
    // the text.
    void ShowLineMessage(int line, const std::string& text, bool stamped) override {
        logs.LogMessage(line, text, stamped, actionLog);
        Record(line, "message " + text);
    }
    void SetLineMessageBox(int line, const std::string& text) override { Record(line, "box " + text); }
    void BeginLineLog(int line, const std::string& a, const std::string& b, const std::string& c) override {
        logs.BeginLineLog(line, a, b, c, actionLog);
    }
    void AppendLineLog(int line, const std::string& text) override { logs.AppendLineLog(line, text, actionLog); }
    void SaveActionLog(int line) override { logs.SaveActionLog(line, workingDir_ + "/Logs"); }
    void EnableLineStart(int line, bool enabled) override { Record(line, enabled ? "start on" : "start off"); }
    void SetLineControls(int line, bool startEnabled) override {
        Record(line, startEnabled ? "controls on" : "controls off");
    }
    void SetCloseBoxEnabled(bool) override {}
    void ShowCounts() override { Record(0, "counts"); }
    UserPrompt& Prompt() override { return front; }

    std::vector<std::string> Events(int line) {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_[static_cast<size_t>(line)];
    }
    // Events must match in full; a prefix such as "progress 8" does not match "progress 85".
    bool HasEvent(int line, const std::string& event) {
        for (const auto& e : Events(line))
            if (e == event) return true;
        return false;
    }

    TestPrompt front;
    ActionLogBook logs;
    std::mutex modeSwitchLock;
    std::function<bool(int)> findPorts;
    std::atomic<int> portSearches{0};
    std::atomic<int> watchResumes{0};
    Language language = Language::English;
    bool actionLog = true;
    bool useReleaseLoader = true;
    RunTimeOptions options;

private:
    // A status with no name is recorded as "status unknown" rather than dereferencing null.
    static const char* Name(LineStatus status) {
        const char* name = LineStatusName(status);
        return name != nullptr ? name : "unknown";
    }
    // One mutex guards the event lists of all lines.
    void Record(int line, const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_[static_cast<size_t>(line)].push_back(event);
    }

    std::string workingDir_;
    std::array<LineContext, kLineCount> lines_;
    RecordLock recordLock_{""};
    UpgradeCounters counters_;
    std::mutex mutex_;
    std::array<std::vector<std::string>, kLineCount> events_;
};

// A scratch directory, a virtual card on line 1's ports (COM51 DIAG, COM52 DATA) and
// the clock sped up.
class LineStepsFixture : public ::testing::Test {
protected:
    static constexpr int kDiagPort = 51;
    static constexpr int kDataPort = 52;

    void SetUp() override {
        // At 0.03, a 10 s wait on the clock takes about 0.3 s of real time.
        Clock::SetScale(0.03);
        // The process id and test name keep concurrent runs apart. remove_all clears what an
        // earlier crashed run left behind.
        dir_ =
            std::filesystem::temp_directory_path() / ("mcdl-job-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "Logs");
        host_ = std::make_unique<JobTestHost>(dir_.string());
        sim_.AttachInProcess(kDiagPort, kDataPort);
        Ctx().settings.diagPort = kDiagPort;
        Ctx().settings.dataPort = kDataPort;
    }
    void TearDown() override {
        // Both ports are closed before the card is detached, and the host is reset only after
        // that.
        Ctx().link.Port().Close();
        Ctx().at.Port().Close();
        sim_.Detach();
        host_.reset();
        // The clock scale is global, so it is put back for the tests that follow.
        Clock::SetScale(1.0);
        std::filesystem::remove_all(dir_);
    }

    LineContext& Ctx() { return host_->Line(0); }
    VirtualCard& Card() { return sim_.Card(); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    // Reads card state under the card's lock.
    template <typename F>
    auto WithCard(F f) {
        // The lock is recursive, so f may call card code that takes it again.
        std::lock_guard<std::recursive_mutex> lock(sim_.Card().mutex);
        return f(sim_.Card());
    }

    std::filesystem::path dir_;
    std::unique_ptr<JobTestHost> host_;
    SimCard sim_;
};
