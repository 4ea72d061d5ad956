// `mcdl restore-nv` against `mcdl-cardsim` over ptys and a registry tree: the guard of
// the restore across IMEIs as service staff meet it on the command line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/NvStore.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

const std::string kCardImei = "356938035643809";
const std::string kOtherImei = "359999000011112";

// One 136-byte backup record, read well: item, two zero bytes, 128 data bytes, status 0
// and two zero bytes, little-endian.
std::string BackupRecord(uint16_t item, const std::vector<uint8_t>& data) {
    std::string record(136, '\0');
    record[0] = static_cast<char>(item & 0xFF);
    record[1] = static_cast<char>(item >> 8);
    for (size_t i = 0; i < data.size() && i < 128; ++i) record[4 + i] = static_cast<char>(data[i]);
    return record;
}

class RestoreNvCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"ports", "registry", "program", "system", "nv"}) fs::create_directories(dir_ / sub);
        ASSERT_TRUE(
            sim_.Start(dir_, {"--port-dir", (dir_ / "ports").string(), "--registry", (dir_ / "registry").string(),
                              "--diag-port", "5", "--data-port", "6", "--imei", kCardImei, "--time-scale", "0.05"}));

        // The line's backup holds another card's IMEI.
        NvStore other;
        other.SetImei(kOtherImei);
        const auto imeiItem = *other.Value(550);
        std::ofstream backup(dir_ / "nv/Channel1.nvm", std::ios::binary);
        backup << BackupRecord(22, {0x5A, 0xA5}) << BackupRecord(550, {imeiItem.begin(), imeiItem.end()});
    }

    // Runs mcdl with the station's directories and waits for it (two minutes at most);
    // out holds both of its outputs.
    Outcome Mcdl(std::vector<std::string> args, bool station = true) {
        std::vector<std::string> all = {cli_process::Program("mcdl")};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--port-dir", (dir_ / "ports").string(), "--time-scale", "0.05"});
        if (station)
            all.insert(all.end(), {"--registry", (dir_ / "registry").string(), "--program-dir",
                                   (dir_ / "program").string(), "--system-dir", (dir_ / "system").string()});
        Outcome outcome = cli_process::Run(all, dir_, 120);
        outcome.out += outcome.err;
        return outcome;
    }
    Outcome RestoreNv(std::vector<std::string> extra) {
        std::vector<std::string> args = {"restore-nv",           "--line", "1", "--nv-dir",
                                         (dir_ / "nv").string(), "--wait", "60"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Mcdl(args);
    }
    std::string CardItem22() { return Mcdl({"card", "nv-read", "22", "--diag-port", "5", "--json"}, false).out; }

    cli_process::TestDirectory directory_{"mcdl-restore-cli"};
    const fs::path dir_ = directory_.Path();
    cli_process::CardSimProcess sim_;
};

// A blanket --yes never answers the question across IMEIs; --accept-other-imei does,
// and the line says so with both IMEIs.
TEST_F(RestoreNvCli, AnotherCardsBackupGoesInOnlyWithAcceptOtherImei) {
    Outcome refused = RestoreNv({"--yes"});
    EXPECT_EQ(refused.exitCode, 1) << refused.out;
    EXPECT_NE(refused.out.find("The NV file is the backup of another card (IMEI " + kOtherImei + ", this card: IMEI " +
                               kCardImei + "), restore refused!"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(CardItem22().find("\"data\":\"5AA5"), std::string::npos);

    Outcome accepted = RestoreNv({"--accept-other-imei"});
    EXPECT_EQ(accepted.exitCode, 0) << accepted.out;
    EXPECT_NE(accepted.out.find("Restore accepted by the operator: the backup of IMEI " + kOtherImei +
                                " goes into this card (IMEI " + kCardImei + ")"),
              std::string::npos)
        << accepted.out;
    EXPECT_NE(CardItem22().find("\"data\":\"5AA5"), std::string::npos);
}

}  // namespace
