// `mcdl restore-nv` against `mcdl-cardsim` over ptys and a registry tree: the guard of
// the restore across IMEIs as service staff meet it on the command line.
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

#include "sim/NvStore.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const std::string kCardImei = "356938035643809";
const std::string kOtherImei = "359999000011112";

struct Outcome {
    int exitCode = -1;
    std::string out;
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
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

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
        char pattern[] = "/tmp/mcdl-restore-cli-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        for (const char* sub : {"ports", "registry", "program", "system", "nv"}) fs::create_directories(dir_ / sub);
        const fs::path ready = dir_ / "ready";
        sim_ = Spawn({std::string(MCDL_BINARY_DIR) + "/mcdl-cardsim", "--port-dir", (dir_ / "ports").string(),
                      "--registry", (dir_ / "registry").string(), "--diag-port", "5", "--data-port", "6", "--imei",
                      kCardImei, "--time-scale", "0.05", "--ready-file", ready.string()},
                     dir_ / "sim.out", dir_ / "sim.err");
        ASSERT_GT(sim_, 0);
        for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(fs::exists(ready)) << ReadFile(dir_ / "sim.err");

        // The line's backup holds another card's IMEI.
        NvStore other;
        other.SetImei(kOtherImei);
        const auto imeiItem = *other.Value(550);
        std::ofstream backup(dir_ / "nv/Channel1.nvm", std::ios::binary);
        backup << BackupRecord(22, {0x5A, 0xA5}) << BackupRecord(550, {imeiItem.begin(), imeiItem.end()});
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

    // Runs mcdl with the station's directories and waits for it (two minutes at most).
    Outcome Mcdl(std::vector<std::string> args, bool station = true) {
        std::vector<std::string> all = {std::string(MCDL_BINARY_DIR) + "/mcdl"};
        all.insert(all.end(), args.begin(), args.end());
        all.insert(all.end(), {"--port-dir", (dir_ / "ports").string(), "--time-scale", "0.05"});
        if (station)
            all.insert(all.end(), {"--registry", (dir_ / "registry").string(), "--program-dir",
                                   (dir_ / "program").string(), "--system-dir", (dir_ / "system").string()});
        Outcome outcome;
        pid_t pid = Spawn(all, dir_ / "cli.out", dir_ / "cli.err");
        EXPECT_GT(pid, 0);
        if (pid <= 0) return outcome;
        int status = 0;
        for (int i = 0; i < 6000 && waitpid(pid, &status, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (kill(pid, 0) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "mcdl " << args[0] << " did not end";
        }
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        outcome.out = ReadFile(dir_ / "cli.out") + ReadFile(dir_ / "cli.err");
        return outcome;
    }
    Outcome RestoreNv(std::vector<std::string> extra) {
        std::vector<std::string> args = {"restore-nv",           "--line", "1", "--nv-dir",
                                         (dir_ / "nv").string(), "--wait", "60"};
        args.insert(args.end(), extra.begin(), extra.end());
        return Mcdl(args);
    }
    std::string CardItem22() { return Mcdl({"card", "nv-read", "22", "--diag-port", "5", "--json"}, false).out; }

    fs::path dir_;
    pid_t sim_ = -1;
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
