// The fleet through `mcdl`: a whole download with [fleet] configured, the status and the
// report commands, and a station killed between its record and the delivery.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fleet/FleetDelivery.h"
#include "platform/Clock.h"
#include "sim/GeneratedRelease.h"
#include "tests/commands/CliProcess.h"
#include "tests/fleet/FleetHost.h"
#include "tests/fleet/PgServer.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;
using Rows = std::vector<std::vector<std::string>>;

constexpr const char* kImei = "490154203237518";
constexpr const char* kTimeScale = "0.1";
constexpr const char* kSecret = "Cli-Secret-77x";

class FleetCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"ports", "registry", "program", "system"}) fs::create_directories(dir_ / sub);
        Clock::SetScale(0.05);
    }
    void TearDown() override { Clock::SetScale(1.0); }
    void Configure(const std::string& conninfo, const std::string& station) {
        std::ofstream(dir_ / "program/MultiCDMADownLoad.ini")
            << "[fleet]\ndatabase = " << conninfo << "\nstation = " << station << "\n";
    }
    Outcome Mcdl(std::vector<std::string> args) {
        std::vector<std::string> all = {cli_process::Program("mcdl")};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(),
                   {"--program-dir", (dir_ / "program").string(), "--system-dir", (dir_ / "system").string()});
        return cli_process::Run(all, dir_, 180);
    }

    cli_process::TestDirectory directory_{"mcdl-fleet-cli"};
    const fs::path dir_ = directory_.Path();
};

// A download through the station with [fleet]: the card's record is in the database when
// `mcdl download` has ended, and the status says so without the password.
TEST_F(FleetCli, DownloadThroughTheStationDeliversItsRecord) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("station") + " password=" + kSecret;
    Configure(conninfo, "bench-cli");
    GeneratedRelease release;
    release.amssBytes = 24 * 1024;
    std::string error;
    ASSERT_TRUE(release.Write((dir_ / "release").string(), error)) << error;
    cli_process::CardSimProcess sim;
    ASSERT_TRUE(sim.Start(dir_, {"--port-dir", (dir_ / "ports").string(), "--registry", (dir_ / "registry").string(),
                                 "--imei", kImei, "--time-scale", kTimeScale}));
    const Outcome run = Mcdl({"download", "--line", "1", "--firmware", (dir_ / "release").string(), "--nv-handling",
                              "0", "--registry", (dir_ / "registry").string(), "--port-dir", (dir_ / "ports").string(),
                              "--time-scale", kTimeScale, "--wait", "60"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ((run.out + run.err).find(kSecret), std::string::npos);
    EXPECT_EQ(PgServer::Exec(pg->ConnInfo("station"), "SELECT station, seq, line, passed, imei FROM fleet_records"),
              (Rows{{"bench-cli", "1", "1", "t", kImei}}));

    const Outcome status = Mcdl({"fleet", "status", "--json"});
    EXPECT_EQ(status.exitCode, 0) << status.out << status.err;
    EXPECT_NE(status.out.find("\"reachable\":true"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("\"pending\":0"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("password=****"), std::string::npos) << status.out;
    EXPECT_EQ((status.out + status.err).find(kSecret), std::string::npos) << status.out;
}

// An unreachable database: the status says why, in both forms of the string, and never
// shows the password.
TEST_F(FleetCli, StatusOfAnUnreachableDatabaseHidesThePassword) {
    for (const std::string& conninfo :
         {"host=" + (dir_ / "nowhere").string() + " dbname=x password=" + kSecret,
          "postgresql://u:" + std::string(kSecret) + "@/x?host=" + (dir_ / "nowhere").string()}) {
        Configure(conninfo, "bench-cli");
        for (bool json : {true, false}) {
            std::vector<std::string> args = {"fleet", "status"};
            if (json) args.push_back("--json");
            const Outcome status = Mcdl(args);
            EXPECT_EQ(status.exitCode, 1) << status.out << status.err;
            EXPECT_NE(status.out.find("****"), std::string::npos) << status.out;
            EXPECT_NE(status.out.find(json ? "\"reachable\":false" : "reachable:     no ("), std::string::npos)
                << status.out;
            EXPECT_EQ((status.out + status.err).find(kSecret), std::string::npos) << status.out << status.err;
        }
    }
}

// One card flashed on two stations: `--imei` finds both records; the totals count each
// station's passes and attempts.
TEST_F(FleetCli, ReportFindsACardOnTwoStations) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("report");
    ScratchDir otherDir("mcdl-fleet-b");
    FleetHost a((dir_ / "system").string(), "bench-a");
    FleetHost b(otherDir.Path(), "bench-b");
    ASSERT_TRUE(a.Record(0, kImei, false));
    ASSERT_TRUE(a.Record(1, "111111111111111", true));
    ASSERT_TRUE(b.Record(2, kImei, true));
    for (FleetHost* host : {&a, &b}) {
        FleetDelivery delivery(host->Box(), conninfo);
        delivery.Start();
        EXPECT_TRUE(WaitFor([&] { return delivery.Query().pending == 0; }));
    }
    Configure(conninfo, "bench-a");

    const Outcome card = Mcdl({"fleet", "report", "--imei", kImei, "--json"});
    EXPECT_EQ(card.exitCode, 0) << card.err;
    EXPECT_NE(card.out.find("\"station\":\"bench-a\",\"seq\":1,\"line\":1,\"passed\":false"), std::string::npos)
        << card.out;
    EXPECT_NE(card.out.find("\"station\":\"bench-b\",\"seq\":1,\"line\":3,\"passed\":true"), std::string::npos)
        << card.out;

    const Outcome totals = Mcdl({"fleet", "report", "--json"});
    EXPECT_EQ(totals.out,
              "{\"station\":\"bench-a\",\"passes\":1,\"attempts\":2}\n"
              "{\"station\":\"bench-b\",\"passes\":1,\"attempts\":1}\n")
        << totals.err;
    const Outcome filtered = Mcdl({"fleet", "report", "--station", "bench-b", "--imei", kImei});
    EXPECT_EQ(filtered.out.find("bench-a"), std::string::npos) << filtered.out;
    EXPECT_NE(filtered.out.find("bench-b"), std::string::npos) << filtered.out;
    EXPECT_EQ(Mcdl({"fleet", "report", "--since", "2999-01-01", "--json"}).out, "");
    EXPECT_EQ(Mcdl({"fleet", "report", "--since", "2024-02-30"}).exitCode, 2);
}

// A station killed (SIGKILL) after its record and before any delivery: the next start
// delivers the record once, and a start after that delivers nothing again.
TEST_F(FleetCli, StationKilledBeforeDeliveryDeliversOnceOnRestart) {
    REQUIRE_PG_SERVER(pg);
    const std::string conninfo = pg->CreateDatabase("killed");
    const std::string system = (dir_ / "system").string();
    {
        cli_process::RunningProgram station({cli_process::Program("fleet-append-helper"), system, "bench-k", kImei},
                                            dir_);
        ASSERT_TRUE(station.WaitForOutput("appended", 120));
        station.Signal(SIGKILL);
        station.Wait(60);
    }
    for (int start = 0; start < 2; ++start) {
        FleetOutbox outbox(FleetOutbox::DirectoryIn(system), "bench-k");
        FleetDelivery delivery(outbox, conninfo);
        delivery.Start();
        EXPECT_TRUE(WaitFor([&] { return delivery.Query().pending == 0 && delivery.Query().connected; }));
    }
    EXPECT_EQ(PgServer::Exec(pg->ConnInfo("killed"), "SELECT station, seq, imei FROM fleet_records"),
              (Rows{{"bench-k", "1", kImei}}));
}

}  // namespace
