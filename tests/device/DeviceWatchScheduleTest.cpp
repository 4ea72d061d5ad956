// The escalation schedule of the device watch with a host that never finds a card,
// and the cooperative pause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "device/DeviceWatch.h"
#include "device/DeviceWatchHost.h"
#include "platform/Clock.h"

namespace {

// A host without a card: every search fails. It notes at which failed search each
// escalation step ran.
class NoCardHost : public DeviceWatchHost {
public:
    bool FindLinePorts(int) override {
        std::lock_guard<std::mutex> lock(mutex);
        ++failedSearches;
        inPortCall = true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inPortCall = false;
        return portsAfter > 0 && failedSearches >= portsAfter;
    }
    bool OpenDiagPort(int) override { return Note("open diag"), true; }
    bool OpenDataPort(int) override { return true; }
    void IdentifyCardMode(int) override { Note("identify"); }
    bool CheckImei(int) override { return true; }
    bool ProbeCard(int) override { return cardAnswers; }
    bool SetDownloadSwitchOff(int) override { return Note("download switch off"), true; }
    bool SetAutorunOn(int) override { return Note("autorun on"), true; }
    void MarkNoCard(int) override { Note("no card"); }
    void ShowSearching(int) override { Note("searching"); }
    void ShowReady(int) override { Note("ready"); }
    void EnableLineStart(int, bool enabled) override { Note(enabled ? "start on" : "start off"); }
    void SetLineMessageBox(int, const std::string&) override {}
    void ShowLineMessage(int, const std::string&, bool) override {}
    void ShowLinePhone(int) override {}
    void ShowLinePort(int) override {}
    void SetCloseBoxEnabled(bool enabled) override { Note(enabled ? "close box on" : "close box off"); }
    bool QueryWebMode(int, int entry) override {
        Note("web " + std::to_string(entry));
        return false;
    }
    bool WebModeIsWork(int) override { return webWork; }
    void SwitchWebModeToFactory(int) override { Note("factory switch"); }
    void StartCdromTool(int) override { Note("cdrom tool"); }
    void StartDriverInstaller(int) override { Note("installer"); }
    void ReenumerateDevices() override { Note("reenumerate"); }

    void Note(const std::string& what) {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(what + " @" + std::to_string(failedSearches));
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }
    int Failed() {
        std::lock_guard<std::mutex> lock(mutex);
        return failedSearches;
    }
    std::vector<std::string> Only(const std::string& prefix) {
        std::vector<std::string> out;
        for (const auto& e : Events())
            if (e.rfind(prefix, 0) == 0) out.push_back(e);
        return out;
    }

    std::mutex mutex;
    std::vector<std::string> events;
    int failedSearches = 0;
    int portsAfter = 0;
    bool cardAnswers = false;
    bool webWork = false;
    std::atomic<bool> inPortCall{false};
};

class DeviceWatchScheduleTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetScale(0.002); }
    void TearDown() override { Clock::SetScale(1.0); }

    bool WaitFor(const std::function<bool()>& pred, int seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (pred()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return pred();
    }

    NoCardHost host;
    DeviceWatchShared shared;
};

}  // namespace

// Searching after the 3rd failed search, the installer once after the 8th, the web
// queries and the CD-ROM tool after the 12th; the count starts again after the 30th,
// so Searching and the tools repeat after the 33rd and the 42nd, the installer never.
TEST_F(DeviceWatchScheduleTest, NoCardEscalatesOn3_8_12AndRepeatsAfter30) {
    DeviceWatch watch(host, shared);
    watch.Start(0);
    ASSERT_TRUE(WaitFor([&] { return host.Failed() >= 75; }));
    watch.Stop();

    auto searching = host.Only("searching");
    auto installer = host.Only("installer");
    auto cdrom = host.Only("cdrom tool");
    ASSERT_GE(searching.size(), 3u);
    ASSERT_EQ(installer.size(), 1u);
    ASSERT_GE(cdrom.size(), 2u);
    EXPECT_TRUE(shared.driverInstallerStarted.load());
    EXPECT_TRUE(shared.cdromToolStarted.load());
    EXPECT_EQ(host.Only("web 0").size(), cdrom.size());
    EXPECT_EQ(host.Only("web 3").size(), cdrom.size());
    EXPECT_TRUE(host.Only("factory switch").empty());
}

TEST_F(DeviceWatchScheduleTest, TriesCountedPerWaitLoop) {
    // Count only the wait loop's searches: the web step's four searches run inside the
    // step at try 12, so the schedule in the wait loop's own count is 3, 8, 12, 33, 42.
    DeviceWatch watch(host, shared);
    watch.Start(0);
    ASSERT_TRUE(WaitFor([&] { return host.Only("cdrom tool").size() >= 2; }));
    watch.Stop();
    // Each escalation marker carries the total failed searches at that moment; the web
    // loop adds 4 searches per web step before the CD-ROM tool.
    auto at = [](const std::string& event) { return std::stoi(event.substr(event.find('@') + 1)); };
    auto searching = host.Only("searching");
    auto cdrom = host.Only("cdrom tool");
    ASSERT_GE(searching.size(), 2u);
    EXPECT_EQ(at(searching[0]), 3);
    EXPECT_EQ(at(host.Only("installer")[0]), 8);
    EXPECT_EQ(at(host.Only("web 0")[0]), 12);
    EXPECT_EQ(at(cdrom[0]), 12 + 4);      // after the web loop's four searches
    EXPECT_EQ(at(searching[1]), 33 + 4);  // 30 + 3 in the wait loop's count
    EXPECT_EQ(at(cdrom[1]), 42 + 4 + 4);
}

TEST_F(DeviceWatchScheduleTest, WebCardInWorkingModeGoesOnToTheCardWithoutASearch) {
    host.webWork = true;
    DeviceWatch watch(host, shared);
    watch.Start(0);
    ASSERT_TRUE(WaitFor([&] { return !host.Only("identify").empty(); }));
    watch.Stop();
    auto events = host.Events();
    auto index = [&](const std::string& prefix, int from = 0) {
        for (size_t i = static_cast<size_t>(from); i < events.size(); ++i)
            if (events[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
        return -1;
    };
    const int factory = index("factory switch");
    ASSERT_GE(factory, 0);
    const int reenumerate = index("reenumerate", factory);
    EXPECT_GT(reenumerate, factory);
    EXPECT_LT(reenumerate, index("identify"));
    // No search between the switch and the card: the failed count stays at the web step's.
    EXPECT_EQ(
        events[static_cast<size_t>(index("identify"))].substr(events[static_cast<size_t>(index("identify"))].find('@')),
        events[static_cast<size_t>(factory)].substr(events[static_cast<size_t>(factory)].find('@')));
    EXPECT_TRUE(host.Only("cdrom tool").empty());
}

TEST_F(DeviceWatchScheduleTest, PausesOnlyBetweenPortCallsAndGoesOnAfterResume) {
    DeviceWatch watch(host, shared);
    watch.Start(0);
    ASSERT_TRUE(WaitFor([&] { return host.Failed() >= 2; }));
    watch.RequestPause();
    watch.WaitPaused();
    EXPECT_TRUE(watch.Paused());
    EXPECT_FALSE(host.inPortCall.load());
    int frozen = host.Failed();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // many watch cycles' worth
    EXPECT_EQ(host.Failed(), frozen);
    watch.Resume();
    EXPECT_TRUE(WaitFor([&] { return host.Failed() > frozen + 2; }));
    watch.Stop();
}

TEST_F(DeviceWatchScheduleTest, ACardThatArrivesIsGivenItsNormalStartUp) {
    host.portsAfter = 1;
    host.cardAnswers = true;
    DeviceWatch watch(host, shared);
    watch.Start(0);
    ASSERT_TRUE(WaitFor([&] { return watch.CardWasPresent(); }));
    watch.Stop();
    EXPECT_TRUE(host.Only("searching").empty());
    EXPECT_EQ(host.Only("download switch off").size(), 1u);
    EXPECT_EQ(host.Only("autorun on").size(), 1u);
    EXPECT_EQ(host.Only("ready").size(), 1u);
    EXPECT_TRUE(watch.CardWasPresent());
}

namespace {

// A card that is there or not, as the test says; `reached` is told where the watch is.
class PluggedCardHost : public NoCardHost {
public:
    bool FindLinePorts(int line) override {
        NoCardHost::FindLinePorts(line);
        const bool found = present.load();
        if (found) Reached("ports found");
        return found;
    }
    bool ProbeCard(int) override { return present.load(); }
    void ShowLinePort(int) override { Reached("cycle end"); }

    void Reached(const std::string& where) {
        std::function<void(const std::string&)> hook;
        {
            std::lock_guard<std::mutex> lock(mutex);
            hook = reached;
        }
        if (hook) hook(where);
    }

    std::atomic<bool> present{true};
    std::function<void(const std::string&)> reached;
};

}  // namespace

// A job pauses the watch of a Ready card; the card is pulled while the job runs and,
// after the line has shown Searching, a new card is plugged in: it is given its normal
// start-up, Ready and START, wherever the watch was when it paused (waiting for the
// ports, or with them found).
TEST_F(DeviceWatchScheduleTest, CardPulledDuringAPauseAndANewOneGetsTheArrivalSteps) {
    for (const char* pausedAfter : {"cycle end", "ports found"}) {
        SCOPED_TRACE(pausedAfter);
        PluggedCardHost card;
        DeviceWatch watch(card, shared);
        std::atomic<bool> pauseNext{false};
        card.reached = [&](const std::string& where) {
            if (where == pausedAfter && pauseNext.exchange(false)) watch.RequestPause();
        };
        watch.Start(0);
        ASSERT_TRUE(WaitFor([&] { return card.Only("ready").size() == 1 && watch.Cycles() >= 2; }));
        pauseNext = true;
        ASSERT_TRUE(WaitFor([&] { return watch.Paused(); }));
        card.present = false;
        watch.Resume();
        ASSERT_TRUE(WaitFor([&] { return !card.Only("searching").empty(); }));
        EXPECT_FALSE(card.Only("no card").empty()) << "the line no longer shows the pulled card";

        card.present = true;
        EXPECT_TRUE(WaitFor([&] { return card.Only("start on").size() == 2; }));
        watch.Stop();
        EXPECT_EQ(card.Only("download switch off").size(), 2u);
        EXPECT_EQ(card.Only("autorun on").size(), 2u);
        EXPECT_EQ(card.Only("ready").size(), 2u);
    }
}
