// Ctrl-C and SIGTERM in the one-line station commands, against `mcdl-cardsim`: the
// operator interrupts a job whose card has hung, or a wait for a card that never comes.
// The card is frozen (it stops answering) before the signal, so the job cannot pass on
// its own and the result tells what the interrupt did.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/FolderSnapshot.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;
using cli_process::RunningProgram;
using Seconds = std::chrono::duration<double>;

constexpr const char* kImei = "356938035643809";
constexpr const char* kFastScale = "0.05";
const std::string kStopping = "stopping every running line";
const std::string kMidJob = "\"event\":\"progress\",\"line\":1,\"value\":\"5/100\"";

std::string ResultEvent(const std::string& value) {
    return "{\"event\":\"result\",\"line\":1,\"value\":\"" + value + "\"}";
}

// One station with its card on line 1: its own directories and single-instance place.
class Station {
public:
    Station() {
        for (const char* sub : {"ports", "registry", "program", "system", "nv"}) fs::create_directories(dir_ / sub);
    }
    ::testing::AssertionResult PlugCard() {
        return sim_.Start(dir_, {"--port-dir", (dir_ / "ports").string(), "--registry", (dir_ / "registry").string(),
                                 "--imei", kImei, "--time-scale", kFastScale});
    }
    void FreezeCard() { sim_.Freeze(); }

    // `mcdl <command> --line 1 --json` on this station's directories and line 1's backup.
    std::vector<std::string> Command(const std::string& command, const char* timeScale = kFastScale) const {
        std::vector<std::string> args = {cli_process::Program("mcdl"), command, "--line", "1", "--json"};
        if (command != "watch") args.insert(args.end(), {"--nv-dir", (dir_ / "nv").string(), "--wait", "60"});
        args.insert(args.end(), {"--port-dir", (dir_ / "ports").string(), "--registry", (dir_ / "registry").string(),
                                 "--program-dir", (dir_ / "program").string(), "--system-dir",
                                 (dir_ / "system").string(), "--time-scale", timeScale});
        return args;
    }
    // A good backup of the card on line 1, as the previous one.
    ::testing::AssertionResult TakeBackup() {
        const Outcome backup = cli_process::Run(Command("backup-nv"), dir_, 120);
        if (backup.exitCode == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << backup.out << backup.err;
    }
    const fs::path& Dir() const { return dir_; }

private:
    cli_process::TestDirectory directory_{"mcdl-interrupt-cli"};
    const fs::path dir_ = directory_.Path();
    cli_process::CardSimProcess sim_;
};

// The card hangs in the middle of a backup and the operator presses Ctrl-C: the job
// ends through its end step, the backup taken before is left exactly as it was, the
// result says Stopped and the exit code is 1. At real time the hung card's reads would
// take many seconds each; the stop ends them at once (the bound leaves room for a
// loaded machine).
TEST(StationInterruptCli, BackupInterruptedMidJobKeepsThePreviousBackupAndEndsStopped) {
    Station station;
    ASSERT_TRUE(station.PlugCard());
    ASSERT_TRUE(station.TakeBackup());
    const auto before = folder_snapshot::TreeOf((station.Dir() / "nv").string());

    RunningProgram backup(station.Command("backup-nv", "1"), station.Dir());
    ASSERT_TRUE(backup.WaitForOutput(kMidJob, 120));
    station.FreezeCard();
    const auto interrupted = std::chrono::steady_clock::now();
    backup.Signal(SIGINT);
    const Outcome run = backup.Wait(60);
    const Seconds took = std::chrono::steady_clock::now() - interrupted;

    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_LT(took.count(), 5.0) << run.out;
    EXPECT_NE(run.out.find(kStopping), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(ResultEvent("Stopped")), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\"event\":\"status\",\"line\":1,\"value\":\"Stopped\""), std::string::npos) << run.out;
    EXPECT_TRUE(folder_snapshot::Changed(before, folder_snapshot::TreeOf((station.Dir() / "nv").string())).empty());
}

// A second Ctrl-C while the stopped job still waits for its hung card (at real time its
// reads take many seconds) quits at once with exit 1.
TEST(StationInterruptCli, SecondInterruptQuitsWithoutWaitingForTheEndStep) {
    Station station;
    ASSERT_TRUE(station.PlugCard());
    RunningProgram backup(station.Command("backup-nv", "1"), station.Dir());
    ASSERT_TRUE(backup.WaitForOutput(kMidJob, 120));
    station.FreezeCard();
    backup.Signal(SIGINT);
    ASSERT_TRUE(backup.WaitForOutput(kStopping, 30));
    const auto second = std::chrono::steady_clock::now();
    backup.Signal(SIGINT);
    const Outcome run = backup.Wait(60);
    const Seconds took = std::chrono::steady_clock::now() - second;

    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_LT(took.count(), 10.0) << run.out;
}

// SIGTERM in the other one-line commands and in a wait for the card: each ends through
// its end steps with its own result.
TEST(StationInterruptCli, SigtermEndsEachStationCommand) {
    enum class Card { Answers, HangsAtSignal, HungFromStart };
    struct Case {
        const char* name;
        const char* command;
        bool backupFirst;  // the restore needs the line's backup
        Card card;
        std::string signalAt;  // SIGTERM once the output holds this
        int exitCode;
        const char* result;  // null: no result event
    };
    const Case cases[] = {
        {"restore mid-job", "restore-nv", true, Card::HangsAtSignal, kMidJob, 1, "Stopped"},
        {"backup waiting for its card", "backup-nv", false, Card::HungFromStart, "waiting for the card", 1, "Stopped"},
        {"watch", "watch", false, Card::Answers, "\"event\":\"status\",\"line\":1,\"value\":\"Ready\"", 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station station;
        ASSERT_TRUE(station.PlugCard());
        if (c.backupFirst) ASSERT_TRUE(station.TakeBackup());
        if (c.card == Card::HungFromStart) station.FreezeCard();
        RunningProgram program(station.Command(c.command), station.Dir());
        ASSERT_TRUE(program.WaitForOutput(c.signalAt, 120));
        if (c.card == Card::HangsAtSignal) station.FreezeCard();
        program.Signal(SIGTERM);
        const Outcome run = program.Wait(60);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        if (c.result)
            EXPECT_NE(run.out.find(ResultEvent(c.result)), std::string::npos) << run.out;
        else
            EXPECT_EQ(run.out.find("\"event\":\"result\""), std::string::npos) << run.out;
    }
}

}  // namespace
