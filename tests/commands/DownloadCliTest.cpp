// `mcdl download` against `mcdl-cardsim` (ports as ptys, listed in a registry tree), as
// service staff run it: what the command prints and its exit code when the record store
// is missing its seed or cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/GeneratedRelease.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

constexpr const char* kImei = "490154203237518";
constexpr const char* kTimeScale = "0.1";

class DownloadCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"ports", "registry", "program", "system"}) fs::create_directories(dir_ / sub);
        GeneratedRelease release;
        release.amssBytes = 24 * 1024;
        std::string error;
        ASSERT_TRUE(release.Write((dir_ / "release").string(), error)) << error;
        std::vector<std::string> simArgs = {"--port-dir",   (dir_ / "ports").string(),
                                            "--registry",   (dir_ / "registry").string(),
                                            "--imei",       kImei,
                                            "--time-scale", kTimeScale};
        for (const std::string& option : CardOptions()) simArgs.push_back(option);
        ASSERT_TRUE(sim_.Start(dir_, simArgs));
    }
    // More options for the card.
    virtual std::vector<std::string> CardOptions() const { return {}; }

    // Runs `mcdl <args>` on the test's station directories (three minutes at most).
    Outcome Mcdl(std::vector<std::string> args) {
        std::vector<std::string> all = {cli_process::Program("mcdl")};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(),
                   {"--program-dir", (dir_ / "program").string(), "--system-dir", (dir_ / "system").string()});
        return cli_process::Run(all, dir_, 180);
    }
    Outcome Download() {
        return Mcdl({"download", "--line", "1", "--firmware", (dir_ / "release").string(), "--nv-handling", "0",
                     "--registry", (dir_ / "registry").string(), "--port-dir", (dir_ / "ports").string(),
                     "--time-scale", kTimeScale, "--wait", "60"});
    }

    cli_process::TestDirectory directory_{"mcdl-download-cli"};
    const fs::path dir_ = directory_.Path();
    cli_process::CardSimProcess sim_;
};

// No RecordCSV.sdi in the program directory: no question, the job passes and its
// record carries the card's IMEI.
TEST_F(DownloadCli, SeedlessProgramDirectoryGetsItsRecord) {
    const Outcome run = Download();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("RecordCSV.sdi"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("dialog"), std::string::npos) << run.out;
    const Outcome records = Mcdl({"records", "--last", "1", "--json"});
    EXPECT_NE(records.out.find(std::string("\"imei\":\"") + kImei + "\""), std::string::npos)
        << records.out << records.err;
}

// A store that cannot be read: the card passed, the summary says the record is missing
// and the exit code is 4.
TEST_F(DownloadCli, UnwritableStorePassesNotRecordedWithExitFour) {
    fs::create_directory(dir_ / "system/tplcsv.ds.dll");
    const Outcome run = Download();
    EXPECT_EQ(run.exitCode, 4) << run.out << run.err;
    const size_t summary = run.out.rfind("line ");
    ASSERT_NE(summary, std::string::npos) << run.out;
    const std::string table = run.out.substr(summary);
    EXPECT_NE(table.find(" Pass "), std::string::npos) << table;
    EXPECT_NE(table.find("not recorded: Line1: the upgrade record of this card was not written!"), std::string::npos)
        << table;
}

// A card that takes 2 ms to answer each request on a 1 MB/s link.
class DownloadCliSlowCard : public DownloadCli {
protected:
    std::vector<std::string> CardOptions() const override {
        return {"--reply-latency-ms", "2", "--bandwidth", "1000000"};
    }
};

TEST_F(DownloadCliSlowCard, DownloadPasses) {
    const Outcome run = Download();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const size_t summary = run.out.rfind("line ");
    ASSERT_NE(summary, std::string::npos) << run.out;
    EXPECT_NE(run.out.find(" Pass ", summary), std::string::npos) << run.out;
}

}  // namespace
