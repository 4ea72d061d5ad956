// `mcdl-cardsim` over ptys with a registry tree: a DIAG reset makes the card's ports
// vanish and reappear under new numbers, and polling FindLinePorts finds them.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "DiagProbe.h"
#include "RegistryFixture.h"
#include "device/PortDiscovery.h"
#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"
#include "platform/PortLinks.h"

// Passed to posix_spawn so the simulator runs with the test's own environment.
extern char** environ;

namespace {

// Each test starts its own simulator process in a fresh temporary directory and stops it in
// TearDown.
class CardSimReenumeration : public ::testing::Test {
protected:
    void SetUp() override {
        // The scale matches the simulator's --time-scale of 0.1, so the Clock waits on both sides
        // shrink by the same factor.
        Clock::SetScale(0.1);
        // Set before the spawn so the test's port lookups and the simulator's --port-dir name the
        // same directory.
        DeviceNamespace::SetPortDir(dir_ / "ports");
        const std::string ready = dir_ / "ready";
        std::vector<std::string> args = {std::string(MCDL_BINARY_DIR) + "/mcdl-cardsim",
                                         "--port-dir",
                                         dir_ / "ports",
                                         "--registry",
                                         dir_ / "registry",
                                         "--location",
                                         "1-4",
                                         "--off-bus-ms",
                                         "2000",
                                         "--time-scale",
                                         "0.1",
                                         "--esn",
                                         "C0FFEE01",
                                         "--ready-file",
                                         ready};
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        // argv points into the strings held by args, so args must stay alive until posix_spawn has
        // returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The simulator's output goes to files so that failed assertions can print sim.err and
        // sim.out.
        posix_spawn_file_actions_addopen(&actions, 1, (dir_ / "sim.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (dir_ / "sim.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(posix_spawn(&sim_, argv[0], &actions, nullptr, argv.data(), environ), 0)
            << "build mcdl-cardsim first";
        posix_spawn_file_actions_destroy(&actions);
        // Waits at most 1000 × 10 ms, about 10 s of real time, because this sleep bypasses the
        // scaled Clock.
        for (int i = 0; i < 1000 && !std::filesystem::exists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(std::filesystem::exists(ready)) << Read(dir_ / "sim.err");
        std::istringstream line(Read(ready));
        // The ready file holds the location, the DIAG port and the data port, separated by
        // whitespace.
        line >> location_ >> diagPort_ >> dataPort_;
    }
    void TearDown() override {
        // sim_ stays -1 when the spawn failed, so no signal is sent to a bogus pid.
        if (sim_ > 0) {
            ::kill(sim_, SIGTERM);
            ::waitpid(sim_, nullptr, 0);
        }
        // Cleared so that later tests do not inherit this test's port directory.
        DeviceNamespace::SetPortDir("");
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    TempDir dir_;
    // Declared after dir_ so that the temporary directory exists before the tree is built on it.
    RegistryTree tree_{dir_ / "registry"};
    pid_t sim_ = -1;
    std::string location_;
    int diagPort_ = 0, dataPort_ = 0;
};

TEST_F(CardSimReenumeration, ResetMakesThePortsVanishAndReappearUnderNewNumbers) {
    int32_t diag = 0, data = 0;
    // The empty location asks for an unbound lookup.
    ASSERT_TRUE(FindLinePorts(tree_, "", diag, data));
    EXPECT_EQ(diag, diagPort_);
    EXPECT_EQ(data, dataPort_);
    uint32_t esn = 0;
    ASSERT_TRUE(ReadEsnOnPort(diag, esn));
    EXPECT_EQ(esn, 0xC0FFEE01u);

    // A found result is taken only after a search has failed, so the ports from before the reset
    // cannot be mistaken for the new ones.
    ASSERT_TRUE(ResetOverDiag(diag));
    // The search of a line job after a reset: poll until the DIAG port is reported.
    bool vanished = false;
    int32_t newDiag = 0, newData = 0;
    uint32_t start = Clock::NowMs();
    // The 60000 ms limit is in Clock time, which the 0.1 scale shortens.
    while (Clock::Since(start) < 60000) {
        int32_t d = 0, a = 0;
        bool found = FindLinePorts(tree_, location_, d, a);
        if (!found) vanished = true;
        if (found && vanished) {
            newDiag = d;
            newData = a;
            break;
        }
        Clock::Sleep(100);
    }
    ASSERT_TRUE(vanished) << "the ports never left the registry";
    ASSERT_NE(newDiag, 0) << Read(dir_ / "sim.out");
    EXPECT_NE(newDiag, diag);
    EXPECT_NE(newDiag, data);
    EXPECT_NE(newData, data);
    // The old numbers must be gone from the port links and the new DIAG number must be listed.
    std::map<int, std::string> links = ReadPortLinks(dir_ / "ports");
    EXPECT_EQ(links.count(diag), 0u);
    EXPECT_EQ(links.count(data), 0u);
    EXPECT_EQ(links.count(newDiag), 1u);
    ASSERT_TRUE(ReadEsnOnPort(newDiag, esn));
    EXPECT_EQ(esn, 0xC0FFEE01u);
}

}  // namespace
