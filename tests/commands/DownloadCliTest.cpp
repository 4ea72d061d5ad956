// `mcdl download` against `mcdl-cardsim` (ports as ptys, listed in a registry tree), as
// service staff run it: what the command prints and its exit code when the record store
// is missing its seed or cannot be written.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "sim/GeneratedRelease.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr const char* kImei = "490154203237518";
constexpr const char* kTimeScale = "0.1";

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

class DownloadCli : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mcdl-download-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char* sub : {"ports", "registry", "program", "system", "run"}) fs::create_directories(dir_ / sub);
        // A single-instance lock of this test's own: the other station tests run beside it.
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        GeneratedRelease release;
        release.amssBytes = 24 * 1024;
        std::string error;
        ASSERT_TRUE(release.Write((dir_ / "release").string(), error)) << error;
        const fs::path ready = dir_ / "ready";
        sim_ = Spawn(
            {std::string(MCDL_BINARY_DIR) + "/mcdl-cardsim", "--port-dir", (dir_ / "ports").string(), "--registry",
             (dir_ / "registry").string(), "--imei", kImei, "--time-scale", kTimeScale, "--ready-file", ready.string()},
            dir_ / "sim.out", dir_ / "sim.err");
        ASSERT_GT(sim_, 0);
        for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(ready)) << ReadFile(dir_ / "sim.err");
    }
    void TearDown() override {
        if (sim_ > 0) {
            kill(sim_, SIGTERM);
            int status = 0;
            waitpid(sim_, &status, 0);
        }
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Runs `mcdl <args>` on the test's station directories; one that hangs for three
    // minutes is killed and fails the test.
    Outcome Mcdl(std::vector<std::string> args) {
        std::vector<std::string> all = {std::string(MCDL_BINARY_DIR) + "/mcdl"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(),
                   {"--program-dir", (dir_ / "program").string(), "--system-dir", (dir_ / "system").string()});
        Outcome outcome;
        pid_t pid = Spawn(all, dir_ / "cli.out", dir_ / "cli.err");
        EXPECT_GT(pid, 0);
        if (pid <= 0) return outcome;
        int status = 0;
        for (int i = 0; i < 9000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "mcdl " << args[0] << " did not end";
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(dir_ / "cli.out");
        outcome.err = ReadFile(dir_ / "cli.err");
        return outcome;
    }
    Outcome Download() {
        return Mcdl({"download", "--line", "1", "--firmware", (dir_ / "release").string(), "--nv-handling", "0",
                     "--registry", (dir_ / "registry").string(), "--port-dir", (dir_ / "ports").string(),
                     "--time-scale", kTimeScale, "--wait", "60"});
    }

    fs::path dir_;
    pid_t sim_ = -1;
};

// No RecordCSV.sdi in the program directory: no question, the job passes and its
// record carries the card's IMEI.
TEST_F(DownloadCli, SeedlessProgramDirectoryGetsItsRecord) {
    const Outcome run = Download();
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.out.find("RecordCSV.sdi"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("dialog"), std::string::npos) << run.out;
    const Outcome records = Mcdl({"records", "--last", "1"});
    EXPECT_NE(records.out.find(std::string("T:") + kImei), std::string::npos) << records.out << records.err;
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

}  // namespace
