#include <gtest/gtest.h>

#include <regex>

#include "platform/ProductInfo.h"
#include "records/UpgradeRecord.h"

namespace {

TEST(ShortVersion, Examples) {
    struct Case {
        const char* version;
        const char* expected;
    } cases[] = {
        {"A_B_CVD", "A_B_CVD"},                                          // shorter than 11 characters
        {"ABCD_EFGH_IJKV1", "IJK"},     {"ABCDEFGHIJK", "ABCDEFGHIJK"},  // no underscore: nothing more happens
        {"AB_CDEFGHIJ", "CDEFGHIJ"},                                     // one underscore only
        {"_ABCDEFGHIJ", "_ABCDEFGHIJ"},                                  // an underscore in first place does not count
        {"AB_CD_VEFGHIJ", "VEFGHIJ"},                                    // a V in first place does not count either
        {"BD_TXR_SW1V2", "SW1"},        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ShortVersion(c.version), c.expected) << c.version;
}

UpgradeRecord SuccessRecord() {
    UpgradeRecord record;
    record.succeeded = true;
    record.imei = "356789012345678";
    record.versionBefore = "BD_V1.0.01";  // ten characters: kept whole
    record.shortVersion = ShortVersion(record.versionBefore);
    record.versionAfter = "BD_V1.0.02";
    record.startTime = "2012:06:05:09:03:07";
    record.toolVersion = kProductTitle;
    return record;
}

TEST(RecordLine, SuccessRecord) {
    EXPECT_EQ(FormatRecordLine(SuccessRecord(), "WD-WCAV12345678", "2012:06:05:09:10:42"),
              "BD_V1.0.01, Kestrel_DC_4417_4417AV1.00.00, T:, T:356789012345678, T:, T:, BD_V1.0.01, "
              "BD_V1.0.02, 2012:06:05:09:03:07, 2012:06:05:09:10:42, YES, WD-WCAV12345678\r\n");
}

// The record of a line is not cleared between jobs: a failure after a success carries
// the earlier after-version. Without a disk serial the line ends with ", ".
TEST(RecordLine, FailureAfterSuccessWithoutMachineId) {
    UpgradeRecord record = SuccessRecord();
    record.succeeded = false;
    record.startTime = "2012:06:05:10:00:00";
    EXPECT_EQ(FormatRecordLine(record, "", "2012:06:05:10:04:00"),
              "BD_V1.0.01, Kestrel_DC_4417_4417AV1.00.00, T:, T:356789012345678, T:, T:, BD_V1.0.01, "
              "BD_V1.0.02, 2012:06:05:10:00:00, 2012:06:05:10:04:00, NO, \r\n");
}

TEST(RecordLine, SetEndTimeWinsOverNow) {
    UpgradeRecord record = SuccessRecord();
    record.endTime = "2012:06:05:09:09:09";
    EXPECT_NE(FormatRecordLine(record, "", "NOW").find(", 2012:06:05:09:09:09, YES, \r\n"), std::string::npos);
    EXPECT_TRUE(std::regex_match(RecordTimeNow(), std::regex(R"(\d{4}:\d\d:\d\d:\d\d:\d\d:\d\d)")));
}

// A written line reads back field for field, with and without a machine id.
TEST(RecordLine, ReadsBackWhatWasWritten) {
    UpgradeRecord record = SuccessRecord();
    record.reserved3 = "x";
    for (const char* machineId : {"WD-WCAV12345678", ""}) {
        const std::optional<RecordLineFields> parsed =
            ParseRecordLine(FormatRecordLine(record, machineId, "2012:06:05:09:10:42"));
        ASSERT_TRUE(parsed) << machineId;
        const UpgradeRecord& r = parsed->record;
        EXPECT_TRUE(r.succeeded);
        EXPECT_EQ(r.shortVersion, record.shortVersion);
        EXPECT_EQ(r.toolVersion, record.toolVersion);
        EXPECT_EQ(r.imei, record.imei);
        EXPECT_EQ(r.reserved3, "x");
        EXPECT_EQ(r.versionBefore, record.versionBefore);
        EXPECT_EQ(r.versionAfter, record.versionAfter);
        EXPECT_EQ(r.startTime, record.startTime);
        EXPECT_EQ(r.endTime, "2012:06:05:09:10:42");
        EXPECT_EQ(parsed->machineId, machineId);
    }
}

// Lines of another shape are not taken apart (their caller shows them whole).
TEST(RecordLine, OtherLinesDoNotParse) {
    const std::string good = "S, T, T:, T:356789012345678, T:, T:, B, A, 1, 2, NO, M";
    ASSERT_TRUE(ParseRecordLine(good));
    for (const std::string& line : {
             std::string(),
             std::string("S, T, T:, T:3, T:, T:, B, A, 1, 2, NO"),  // eleven fields
             std::string("S, T, T:, T:3, T:, T:, B, with, comma, A, 1, 2, NO, M"),
             std::string("S, T, T:, 356789012345678, T:, T:, B, A, 1, 2, NO, M"),  // a mark missing
             std::string("S, T, T:, T:3, T:, T:, B, A, 1, 2, MAYBE, M"),
         })
        EXPECT_FALSE(ParseRecordLine(line)) << line;
}

}  // namespace
