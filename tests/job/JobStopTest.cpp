// STOP in the middle of each long wait of the download job: the job ends through its end
// step with the failure text of the phase it was in, long before the wait would have
// ended, and nothing further is done to the card.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "DownloadJobFixture.h"
#include "commands/DiagPackets.h"
#include "job/DownloadJobTexts.h"
#include "link/LinkTexts.h"
#include "sim/CardOutput.h"

namespace {

constexpr uint8_t kModemStatus[3] = {0x4B, 0x04, 0x0E};

bool IsModemStatus(const std::vector<uint8_t>& p) {
    return p.size() >= 3 && p[0] == kModemStatus[0] && p[1] == kModemStatus[1] && p[2] == kModemStatus[2];
}

}  // namespace

class JobStopTest : public DownloadJobFixture {
protected:
    // Runs the job on its own thread; once `midWait` holds (polled from the test thread)
    // the line's stop is raised. Gives the clock ms from the stop to the job's end, or
    // fails when the job ended before the wait was reached.
    uint32_t RunAndStop(const std::function<bool()>& midWait, int line = 0) {
        std::atomic<bool> ended{false};
        std::atomic<uint32_t> endedAt{0};
        std::thread job([&] {
            RunJob(line);
            endedAt = Clock::NowMs();
            ended = true;
        });
        while (!ended.load() && !midWait()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const bool reached = !ended.load();
        const uint32_t stoppedAt = Clock::NowMs();
        host_->Line(line).stopRequested = true;
        job.join();
        EXPECT_TRUE(reached) << "the job ended before the wait: " << LastMessage(line);
        EXPECT_FALSE(host_->Line(line).busy.load());
        EXPECT_TRUE(host_->HasEvent(line, "status Stopped"));
        return endedAt.load() - stoppedAt;
    }
    uint32_t DiagRequests(SimCard& card) { return card.Card().diagFaults.requestsSeen.load(); }
    // Counts the card's modem-status queries; `silent` leaves them unanswered.
    void CountModemStatus(SimCard& card, bool silent) {
        WithCard(card, [&](VirtualCard& c) {
            c.intercept = [this, silent](const std::vector<uint8_t>& p, CardOutput&) {
                if (!IsModemStatus(p)) return false;
                ++modemStatusQueries_;
                return silent;
            };
        });
    }
    bool SwitchedToDownloader(SimCard& card) {
        return WithCard(card, [](VirtualCard& c) { return c.personality != VirtualCard::Personality::Normal; });
    }

    std::atomic<int> modemStatusQueries_{0};
};

// Each wait kind, at a scaled clock. The bound is in clock ms: at the fixture's scale
// (0.02) 100 s of clock is 2 s of real time, plenty for a loaded machine, and far below
// what each wait lasts on its own.
TEST_F(JobStopTest, StopEndsEachLongWaitWithThePhasesText) {
    constexpr uint32_t kBoundMs = 100000;
    struct Case {
        const char* name;
        // Longest the wait lasts without a stop (clock ms).
        uint32_t waitMs;
        const char* text;
        std::function<std::function<bool()>(SimCard&, int line)> arrange;
    };
    const Case cases[] = {
        // 50 cycles of three 5 s reads and their pauses.
        {"IMEI gate, silent card", 50 * 16000, kNoImei.english,
         [this](SimCard& card, int) {
             card.Card().diagFaults.silent = true;
             return [this, &card] { return DiagRequests(card) >= 2; };
         }},
        // 100 unanswered 5 s queries with 500 ms pauses, three times over.
        {"modem status loops of the mode switch", 3 * 100 * 5500, kSwitchToDownloadModeFail.english,
         [this](SimCard& card, int) {
             CountModemStatus(card, true);
             return [this] { return modemStatusQueries_.load() >= 3; };
         }},
        // After the card's reset: 60 reconnect rounds, each with an unanswered probe.
        {"reconnect rounds after the reset", 60 * 16000, kDownloadFail.english,
         [this](SimCard& card, int line) {
             auto silencedAt = std::make_shared<uint32_t>(0);
             return [this, &card, line, silencedAt] {
                 if (*silencedAt == 0) {
                     if (!host_->HasEvent(line, std::string("message ") + kSearchingPort.english)) return false;
                     card.Card().diagFaults.silent = true;
                     *silencedAt = DiagRequests(card) + 1;
                     return false;
                 }
                 return DiagRequests(card) > *silencedAt;
             };
         }},
    };
    host_->options.nvHandling = NvHandling::None;
    int line = 0;  // each case on a line and card of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_LT(kBoundMs * 3, c.waitMs);
        UseRelease(line);
        SimCard& card = PlugCard(line);
        ReadyLine(line);
        modemStatusQueries_ = 0;
        const uint32_t took = RunAndStop(c.arrange(card, line), line);
        EXPECT_LT(took, kBoundMs);
        EXPECT_EQ(LastMessage(line), c.text);
        EXPECT_FALSE(SwitchedToDownloader(card));
        ++line;
    }
    EXPECT_TRUE(host_->front.MessageTexts().empty()) << "the operator who stopped is not asked to close a box";
}

// The mode-switch lock held by another line without end: the stop ends the wait for it,
// and the card is never sent into the downloader.
TEST_F(JobStopTest, StopEndsTheWaitForTheModeSwitchLock) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = PlugCard(0);
    ReadyLine(0);
    CountModemStatus(card, false);
    std::unique_lock<std::mutex> otherLine(host_->modeSwitchLock);
    std::chrono::steady_clock::time_point seen{};
    const uint32_t took = RunAndStop([&] {
        // The job takes the lock 50 clock ms after the card went idle; 100 real ms is
        // well into the wait at any load.
        if (modemStatusQueries_.load() == 0) return false;
        if (seen == std::chrono::steady_clock::time_point{}) seen = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - seen > std::chrono::milliseconds(100);
    });
    otherLine.unlock();
    EXPECT_LT(took, 100000u);
    EXPECT_EQ(LastMessage(0), kSwitchToDownloadModeFail.english);
    EXPECT_FALSE(SwitchedToDownloader(card));
}

// A fixed pause (the 10 s after the card's reset) at a slower clock, so that the bound
// is below the pause with room for a loaded machine: 6 s of clock is 3 s of real time.
TEST_F(JobStopTest, StopEndsAFixedPause) {
    Clock::SetScale(0.5);
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    PlugCard(0);
    ReadyLine(0);
    const uint32_t took = RunAndStop([&] { return host_->HasEvent(0, "progress 3"); });
    EXPECT_LT(took, 6000u);
    EXPECT_EQ(LastMessage(0), kDownloadFail.english);
    EXPECT_FALSE(host_->HasEvent(0, "progress 4"));
}

// STOP part-way through the NV backup before a download: the backup fails, the line's
// previous backup stays, and the job never goes on to the downloader or the flash.
TEST_F(JobStopTest, StoppedBackupNeverLetsTheDownloadGoOn) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::RfAndImei;
    SimCard& card = PlugCard(0);
    ReadyLine(0);
    const std::string backup = host_->Line(0).settings.nvBackupPath;
    {
        std::ofstream previous(backup, std::ios::binary);
        previous << "previous backup";
    }
    RunAndStop([&] { return host_->HasEvent(0, "progress 13"); });
    const std::string last = LastMessage(0);
    // Said as the operator's stop, not as a card that stopped answering.
    EXPECT_EQ(last.rfind("save NV data to Fail(stopped by the operator at NV item ", 0), 0u) << last;
    EXPECT_EQ(last, host_->Line(0).link.GetErrorText()) << "the backup phase ends with the link's error text";
    auto kept = ReadBytes(backup);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "previous backup");
    EXPECT_FALSE(SwitchedToDownloader(card));
    EXPECT_TRUE(WithCard(card, [](VirtualCard& c) { return c.flash.images.empty(); }));
    for (const auto& text : Messages(0))
        EXPECT_EQ(text.find(kSwitchToDownloadMode.english), std::string::npos) << "went on after the backup";
}

// STOP part-way through the NV restore after the flash: the job ends with the restore's
// failure text and is recorded and counted as a failed upgrade, never as a success.
TEST_F(JobStopTest, StoppedRestoreNeverReadsAsSuccess) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::RfAndImei;
    PlugCard(0);
    ReadyLine(0);
    RunAndStop([&] { return host_->HasEvent(0, "progress 85"); });
    EXPECT_EQ(LastMessage(0), kRestoreNvFailDownload.english);
    for (const auto& text : Messages(0)) EXPECT_NE(text, kWriteRecordSuccess.english);
    std::string now, all;
    host_->Counters().FormatCounts(now, all);
    EXPECT_EQ(all, "0/1");
    EXPECT_FALSE(host_->Line(0).jobFinished);
}
