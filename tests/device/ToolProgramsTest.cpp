// The tool programs: written with exactly their resource bytes, never through a link
// planted at their name, started without a shell, deleted at the end.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <mutex>
#include <thread>
#include <vector>

#include "RegistryFixture.h"
#include "device/ToolPrograms.h"
#include "platform/DebugOutput.h"
#include "platform/ProcessList.h"
#include "platform/ProcessSpawn.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ToolPrograms, WrittenFilesHaveExactlyTheResourceBytes) {
    TempDir dir;
    const struct {
        int id;
        std::string path;
        std::string built;
    } tools[] = {
        {kCdromToolResource, CdromToolPath(dir.Path()), std::string(MCDL_BINARY_DIR) + "/tools/CdromCmd"},
        {kDriverInstallerResource, DriverInstallerPath(dir.Path()),
         std::string(MCDL_BINARY_DIR) + "/tools/TXRDrvSetup"},
    };
    for (const auto& t : tools) {
        SCOPED_TRACE(t.path);
        ToolResource resource = FindToolResource(t.id);
        ASSERT_GT(resource.size, 0u);
        // The resource is the built tool program itself.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(resource.data), resource.size), ReadFile(t.built));
        ASSERT_TRUE(WriteToolResource(t.id, t.path));
        EXPECT_EQ(std::filesystem::file_size(t.path), resource.size);
        EXPECT_EQ(::access(t.path.c_str(), X_OK), 0);
        // Written again over the old copy: still exactly the resource.
        ASSERT_TRUE(WriteToolResource(t.id, t.path));
        EXPECT_EQ(std::filesystem::file_size(t.path), resource.size);
    }
    EXPECT_EQ(FindToolResource(164).size, 0u);
    EXPECT_FALSE(WriteToolResource(164, dir / "other"));
    EXPECT_FALSE(std::filesystem::exists(dir / "other"));
    EXPECT_FALSE(WriteToolResource(kCdromToolResource, dir / "missing/CdromCmd.exe"));
}

TEST(ToolPrograms, LinkPlantedAtTheNameDoesNotRedirectTheWrite) {
    TempDir dir;
    const std::string victim = dir / "victim";
    std::ofstream(victim) << "keep me";
    const std::string path = CdromToolPath(dir.Path());
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    ASSERT_TRUE(WriteToolResource(kCdromToolResource, path));
    EXPECT_EQ(ReadFile(victim), "keep me");
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    EXPECT_EQ(std::filesystem::file_size(path), FindToolResource(kCdromToolResource).size);
}

// A copy of the tool that is still running stays as it is and the write fails; once it
// has ended, the tool is written afresh.
TEST(ToolPrograms, RunningCopyIsLeftAloneAndTheWriteFails) {
    TempDir dir;
    const std::string path = CdromToolPath(dir.Path());
    const std::string sleepProgram = FindSystemProgram("sleep");
    ASSERT_FALSE(sleepProgram.empty());
    std::filesystem::copy_file(sleepProgram, path);
    const std::string runningBytes = ReadFile(path);
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("60"), nullptr};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(path.c_str(), argv);
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    // Until the exec has happened the child runs this test program.
    for (int i = 0; i < 1000 && !IsProgramFileRunning(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(IsProgramFileRunning(path));

    EXPECT_FALSE(WriteToolResource(kCdromToolResource, path));
    EXPECT_EQ(ReadFile(path), runningBytes);
    EXPECT_EQ(::kill(pid, 0), 0);

    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(WriteToolResource(kCdromToolResource, path));
    EXPECT_EQ(std::filesystem::file_size(path), FindToolResource(kCdromToolResource).size);
}

TEST(ToolPrograms, StartsWrittenToolsAndDeletesThemAfterwards) {
    TempDir dir;
    std::filesystem::create_directories(dir / "sys");
    ::setenv("MCDL_SYSFS_ROOT", (dir / "sys").c_str(), 1);  // an empty machine for the tool
    ASSERT_TRUE(WriteToolResource(kCdromToolResource, CdromToolPath(dir.Path())));
    EXPECT_TRUE(StartToolProgram(CdromToolPath(dir.Path()), "05C6:6000"));
    EXPECT_FALSE(StartToolProgram(dir / "nothing-there"));
    ASSERT_TRUE(WriteToolResource(kDriverInstallerResource, DriverInstallerPath(dir.Path())));
    DeleteToolFiles(dir.Path());
    EXPECT_FALSE(std::filesystem::exists(CdromToolPath(dir.Path())));
    EXPECT_FALSE(std::filesystem::exists(DriverInstallerPath(dir.Path())));
    DeleteToolFiles(dir.Path());  // neither present: nothing happens
    ::unsetenv("MCDL_SYSFS_ROOT");
}

// The card ids reach the started program in its environment, and nothing else is
// passed: a stand-in tool records its arguments and MCDL_USB_IDS.
TEST(ToolPrograms, StartedToolGetsTheCardIdsInItsEnvironment) {
    TempDir dir;
    const std::string record = dir / "record";
    const std::string tool = dir / "tool";
    std::ofstream(tool) << "#!/bin/sh\necho \"args=$#\" > " << record << ".new\necho \"ids=$MCDL_USB_IDS\" >> "
                        << record << ".new\nmv " << record << ".new " << record << "\n";
    ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
    ASSERT_TRUE(StartToolProgram(tool, "05C6:6000,12D1:1001"));
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) ::usleep(10000);
    EXPECT_EQ(ReadFile(record), "args=0\nids=05C6:6000,12D1:1001\n");
}

// What a tool prints, on either stream, is taken from it line by line: each line goes to
// the debug output and to the caller's output, marked with the tool's name unless the
// line names it already; none reaches this process's own streams.
TEST(ToolPrograms, ToolOutputGoesToTheDebugOutputAndTheCaller) {
    TempDir dir;
    std::mutex mutex;
    std::vector<std::string> debug, given;
    SetDebugOutputSink([&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        debug.push_back(text);
    });
    const std::string tool = dir / "Tool.exe";
    std::ofstream(tool) << "#!/bin/sh\necho 'Tool: on stdout'\necho 'on stderr' >&2\nprintf 'no line end'\n";
    ASSERT_EQ(::chmod(tool.c_str(), 0700), 0);
    ASSERT_TRUE(StartToolProgram(tool, "", [&](const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        given.push_back(text);
    }));
    for (int i = 0; i < 1000; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (given.size() >= 3) break;
        }
        ::usleep(10000);
    }
    SetDebugOutputSink(nullptr);
    std::lock_guard<std::mutex> lock(mutex);
    std::sort(given.begin(), given.end());
    EXPECT_EQ(given, (std::vector<std::string>{"Tool: no line end", "Tool: on stderr", "Tool: on stdout"}));
    std::sort(debug.begin(), debug.end());
    EXPECT_EQ(debug, given);
}

}  // namespace
