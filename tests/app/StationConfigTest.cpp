/*
 * Tests StationConfig, the INI-style station config: its defaults when no file exists, and
 * case-insensitive sections and keys. Saving keeps the operator's comments, order and key spelling
 * but writes LF line endings and key=value without spaces. Typed getters fall back or clamp on bad
 * values, typed setters round-trip, and a file that does not parse is refused with a file:line
 * problem. Load returns false both for a missing file and for a broken one; Broken tells the two
 * apart.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/StationConfig.h"
#include "device/LineBinding.h"
#include "tests/records/TestFiles.h"

namespace {

TEST(StationConfig, DefaultsWithoutAFile) {
    TempDir dir;
    // PathIn puts MultiCDMADownLoad.ini inside the folder, as the Path check below confirms.
    StationConfig config(StationConfig::PathIn(dir.Path()));
    EXPECT_FALSE(config.Load());
    EXPECT_EQ(config.Path(), dir / "MultiCDMADownLoad.ini");
    EXPECT_EQ(config.RecordPassword(), "9482");
    EXPECT_EQ(config.SpcCode(), "482915");
    // Web addresses are padded with empty strings to four entries.
    EXPECT_EQ(config.WebAddresses(), (std::vector<std::string>{"192.168.0.1", "m.home", "", ""}));
    EXPECT_EQ(config.DashboardProcesses(), (std::vector<std::string>{"DashAgent.exe", "DashLaunch.exe"}));
    EXPECT_EQ(config.VisibleLineCount(), 1);
    EXPECT_FALSE(Exists(config.Path()));
}

TEST(StationConfig, ReadsWhatAnOperatorWroteAndKeepsTheRest) {
    TempDir dir;
    const std::string path = StationConfig::PathIn(dir.Path());
    // CRLF endings, ';' and '#' comments, spaces around '=', an upper-case key and section names
    // in mixed case are all accepted.
    WriteFile(path,
              "; station of bench 3\r\n"
              "[Station]\r\n"
              "RECORDPASSWORD = s3cret\r\n"
              "webAddresses = 10.0.0.1\r\n"
              "visibleLines=4\r\n"
              "dashboardProcesses=\r\n"
              "[LineBindings]\r\n"
              "# bench 3, left to right\r\n"
              "line1 = 1-1.3\r\n");
    StationConfig config(path);
    ASSERT_TRUE(config.Load());
    EXPECT_EQ(config.RecordPassword(), "s3cret");
    EXPECT_EQ(config.WebAddresses(), (std::vector<std::string>{"10.0.0.1", "", "", ""}));
    EXPECT_EQ(config.VisibleLineCount(), 4);
    // An empty value gives an empty list rather than the default programs.
    EXPECT_TRUE(config.DashboardProcesses().empty());  // an empty value: end no program
    // "lineBindings" finds the section written as "[LineBindings]".
    EXPECT_EQ(config.GetString("lineBindings", "line1", ""), "1-1.3");

    config.SetString("lineBindings", "line2", "1-1.4");
    config.SetSpcCode("123456");
    // New keys are appended at the end of their own section: spcCode after the last Station key,
    // line2 after line1.
    ASSERT_TRUE(config.Save());
    const std::string written = ReadFile(path);
    EXPECT_EQ(written,
              "; station of bench 3\n"
              "[Station]\n"
              "RECORDPASSWORD=s3cret\n"
              "webAddresses=10.0.0.1\n"
              "visibleLines=4\n"
              "dashboardProcesses=\n"
              "spcCode=123456\n"
              "[LineBindings]\n"
              "# bench 3, left to right\n"
              "line1=1-1.3\n"
              "line2=1-1.4\n");
    StationConfig again(path);
    ASSERT_TRUE(again.Load()) << again.Problem();
    EXPECT_EQ(again.SpcCode(), "123456");
    // Upper-case section and key names find the same entry.
    EXPECT_EQ(again.GetString("LINEBINDINGS", "LINE2", ""), "1-1.4");
}

TEST(StationConfig, OutOfRangeValuesFallBack) {
    TempDir dir;
    StationConfig config(dir / "station.ini");
    struct Case {
        const char* value;
        int lines;
    } lineCases[] = {{"0", 1}, {"9", 8}, {"8", 8}, {"abc", 1}, {"3x", 1}, {"-2", 1}, {"", 1}};
    for (const Case& c : lineCases) {
        config.SetString("station", "visibleLines", c.value);
        EXPECT_EQ(config.VisibleLineCount(), c.lines) << c.value;
    }
    // The SPC code must be exactly six digits, otherwise the default is returned.
    for (const char* code : {"12345", "1234567", "12a456", ""}) {
        config.SetString("station", "spcCode", code);
        EXPECT_EQ(config.SpcCode(), "482915") << code;
    }
    // The password is cut to 99 characters, and an empty one reads back as the default.
    config.SetRecordPassword(std::string(120, 'p'));
    EXPECT_EQ(config.RecordPassword(), std::string(99, 'p'));
    config.SetRecordPassword("");
    EXPECT_EQ(config.RecordPassword(), "9482");
    // A value never spills into a second line of the file.
    config.SetString("station", "note", "one\ntwo");
    // The newline comes back as a space.
    EXPECT_EQ(config.GetString("station", "note", ""), "one two");
}

TEST(StationConfig, TypedSettersRoundTrip) {
    TempDir dir;
    StationConfig config(dir / "station.ini");
    config.SetWebAddresses({"192.168.8.1", "card.home:8080"});
    config.SetVisibleLineCount(12);
    config.SetBool("station", "enabled", true);
    config.SetInt("station", "count", 3);
    config.SetList("station", "ids", {"05c6:9000", "1ab7:0310"});
    ASSERT_TRUE(config.Save());
    StationConfig again(dir / "station.ini");
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.WebAddresses(), (std::vector<std::string>{"192.168.8.1", "card.home:8080", "", ""}));
    // The 12 that was set reads back as 8.
    EXPECT_EQ(again.VisibleLineCount(), 8);
    EXPECT_TRUE(again.GetBool("station", "enabled", false));
    EXPECT_EQ(again.GetInt("station", "count", 0), 3);
    EXPECT_EQ(again.GetList("station", "ids", {}), (std::vector<std::string>{"05c6:9000", "1ab7:0310"}));
    // Keys lists a section's keys in the order they were first set.
    EXPECT_EQ(again.Keys("station"),
              (std::vector<std::string>{"webAddresses", "visibleLines", "enabled", "count", "ids"}));
}

// Every file the station writes, with each kind of key it sets, loads without a problem.
TEST(StationConfig, WhatTheStationWritesLoadsAgain) {
    TempDir dir;
    StationConfig config(dir / "station.ini");
    config.SetRecordPassword("pass word");
    config.SetSpcCode("123456");
    config.SetWebAddresses({"192.168.8.1"});
    config.SetDashboardProcesses({});
    config.SetVisibleLineCount(8);
    for (int line = 0; line < 8; ++line)
        config.SetString(kLineBindingSection, LineBindingKey(line), "1-1." + std::to_string(line));
    // Removing one binding leaves a gap among the keys, which must not stop the file from loading.
    config.Remove(kLineBindingSection, LineBindingKey(3));
    config.SetString(kUsbPortSection, "12D1:1001:00", "diag");
    ASSERT_TRUE(config.Save());
    StationConfig again(dir / "station.ini");
    EXPECT_TRUE(again.Load()) << again.Problem();
    EXPECT_FALSE(again.Broken());
    EXPECT_EQ(again.GetString(kLineBindingSection, "line8", ""), "1-1.7");
}

// A file that does not parse is refused with its file and line, never read in part: a
// binding dropped silently would let its line take any card.
TEST(StationConfig, FileThatDoesNotParseNamesTheFileAndLine) {
    TempDir dir;
    const std::string path = dir / "station.ini";
    const struct {
        const char* text;
        std::string problem;
    } cases[] = {
        {"[station]\nvisibleLines 4\n", ":2: neither a [section], a key=value, a comment nor blank"},
        {"[station\nspcCode=123456\n", ":1: neither a [section], a key=value, a comment nor blank"},
        {"; top\nspcCode=123456\n", ":2: key \"spcCode\" before any [section]"},
        {"[station]\n[lines]\nline1.location=1-1.3\n", ":3: key \"line1.location\" in unknown section [lines]"},
        {"[lineBindings]\nline0=1-1.3\n", ":2: line binding \"line0\": the lines are line1 to line8"},
        {"[lineBindings]\nline 2=1-1.3\n", ":2: line binding \"line 2\": the lines are line1 to line8"},
        {"[lineBindings]\nline2=1-1.3/../x\n",
         ":2: invalid location \"1-1.3/../x\" for line2 (letters, digits, '.', '-', '_', ':')"},
        {"[lineBindings]\nline2=1-1.3\n\n[LINEBINDINGS]\nLine2=1-1.4\n",
         ":5: key \"Line2\" given again (first on line 2)"},
        {"=9482\n", ":1: neither a [section], a key=value, a comment nor blank"},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.text);
        StationConfig config(path);
        EXPECT_FALSE(config.Load()) << c.text;
        EXPECT_TRUE(config.Broken()) << c.text;
        EXPECT_EQ(config.Problem(), path + c.problem) << c.text;
    }
    // Comments, blank lines and an unbound line are no problem.
    WriteFile(path, "\xEF\xBB\xBF; station\r\n\r\n  # note\n[lineBindings]\nline1=\n[usbPorts]\n");
    StationConfig fine(path);
    EXPECT_TRUE(fine.Load()) << fine.Problem();

    // One that cannot be read is a problem too, unlike one that is missing.
    std::filesystem::remove(path);
    // A folder at the path cannot be read, which is Broken, while a file that is missing is not.
    std::filesystem::create_directory(path);
    StationConfig unreadable(path);
    EXPECT_FALSE(unreadable.Load());
    EXPECT_EQ(unreadable.Problem().rfind(path + ": cannot be read: ", 0), 0u) << unreadable.Problem();
    StationConfig missing(dir / "none.ini");
    EXPECT_FALSE(missing.Load());
    EXPECT_FALSE(missing.Broken());
}

}  // namespace
