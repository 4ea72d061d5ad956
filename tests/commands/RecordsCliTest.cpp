// `mcdl records` on a record store written here as the station writes it: the table
// under its column names, one JSON object per record with --json, and the store's
// password never shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "records/RecordCrypt.h"
#include "records/UpgradeRecord.h"
#include "records/UpgradeRecordStore.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

constexpr const char* kPassword = "pw-4711-secret";

class RecordsCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"program", "system"}) fs::create_directories(dir_ / sub);
        std::ofstream(dir_ / "program/MultiCDMADownLoad.ini") << "[station]\nrecordPassword = " << kPassword << "\n";
    }
    // The store holding these lines, encrypted with the config's password.
    void WriteStore(const std::vector<std::string>& lines) {
        const fs::path plain = dir_ / "plain.txt";
        std::ofstream out(plain, std::ios::binary);
        for (const std::string& line : lines) out << line;
        out.close();
        const RecordFilePaths files = RecordFilePaths::For((dir_ / "program").string(), (dir_ / "system").string());
        ASSERT_TRUE(EncryptFile(plain.string(), files.store, kPassword));
    }
    Outcome Records(std::vector<std::string> args) {
        args.insert(args.begin(), {cli_process::Program("mcdl"), "records"});
        args.insert(args.end(),
                    {"--program-dir", (dir_ / "program").string(), "--system-dir", (dir_ / "system").string()});
        return cli_process::Run(args, dir_, 60);
    }

    cli_process::TestDirectory directory_{"mcdl-records-cli"};
    const fs::path dir_ = directory_.Path();
};

UpgradeRecord Record(bool succeeded, const char* imei, const char* after) {
    UpgradeRecord record;
    record.succeeded = succeeded;
    record.imei = imei;
    record.versionBefore = "BD_V1.0.01";
    record.shortVersion = ShortVersion(record.versionBefore);
    record.versionAfter = after;
    record.startTime = "2012:06:05:09:03:07";
    record.endTime = "2012:06:05:09:10:42";
    record.toolVersion = "Tool 1.0";
    return record;
}

TEST_F(RecordsCli, TableHasColumnNamesAndJsonNamedFields) {
    WriteStore({FormatRecordLine(Record(true, "356789012345678", "BD_V1.0.02"), "WD-1", ""),
                "an older line, of another shape\r\n", FormatRecordLine(Record(false, "490154203237518", ""), "", "")});

    Outcome o = Records({});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("records (3):\n"
                         "  success  IMEI             version before  version after  started              "
                         "ended                machine\n"
                         "  YES      356789012345678  BD_V1.0.01      BD_V1.0.02     2012:06:05:09:03:07  "
                         "2012:06:05:09:10:42  WD-1\n"
                         "  an older line, of another shape\n"
                         "  NO       490154203237518  BD_V1.0.01      -              2012:06:05:09:03:07  "
                         "2012:06:05:09:10:42  -\n"
                         "counts: now "),
              std::string::npos)
        << o.out;

    o = Records({"--json", "--last", "2"});
    ASSERT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out.substr(0, o.out.find("{\"event\":\"counts\"")),
              "{\"event\":\"record\",\"text\":\"an older line, of another shape\"}\n"
              "{\"event\":\"record\",\"success\":false,\"imei\":\"490154203237518\",\"versionBefore\":\"BD_V1.0.01\","
              "\"versionAfter\":\"\",\"shortVersion\":\"BD_V1.0.01\",\"start\":\"2012:06:05:09:03:07\","
              "\"end\":\"2012:06:05:09:10:42\",\"tool\":\"Tool 1.0\",\"machine\":\"\"}\n");
    EXPECT_NE(o.out.find("{\"event\":\"counts\",\"nowSuccess\":0,\"nowTotal\":0,\"allSuccess\":0,\"allTotal\":0,"),
              std::string::npos)
        << o.out;

    for (const auto& args : {std::vector<std::string>{}, std::vector<std::string>{"--json"}}) {
        o = Records(args);
        EXPECT_EQ((o.out + o.err).find(kPassword), std::string::npos) << o.out << o.err;
    }
}

// Without a store there is nothing to decrypt: a note, the counters, exit 0. With the
// wrong password the store decrypts to noise (the cipher has no check): shown as lines
// of another shape, its control bytes made harmless for the terminal.
TEST_F(RecordsCli, MissingStoreOrWrongPassword) {
    Outcome o = Records({"--json"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out.rfind("{\"event\":\"note\",\"value\":\"no record store yet (", 0), 0u) << o.out;

    WriteStore({FormatRecordLine(Record(true, "356789012345678", "BD_V1.0.02"), "WD-1", "")});
    std::ofstream(dir_ / "program/MultiCDMADownLoad.ini") << "[station]\nrecordPassword = other\n";
    o = Records({});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out.find("356789012345678"), std::string::npos) << o.out;
    EXPECT_EQ(o.out.find(" success "), std::string::npos) << o.out;
    EXPECT_EQ(std::count_if(o.out.begin(), o.out.end(),
                            [](char c) { return c != '\n' && static_cast<unsigned char>(c) < 0x20; }),
              0)
        << o.out;
}

}  // namespace
