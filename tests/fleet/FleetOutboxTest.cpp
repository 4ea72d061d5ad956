// The outbox and its entries, without a database: what the job end writes, in which
// order, and what survives a damaged counter or a failed store.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "fleet/FleetRecord.h"
#include "tests/fleet/FleetHost.h"

namespace {

namespace fs = std::filesystem;

// Every field is filled with awkward bytes so that any field the encoding mishandles shows up as a
// mismatch after the round trip.
TEST(FleetRecordFile, EveryByteOfEveryFieldComesBack) {
    FleetRecord record;
    record.station = "bench 3";
    // The largest 64-bit unsigned value, so a seq kept in any narrower type would not come back
    // equal.
    record.seq = 18446744073709551615ull;
    record.line = 8;
    record.passed = true;
    // The explicit length 8 keeps the embedded NUL, which a plain C string literal would cut off
    // at "35".
    record.imei = std::string("35\0\n9 5\n", 8);
    // Quotes, a semicolon, a backslash and two dashes must survive unchanged, as must the
    // multibyte text, CR LF and blank lines below.
    record.versionBefore = "a'b\";c\\d --";
    record.versionAfter = "版本\r\n2";
    record.recordLine = "x, y\n\n";
    const std::optional<FleetRecord> back = DecodeFleetRecord(EncodeFleetRecord(record));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->station, record.station);
    EXPECT_EQ(back->seq, record.seq);
    EXPECT_EQ(back->line, 8);
    EXPECT_TRUE(back->passed);
    EXPECT_EQ(back->imei, record.imei);
    EXPECT_EQ(back->versionBefore, record.versionBefore);
    EXPECT_EQ(back->versionAfter, record.versionAfter);
    EXPECT_EQ(back->recordLine, record.recordLine);
}

// Each variant below must decode to nothing: empty input, the last byte cut, one byte too many, a
// length prefix larger than the bytes present, a changed line value, and text of another form.
TEST(FleetRecordFile, DamagedFilesAreRefused) {
    FleetRecord record;
    record.line = 1;
    record.imei = "490154203237518";
    const std::string good = EncodeFleetRecord(record);
    std::string longer = good;
    // The 15-character IMEI is encoded as "imei 15"; claiming 99 bytes asks for more than the file
    // holds.
    longer.replace(longer.find("imei 15"), 7, "imei 99");
    std::string badLine = good;
    // The line field is stored as length 1 and value 1; the value 9 must be refused even though
    // the size is unchanged.
    badLine.replace(badLine.find("line 1\n1"), 8, "line 1\n9");
    for (const std::string& bytes :
         {std::string(), good.substr(0, good.size() - 1), good + "x", longer, badLine, std::string("garbage\n")})
        EXPECT_FALSE(DecodeFleetRecord(bytes)) << bytes;
}

TEST(FleetRecordFile, RecordTimesBecomeTimestampsOnlyWhenValid) {
    // 2024 is a leap year, so 29 February is valid; the same date in 2023 is not, nor are month
    // 13, hour 24, dashed separators, wrong field widths or letters.
    EXPECT_EQ(FleetTimestamp("2024:02:29:23:59:59"), "2024-02-29 23:59:59");
    for (const char* invalid : {"", "2023:02:29:10:00:00", "2024:13:01:10:00:00", "2024:01:01:24:00:00",
                                "2024-01-01 10:00:00", "2024:1:01:10:00:000", "abcd:01:01:10:00:00"})
        EXPECT_FALSE(FleetTimestamp(invalid)) << invalid;
}

// Each invalid byte is replaced by the same three-byte sequence, so the two bytes of a cut
// character give two replacements and the three bytes of a surrogate give three.
TEST(FleetRecordFile, TextIsMadeValidUtf8WithoutTouchingValidText) {
    EXPECT_EQ(FleetText("ok 版本 ;'\""), "ok 版本 ;'\"");
    EXPECT_EQ(FleetText(std::string("a\xff"
                                    "b",
                                    3)),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(FleetText(std::string("a\0b", 3)),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(FleetText("\xE7\x89"), "\xEF\xBF\xBD\xEF\xBF\xBD");                  // a cut character
    EXPECT_EQ(FleetText("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
}

// dir_ is declared before host_, so the directory exists before the host builds its store and
// outbox in it, and it is removed only after the host is destroyed.
class FleetOutboxTest : public ::testing::Test {
protected:
    ScratchDir dir_{"mcdl-outbox"};
    FleetHost host_{dir_.Path(), "bench-1"};
};

// Each record the store took is in the outbox, numbered in order, with the line the
// store holds.
TEST_F(FleetOutboxTest, EveryStoredRecordIsAnEntryInOrder) {
    ASSERT_TRUE(host_.Record(0, "111111111111111", true));
    ASSERT_TRUE(host_.Record(3, "222222222222222", false));
    EXPECT_EQ(host_.Box().Pending(), (std::vector<uint64_t>{1, 2}));
    const std::optional<FleetRecord> first = host_.Box().Read(1);
    const std::optional<FleetRecord> second = host_.Box().Read(2);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->station, "bench-1");
    EXPECT_EQ(first->line, 1);
    EXPECT_TRUE(first->passed);
    EXPECT_EQ(first->imei, "111111111111111");
    EXPECT_EQ(second->line, 4);
    EXPECT_FALSE(second->passed);
    // The job end fills in endTime, and the store's record line must carry the same value, with
    // the machine id FleetHost gives its store.
    EXPECT_FALSE(second->endTime.empty());
    const std::optional<RecordLineFields> fields = ParseRecordLine(second->recordLine);
    ASSERT_TRUE(fields) << second->recordLine;
    EXPECT_EQ(fields->record.endTime, second->endTime);
    EXPECT_EQ(fields->machineId, "MACHINE-1");
}

// A lost or damaged counter never hands out a number that is pending or was delivered.
TEST_F(FleetOutboxTest, LostCounterResumesPastPendingAndDelivered) {
    for (int k = 0; k < 3; ++k) ASSERT_TRUE(host_.Record(0, "111111111111111", true));
    // Entry 3 leaves the outbox as delivered, and the counter is then overwritten with garbage;
    // the next record must still be numbered 4, past the delivered 3.
    host_.Box().Remove(3);
    host_.Box().NoteDelivered(3, "2024-01-01 10:00:00");
    std::ofstream(host_.Box().Directory() + "/sequence") << "garbage";
    ASSERT_TRUE(host_.Record(0, "111111111111111", true));
    host_.Box().Remove(4);
    host_.Box().NoteDelivered(4, "2024-01-01 10:00:01");
    // With the counter deleted and entries 1 and 2 removed, only the last delivery (4) is left to
    // resume from, so the next entry must be 5.
    fs::remove(host_.Box().Directory() + "/sequence");
    host_.Box().Remove(1);
    host_.Box().Remove(2);
    ASSERT_TRUE(host_.Record(0, "111111111111111", true));
    EXPECT_EQ(host_.Box().Pending(), (std::vector<uint64_t>{5}));
    EXPECT_EQ(host_.Box().LastDelivery(), "4 2024-01-01 10:00:01");
}

// A record the local store did not take is not delivered either; an outbox that cannot
// be written leaves the job's record alone.
TEST_F(FleetOutboxTest, OnlyStoredRecordsGoOutAndOutboxFailuresDoNotFailTheJob) {
    // Replacing the store file with a directory makes the store's write fail, so Record returns
    // false and no outbox entry may appear.
    fs::remove(dir_.Path() + "/tplcsv.ds.dll");
    fs::create_directory(dir_.Path() + "/tplcsv.ds.dll");  // a store that cannot be read
    EXPECT_FALSE(host_.Record(0, "111111111111111", false));
    EXPECT_TRUE(host_.Box().Pending().empty());
    // The store is reseeded and recordFailure cleared, so the checks below see only the second
    // attempt.
    fs::remove(dir_.Path() + "/tplcsv.ds.dll");
    ASSERT_TRUE(host_.RecordStore()->SeedStore());
    host_.Line(0).recordFailure.clear();

    std::ofstream(host_.Box().Directory()) << "a file where the outbox should be";
    // The outbox path is taken by a plain file, yet the job still reports success and no record
    // failure.
    EXPECT_TRUE(host_.Record(0, "111111111111111", true));
    EXPECT_TRUE(host_.Line(0).recordFailure.empty());
}

}  // namespace
