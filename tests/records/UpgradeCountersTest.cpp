/*
 * Tests UpgradeCounters, which keeps all-time and since-clear success and total counts plus a
 * clear time in the CountsInfo section of an INI file. Boxes gathers the three strings a display
 * would show. InFile reads one key back from disk. The tests cover a first start, counting and
 * clearing, reading existing or malformed files, wraparound, an unwritable path, two instances
 * sharing one file, and a clear that waits on a RecordLock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>

#include "platform/IniFile.h"
#include "records/LocalTime.h"
#include "records/RecordLock.h"
#include "records/UpgradeCounters.h"
#include "tests/records/TestFiles.h"

namespace {

struct Shown {
    std::string now;
    std::string all;
    std::string clear;
};

// FormatCounts fills both strings as success/total, for example "1/2" after one success and one
// failure.
Shown Boxes(const UpgradeCounters& counters) {
    Shown shown;
    counters.FormatCounts(shown.now, shown.all);
    shown.clear = counters.ClearTimeText();
    return shown;
}

uint32_t InFile(const std::string& path, const char* key) {
    IniFile file;
    EXPECT_TRUE(file.Load(path));
    // The default of 12345 makes an absent key fail the comparisons instead of reading as 0.
    return file.GetUInt("CountsInfo", key, 12345);
}

TEST(UpgradeCounters, FirstStartShowsZerosAndWritesNothing) {
    TempDir dir;
    UpgradeCounters counters(UpgradeCounters::IniPathFor(dir.Path()));
    Shown shown = Boxes(counters);
    EXPECT_EQ(shown.now, "0/0");
    EXPECT_EQ(shown.all, "0/0");
    EXPECT_EQ(shown.clear, "0/0/0 00:00");
    EXPECT_EQ(counters.IniPath(), dir / "Kestrel_DC_4417_4417AV1.00.00.ini");
    // Zeros are shown from a file that does not exist, and showing them does not create it.
    EXPECT_FALSE(Exists(counters.IniPath()));
}

TEST(UpgradeCounters, SuccessFailureThenClear) {
    TempDir dir;
    UpgradeCounters counters(UpgradeCounters::IniPathFor(dir.Path()));
    counters.CountAttempt(true);
    counters.CountAttempt(false);
    EXPECT_EQ(Boxes(counters).all, "1/2");
    EXPECT_EQ(Boxes(counters).now, "1/2");
    EXPECT_EQ(InFile(counters.IniPath(), "SuccessCounts"), 1u);
    EXPECT_EQ(InFile(counters.IniPath(), "TotalCounts"), 2u);
    // The whole text is pinned: section name, key order, and ClearTime=0 before any clear.
    EXPECT_EQ(ReadFile(counters.IniPath()),
              "[CountsInfo]\nSuccessCounts=1\nTotalCounts=2\nNowSuccessCounts=1\nNowTotalCounts=2\nClearTime=0\n");

    // The two time readings bracket the clear, so the stored ClearTime must fall between them.
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    counters.ClearNowCounts();
    const auto after = static_cast<uint32_t>(std::time(nullptr));
    Shown shown = Boxes(counters);
    EXPECT_EQ(shown.now, "0/0");
    EXPECT_EQ(shown.all, "1/2");
    const uint32_t cleared = InFile(counters.IniPath(), "ClearTime");
    EXPECT_GE(cleared, before);
    EXPECT_LE(cleared, after);
    // The clear time is shown in local time with this format, while 0 shows as "0/0/0 00:00"
    // rather than as the epoch.
    EXPECT_EQ(shown.clear, FormatLocalTime("%m/%d/%Y %H:%M", static_cast<std::time_t>(cleared)));
    // No temporary file is left beside the INI file after the saves.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), std::filesystem::directory_iterator()), 1);

    // A new station reads the same state back.
    UpgradeCounters again(counters.IniPath());
    // A new instance on the same path loads the totals and the clear time from the file.
    EXPECT_EQ(Boxes(again).all, "1/2");
    EXPECT_EQ(Boxes(again).clear, shown.clear);
}

TEST(UpgradeCounters, ExistingCountersWithoutClearTime) {
    TempDir dir;
    const std::string path = UpgradeCounters::IniPathFor(dir.Path());
    WriteFile(path,
              "[CountsInfo]\nSuccessCounts=7\nTotalCounts=9\nNowSuccessCounts=2\nNowTotalCounts=3\nClearTime=0\n");
    UpgradeCounters counters(path);
    Shown shown = Boxes(counters);
    EXPECT_EQ(shown.all, "7/9");
    EXPECT_EQ(shown.now, "2/3");
    // ClearTime=0 is read as never cleared, even though counts exist.
    EXPECT_EQ(shown.clear, "0/0/0 00:00");
}

TEST(UpgradeCounters, CountsWrapAndGarbageReadsAsZero) {
    TempDir dir;
    const std::string path = UpgradeCounters::IniPathFor(dir.Path());
    // The section name is lowercase here yet still found: the total wraps below, which it could
    // not do if the key were ignored. "abc" is not a number and reads as 0.
    WriteFile(path, "[countsinfo]\nTotalCounts=4294967295\nSuccessCounts=abc\n");
    UpgradeCounters counters(path);
    counters.CountAttempt(false);
    // 4294967295 plus one wraps to 0 in 32 bits; had the section been missed the total would be 1.
    // NowTotal is absent from the file and starts at 0, so it becomes 1.
    EXPECT_EQ(counters.Total(), 0u);
    EXPECT_EQ(counters.Success(), 0u);
    EXPECT_EQ(counters.NowTotal(), 1u);
}

// The file is an ordinary INI file that any reader understands.
TEST(UpgradeCounters, FileReadsWithPythonConfigparser) {
    if (!CommandAvailable("python3")) GTEST_SKIP() << "python3 not installed";
    TempDir dir;
    UpgradeCounters counters(UpgradeCounters::IniPathFor(dir.Path()));
    counters.CountAttempt(true);
    counters.CountAttempt(false);
    const std::string command =
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1]); "
        "s=c['CountsInfo']; print(s['SuccessCounts'], s['TotalCounts'], s['NowSuccessCounts'], "
        "s['NowTotalCounts'], s['ClearTime'])\" '" +
        counters.IniPath() + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char buffer[256] = {};
    std::string output;
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
    // Printed in order: success, total, now success, now total, clear time, after one success and
    // one failure.
    EXPECT_EQ(output, "1 2 1 2 0\n");
}

TEST(UpgradeCounters, WriteFailureKeepsCountingInMemory) {
    TempDir dir;
    // The parent directory is missing, so every save fails, yet the counts keep growing in memory.
    UpgradeCounters counters(dir / "missing-dir/counts.ini");
    counters.CountAttempt(true);
    counters.CountAttempt(true);
    EXPECT_EQ(Boxes(counters).all, "2/2");
    // Saving makes no missing directory on its own.
    EXPECT_FALSE(Exists(dir / "missing-dir"));
}

// A desktop and a command-line station count into the same file.
TEST(UpgradeCounters, TwoStationsSharingTheFileLoseNoCount) {
    TempDir dir;
    const std::string path = UpgradeCounters::IniPathFor(dir.Path());
    UpgradeCounters desktop(path);
    UpgradeCounters console(path);
    desktop.CountAttempt(true);
    console.CountAttempt(false);
    desktop.CountAttempt(true);
    // Three attempts from two instances all reach the file, so each count is added to what the
    // file holds rather than overwriting it with one instance's own view.
    EXPECT_EQ(InFile(path, "TotalCounts"), 3u);
    EXPECT_EQ(InFile(path, "SuccessCounts"), 2u);
    // The desktop instance shows the console's failure too, so its figures come from the file.
    EXPECT_EQ(Boxes(desktop).all, "2/3");
    console.ClearNowCounts();
    desktop.CountAttempt(false);
    // The console's clear reached the desktop instance: its next failure makes now 0/1, while the
    // all-time counts go on to 2/4.
    EXPECT_EQ(Boxes(desktop).now, "0/1");
    EXPECT_EQ(Boxes(desktop).all, "2/4");
}

// Clear waits for the record lock, so it never interleaves with a counted attempt.
TEST(UpgradeCounters, ClearWaitsForTheRecordLock) {
    TempDir dir;
    RecordLock lock(dir / "records.lock");
    UpgradeCounters counters(UpgradeCounters::IniPathFor(dir.Path()), &lock);
    // This thread holds the lock, and the CountAttempt on the next line still returns, so counting
    // does not wait on the lock here.
    lock.Acquire();
    counters.CountAttempt(true);
    std::atomic<bool> cleared{false};
    std::thread clearer([&] {
        counters.ClearNowCounts();
        cleared = true;
    });
    // 100 ms gives the thread time to reach ClearNowCounts; finding it not yet cleared shows it is
    // waiting for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(cleared);
    EXPECT_EQ(Boxes(counters).now, "1/1");
    lock.Release();
    clearer.join();
    EXPECT_TRUE(cleared);
    EXPECT_EQ(Boxes(counters).now, "0/0");
}

}  // namespace
