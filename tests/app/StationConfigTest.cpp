#include <gtest/gtest.h>

#include "app/StationConfig.h"
#include "tests/records/TestFiles.h"

namespace {

TEST(StationConfig, DefaultsWithoutAFile) {
    TempDir dir;
    StationConfig config(StationConfig::PathIn(dir.Path()));
    EXPECT_FALSE(config.Load());
    EXPECT_EQ(config.Path(), dir / "MultiCDMADownLoad.ini");
    EXPECT_EQ(config.RecordPassword(), "9482");
    EXPECT_EQ(config.SpcCode(), "482915");
    EXPECT_EQ(config.WebAddresses(), (std::vector<std::string>{"192.168.0.1", "m.home", "", ""}));
    EXPECT_EQ(config.DashboardProcesses(), (std::vector<std::string>{"DashAgent.exe", "DashLaunch.exe"}));
    EXPECT_EQ(config.VisibleLineCount(), 1);
    EXPECT_FALSE(Exists(config.Path()));
}

TEST(StationConfig, ReadsWhatAnOperatorWroteAndKeepsTheRest) {
    TempDir dir;
    const std::string path = StationConfig::PathIn(dir.Path());
    WriteFile(path,
              "; station of bench 3\r\n"
              "[Station]\r\n"
              "RECORDPASSWORD = s3cret\r\n"
              "webAddresses = 10.0.0.1\r\n"
              "visibleLines=4\r\n"
              "dashboardProcesses=\r\n"
              "[lines]\r\n"
              "line1.location=1-1.3\r\n");
    StationConfig config(path);
    ASSERT_TRUE(config.Load());
    EXPECT_EQ(config.RecordPassword(), "s3cret");
    EXPECT_EQ(config.WebAddresses(), (std::vector<std::string>{"10.0.0.1", "", "", ""}));
    EXPECT_EQ(config.VisibleLineCount(), 4);
    EXPECT_TRUE(config.DashboardProcesses().empty());  // an empty value: end no program
    EXPECT_EQ(config.GetString("lines", "line1.location", ""), "1-1.3");

    config.SetString("lines", "line2.location", "1-1.4");
    config.SetSpcCode("123456");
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
              "[lines]\n"
              "line1.location=1-1.3\n"
              "line2.location=1-1.4\n");
    StationConfig again(path);
    again.Load();
    EXPECT_EQ(again.SpcCode(), "123456");
    EXPECT_EQ(again.GetString("LINES", "LINE2.LOCATION", ""), "1-1.4");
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
    for (const char* code : {"12345", "1234567", "12a456", ""}) {
        config.SetString("station", "spcCode", code);
        EXPECT_EQ(config.SpcCode(), "482915") << code;
    }
    config.SetRecordPassword(std::string(120, 'p'));
    EXPECT_EQ(config.RecordPassword(), std::string(99, 'p'));
    config.SetRecordPassword("");
    EXPECT_EQ(config.RecordPassword(), "9482");
    // A value never spills into a second line of the file.
    config.SetString("station", "note", "one\ntwo");
    EXPECT_EQ(config.GetString("station", "note", ""), "one two");
}

TEST(StationConfig, TypedSettersRoundTrip) {
    TempDir dir;
    StationConfig config(dir / "station.ini");
    config.SetWebAddresses({"192.168.8.1", "card.home:8080"});
    config.SetVisibleLineCount(12);
    config.SetBool("usb", "enabled", true);
    config.SetInt("usb", "count", 3);
    config.SetList("usb", "ids", {"05c6:9000", "1ab7:0310"});
    ASSERT_TRUE(config.Save());
    StationConfig again(dir / "station.ini");
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(again.WebAddresses(), (std::vector<std::string>{"192.168.8.1", "card.home:8080", "", ""}));
    EXPECT_EQ(again.VisibleLineCount(), 8);
    EXPECT_TRUE(again.GetBool("usb", "enabled", false));
    EXPECT_EQ(again.GetInt("usb", "count", 0), 3);
    EXPECT_EQ(again.GetList("usb", "ids", {}), (std::vector<std::string>{"05c6:9000", "1ab7:0310"}));
    EXPECT_EQ(again.Keys("usb"), (std::vector<std::string>{"enabled", "count", "ids"}));
}

}  // namespace
