// Processes found and ended by program file name, without regard to case.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/ProcessList.h"
#include "platform/ProcessSpawn.h"

namespace {

class ProcessList : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mcdl-proc-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // A running program named like the card maker's dashboard.
    void StartDashboard() {
        std::string sleepProgram = FindSystemProgram("sleep");
        ASSERT_FALSE(sleepProgram.empty());
        const std::string exe = dir_ + "/DashAgent.exe";
        std::filesystem::copy_file(sleepProgram, exe);
        char* argv[] = {const_cast<char*>(exe.c_str()), const_cast<char*>("60"), nullptr};
        pid_ = ::fork();
        if (pid_ == 0) {
            ::execv(exe.c_str(), argv);
            ::_exit(127);
        }
        ASSERT_GT(pid_, 0);
        // Until the exec has happened the child still carries this program's name.
        for (int i = 0; i < 200 && FindProcessId("DashAgent.exe") != pid_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::string dir_;
    pid_t pid_ = -1;
};

TEST_F(ProcessList, AbsentNameIsNotFoundAndNotEnded) {
    EXPECT_EQ(FindProcessId("NoSuchDashboard-5c1e.exe"), -1);
    EXPECT_EQ(KillProcessByName("NoSuchDashboard-5c1e.exe"), 0);
    EXPECT_EQ(FindProcessId("", "/proc"), -1);
    EXPECT_EQ(FindProcessId("DashAgent.exe", dir_ + "/no-proc"), -1);
}

TEST_F(ProcessList, MatchesWithoutRegardToCaseAndEndsTheProcess) {
    StartDashboard();
    EXPECT_EQ(FindProcessId("dashagent.EXE"), pid_);
    EXPECT_EQ(FindProcessId("DASHAGENT.exe"), pid_);
    EXPECT_EQ(FindProcessId("DashAgent"), -1);  // the whole file name, not a prefix
    EXPECT_NE(KillProcessByName("dashagent.EXE"), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid_, &status, 0), pid_);
    pid_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(KillProcessByName("DashAgent.exe"), 0);
}

// A program file counts as running only when a process executes that very file: the
// same name elsewhere or a link at the path does not.
TEST_F(ProcessList, ProgramFileRunsWhenAProcessExecutesThatFile) {
    const std::string proc = dir_ + "/proc";
    const std::string tool = dir_ + "/tool", other = dir_ + "/other/tool", link = dir_ + "/link";
    std::filesystem::create_directories(dir_ + "/other");
    std::filesystem::create_directories(proc + "/41");
    std::filesystem::create_directories(proc + "/self-ish");
    for (const std::string& file : {tool, other}) std::ofstream(file) << "program";
    std::filesystem::create_symlink(other, proc + "/41/exe");
    std::filesystem::create_symlink(tool, link);
    EXPECT_FALSE(IsProgramFileRunning(tool, proc));
    std::filesystem::create_directories(proc + "/1207");
    std::filesystem::create_symlink(tool, proc + "/1207/exe");
    EXPECT_TRUE(IsProgramFileRunning(tool, proc));
    EXPECT_FALSE(IsProgramFileRunning(link, proc));
    EXPECT_FALSE(IsProgramFileRunning(dir_ + "/missing", proc));
    EXPECT_FALSE(IsProgramFileRunning(tool, dir_ + "/no-proc"));
}

TEST(ProcessSpawn, RunsWithoutAShellAndBoundsTheWait) {
    // Shell syntax in an argument stays one plain word.
    std::string echo = FindSystemProgram("echo");
    ASSERT_FALSE(echo.empty());
    EXPECT_EQ(RunQuietly(echo, {"; exit 3"}, 5000), 0);
    EXPECT_EQ(RunQuietly("/nonexistent/program", {}, 5000), -1);
    std::string sleepProgram = FindSystemProgram("sleep");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunQuietly(sleepProgram, {"30"}, 200), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(FindSystemProgram("../bin/sh"), "");
}

}  // namespace
