/*
 * Tests the action log. LogStamp and LogFileStamp render a LocalTime, and ActionLogPath builds a
 * file name from a line index. ActionLogBook keeps one text buffer per line index 0 to 7, which
 * LogMessage, BeginLineLog and AppendLineLog fill and SaveActionLog writes out with CR LF line
 * ends. The fixture replaces the book's clock with one fixed instant, so saved names are
 * predictable, and gives each test its own TempDir.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "records/ActionLog.h"
#include "tests/records/TestFiles.h"

namespace {

const LocalTime kJune5 = {2012, 6, 5, 9, 3, 7};

TEST(ActionLog, StampsAndFileNames) {
    // The display stamp has no zero padding and ends in two em dashes, given here as UTF-8 bytes;
    // the last check below writes them literally.
    EXPECT_EQ(LogStamp(kJune5), "2012.6.5 9:3:7\xE2\x80\x94\xE2\x80\x94");
    EXPECT_EQ(LogFileStamp(kJune5), "20120605090307");
    // Line index 3 becomes ActionLog4, the index plus one, followed by the padded file stamp.
    EXPECT_EQ(ActionLogPath("/state/Logs", 3, kJune5), "/state/Logs/ActionLog4_20120605090307.txt");
    EXPECT_EQ(LogStamp({2024, 12, 31, 23, 59, 58}), "2024.12.31 23:59:58——");
}

class ActionLogBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        book.SetTimeSource([] { return kJune5; });
    }
    ActionLogBook book;
    TempDir dir;
};

TEST_F(ActionLogBookTest, HeaderMessagesAndRawLines) {
    // "old job" is missing from the buffer expected below, so BeginLineLog starts the buffer
    // afresh with its header.
    book.LogMessage(0, "old job", true, true);
    book.BeginLineLog(0, "BD_INNER_1", "/fw/release", "/fw/release/armprg.bin", true);
    book.LogMessage(0, "Reading IMEI", true, true);
    // The third argument false leaves out the stamp; AppendLineLog adds the text as it is.
    book.LogMessage(0, "item 550", false, true);
    book.AppendLineLog(0, "00000550", true);
    EXPECT_EQ(book.Buffer(0),
              "Current Version(bd_sw_inner_ver_str) : BD_INNER_1\n"
              "Download Version : /fw/release\n"
              "Armprg path : /fw/release/armprg.bin\n"
              "\n"
              "2012.6.5 9:3:7——Reading IMEI\n"
              "item 550\n"
              "00000550\n");
    EXPECT_EQ(book.Buffer(1), "");
}

TEST_F(ActionLogBookTest, SwitchOffLeavesTheBufferAlone) {
    book.LogMessage(2, "kept", true, true);
    const std::string before = book.Buffer(2);
    // The last argument is the switch: with false, none of the three calls adds anything.
    book.LogMessage(2, "not logged", true, false);
    book.BeginLineLog(2, "a", "b", "c", false);
    book.AppendLineLog(2, "raw", false);
    EXPECT_EQ(book.Buffer(2), before);
    // Indexes outside 0 to 7 are ignored.
    book.LogMessage(8, "x", true, true);
    book.LogMessage(-1, "x", true, true);
    // An ignored index also reads back as an empty buffer.
    EXPECT_EQ(book.Buffer(8), "");
}

TEST_F(ActionLogBookTest, SaveWritesTheBufferWithCrLf) {
    std::filesystem::create_directory(dir / "Logs");
    book.LogMessage(3, "Restore NV success", true, true);
    EXPECT_TRUE(book.SaveActionLog(3, dir / "Logs"));
    EXPECT_EQ(ReadFile(dir / "Logs/ActionLog4_20120605090307.txt"), "2012.6.5 9:3:7——Restore NV success\r\n");
    // The buffer itself is unchanged by the save.
    EXPECT_EQ(book.Buffer(3), "2012.6.5 9:3:7——Restore NV success\n");
}

// Every field is padded, so that no two instants share a name and names sort by time.
TEST(ActionLog, FileStampsAreUniqueAndSortByTime) {
    // Each neighbour would clash unpadded: 2026,1,11,1,11,1 and 2026,1,11,11,1,1 both give
    // "20261111111", padded they give "20260111011101" and "20260111110101".
    const LocalTime instants[] = {
        {2026, 1, 11, 1, 11, 1}, {2026, 1, 11, 11, 1, 1}, {2026, 1, 11, 11, 1, 10}, {2026, 1, 11, 11, 10, 1},
        {2026, 1, 12, 0, 0, 0},  {2026, 11, 1, 0, 0, 0},  {2026, 12, 1, 0, 0, 0},   {2027, 1, 1, 0, 0, 0},
    };
    // The stamps are compared as strings, so the order checked is text order.
    for (size_t i = 1; i < std::size(instants); ++i)
        EXPECT_LT(LogFileStamp(instants[i - 1]), LogFileStamp(instants[i])) << i;
}

// Two jobs of one line whose stamps meet (the same second) each keep their own log; an
// existing log is never truncated.
TEST_F(ActionLogBookTest, CollidingStampsKeepEveryLog) {
    std::filesystem::create_directory(dir / "Logs");
    // A file already sits under a suffixed name for this stamp; the check below expects it to keep
    // its content.
    WriteFile(dir / "Logs/ActionLog1_20120605090307_2.txt", "an older log\r\n");
    for (const char* job : {"first job", "second job", "third job"}) {
        // Each job starts the line log afresh, so each file holds only its own job under the
        // header with empty fields.
        book.BeginLineLog(0, "", "", "", true);
        book.LogMessage(0, job, false, true);
        EXPECT_TRUE(book.SaveActionLog(0, dir / "Logs"));
    }
    // The header as saved: every newline of the buffer has become CR LF.
    const std::string header =
        "Current Version(bd_sw_inner_ver_str) : \r\nDownload Version : \r\nArmprg path : \r\n\r\n";
    std::vector<std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(dir / "Logs"))
        contents.push_back(ReadFile(entry.path().string()));
    // Both sides are sorted, so the check ignores directory order and which name each later job
    // received.
    std::sort(contents.begin(), contents.end());
    std::vector<std::string> expected = {"an older log\r\n", header + "first job\r\n", header + "second job\r\n",
                                         header + "third job\r\n"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(contents, expected);
    // The first job keeps the plain name.
    EXPECT_EQ(ReadFile(dir / "Logs/ActionLog1_20120605090307.txt"), header + "first job\r\n");
}

// A line's job and the interface thread (a port toggle) log to one buffer at once;
// a save meanwhile copies a whole buffer. Every line arrives whole.
TEST_F(ActionLogBookTest, ConcurrentWritersKeepEveryLine) {
    std::filesystem::create_directory(dir / "Logs");
    constexpr int kEach = 2000;
    // Even iterations use LogMessage, stamped when i is a multiple of 4, and odd ones use
    // AppendLineLog; every call adds exactly one newline-ended line.
    auto writer = [this](const std::string& who) {
        for (int i = 0; i < kEach; ++i) {
            if (i % 2 == 0)
                book.LogMessage(5, who + std::to_string(i), i % 4 == 0, true);
            else
                book.AppendLineLog(5, who + std::to_string(i), true);
        }
    };
    std::thread job(writer, "job ");
    std::thread ui(writer, "ui ");
    // All twenty saves must succeed while both writers are appending.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(book.SaveActionLog(5, dir / "Logs"));
    job.join();
    ui.join();
    const std::string buffer = book.Buffer(5);
    // 2 × kEach gives 4000 newlines; with the lookups of each writer's first and last items below,
    // this shows no line was dropped or merged.
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), '\n'), 2 * kEach);
    for (const char* who : {"job ", "ui "})
        for (int i : {0, 1, kEach - 2, kEach - 1})
            EXPECT_NE(buffer.find(who + std::to_string(i) + "\n"), std::string::npos) << who << i;
}

TEST_F(ActionLogBookTest, MissingLogsDirectoryWritesNothing) {
    book.LogMessage(0, "text", true, true);
    // Without the Logs directory the save fails and creates nothing, neither the directory nor a
    // file.
    EXPECT_FALSE(book.SaveActionLog(0, dir / "Logs"));
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

}  // namespace
