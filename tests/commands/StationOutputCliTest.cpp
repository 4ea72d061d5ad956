// What the station commands print, against `mcdl-cardsim`: live rows redrawn in place
// on a terminal (a pseudo-terminal here), one line per change of status or step into a
// pipe or file, and a JSON stream that the tool programs' own output never breaks.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sim/GeneratedRelease.h"
#include "tests/commands/CliProcess.h"
#include "tests/commands/JsonLines.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

constexpr const char* kOutputImei = "356938035643809";
constexpr const char* kOutputTimeScale = "0.05";
constexpr unsigned short kColumns = 100;

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The lines output leaves on the screen: its line ends less the lines the cursor was
// moved back up ("ESC [ N A").
int LinesLeft(const std::string& out) {
    int lines = static_cast<int>(std::count(out.begin(), out.end(), '\n'));
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
        size_t end = at + 2;
        while (end < out.size() && std::isdigit(static_cast<unsigned char>(out[end]))) ++end;
        if (end < out.size() && out[end] == 'A' && end > at + 2) lines -= std::stoi(out.substr(at + 2, end - at - 2));
    }
    return lines;
}

// Runs a program with its standard output and error on a pseudo-terminal of kColumns
// columns and returns all it wrote there (out) with its exit code, within limitSeconds.
Outcome RunOnTerminal(const std::vector<std::string>& args, int limitSeconds) {
    Outcome outcome;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return outcome;
    }
    const std::string slavePath = ::ptsname(master);
    winsize size{};
    size.ws_row = 40;
    size.ws_col = kColumns;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, slavePath.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The window size is the terminal's, set through either side.
    const int slave = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::ioctl(slave, TIOCSWINSZ, &size);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << args[0];
    // Read as it comes, or the program would block once the terminal's buffer is full.
    std::string out;
    std::thread reader([&] {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;  // EIO once every slave side is closed
            out.append(buffer, static_cast<size_t>(n));
        }
    });
    if (rc == 0) outcome.exitCode = cli_process::WaitForExit(pid, args, limitSeconds);
    ::close(slave);
    reader.join();
    ::close(master);
    // The terminal turns each line end into CR LF.
    outcome.out = out;
    return outcome;
}

class StationOutputCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"ports", "registry", "program", "system", "nv"}) fs::create_directories(dir_ / sub);
        GeneratedRelease release;
        release.amssBytes = 24 * 1024;
        std::string error;
        ASSERT_TRUE(release.Write((dir_ / "release").string(), error)) << error;
    }
    ::testing::AssertionResult PlugCard() {
        return sim_.Start(dir_, {"--port-dir", (dir_ / "ports").string(), "--registry", (dir_ / "registry").string(),
                                 "--imei", kOutputImei, "--time-scale", kOutputTimeScale});
    }
    // `mcdl <command> --line 1` on the test's station, with more options.
    std::vector<std::string> Mcdl(const std::string& command, std::vector<std::string> extra) const {
        std::vector<std::string> args = {cli_process::Program("mcdl"),
                                         command,
                                         "--line",
                                         "1",
                                         "--port-dir",
                                         (dir_ / "ports").string(),
                                         "--registry",
                                         (dir_ / "registry").string(),
                                         "--program-dir",
                                         (dir_ / "program").string(),
                                         "--system-dir",
                                         (dir_ / "system").string(),
                                         "--nv-dir",
                                         (dir_ / "nv").string(),
                                         "--time-scale",
                                         kOutputTimeScale};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    std::vector<std::string> Download(std::vector<std::string> extra = {}) const {
        extra.insert(extra.end(), {"--firmware", (dir_ / "release").string(), "--wait", "60"});
        return Mcdl("download", extra);
    }

    cli_process::TestDirectory directory_{"mcdl-output-cli"};
    const fs::path dir_ = directory_.Path();
    cli_process::CardSimProcess sim_;
};

// On a terminal the line is one row redrawn in place (the cursor moved back up over
// it), not a line per change: a download with its NV backup and restore writes a
// handful of lines, every row fits the terminal's width, and the summary table follows
// the rows' last state with the cursor shown again.
TEST_F(StationOutputCli, DownloadOnATerminalRedrawsItsRowInPlace) {
    ASSERT_TRUE(PlugCard());
    const Outcome run = RunOnTerminal(Download(), 180);
    EXPECT_EQ(run.exitCode, 0) << run.out;
    const std::string& out = run.out;
    EXPECT_GT(Count(out, "\x1b[1A"), 3u) << out;  // redrawn
    EXPECT_LT(LinesLeft(out), 12) << out;
    EXPECT_EQ(out.find("progress"), std::string::npos) << out;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        // Without its control sequences a row takes fewer columns than the terminal has.
        const size_t row = line.find("line 1  ");
        if (row != std::string::npos) {
            const size_t clear = line.find("\x1b[K", row);
            EXPECT_LT((clear == std::string::npos ? line.size() : clear) - row, size_t{kColumns}) << line;
        }
        start = end + 1;
    }
    const size_t shown = out.rfind("\x1b[?25h");
    ASSERT_NE(shown, std::string::npos) << out;
    EXPECT_NE(out.rfind("line 1  Pass", shown), std::string::npos) << out;
    const std::string summary = out.substr(shown);
    EXPECT_NE(summary.find("version before"), std::string::npos) << out;
    EXPECT_NE(summary.find(" Pass "), std::string::npos) << out;
    EXPECT_EQ(Count(out, "\x1b[?25l"), 1u);
}

// Into a file: one line per change of status or step, no progress lines, the NV items
// of the backup and of the restore one step each; --verbose prints every panel change.
TEST_F(StationOutputCli, DownloadIntoAFilePrintsOneLinePerChange) {
    ASSERT_TRUE(PlugCard());
    const Outcome run = cli_process::Run(Download(), dir_, 180);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string& out = run.out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    EXPECT_EQ(out.find("progress"), std::string::npos) << out;
    EXPECT_EQ(out.find("line 1 start"), std::string::npos) << out;
    EXPECT_EQ(Count(out, "message Backup NV Item ID ="), 1u) << out;
    EXPECT_EQ(Count(out, "message Restore NV Item ="), 1u) << out;
    // Parts whose names differ by a digit are steps of their own.
    EXPECT_EQ(Count(out, "message Download dsp1.mbn file..."), 1u) << out;
    EXPECT_EQ(Count(out, "message Download dsp2.mbn file..."), 1u) << out;
    EXPECT_EQ(Count(out, "line 1 status Running"), 1u) << out;
    EXPECT_NE(out.find("line 1 status Pass\n"), std::string::npos) << out;
    EXPECT_NE(out.find("line 1 result Pass\n"), std::string::npos) << out;
    EXPECT_LT(Count(out, "\n"), 60u) << out;
    EXPECT_NE(out.find("version before"), std::string::npos) << out;

    const Outcome verbose = cli_process::Run(Download({"--verbose"}), dir_, 180);
    ASSERT_EQ(verbose.exitCode, 0) << verbose.out << verbose.err;
    EXPECT_GT(Count(verbose.out, "line 1 progress "), 20u) << verbose.out;
    EXPECT_GT(Count(verbose.out, "message Backup NV Item ID ="), 10u);
}

// With no card, the device watch starts both tool programs, which fail on the test's
// machine tree (no CD-ROM of a card; the driver's id file cannot be written). Their
// lines go to the debug output (standard error here), never into the JSON stream.
TEST_F(StationOutputCli, JsonStreamStaysValidWhileTheToolsFail) {
    const fs::path sys = dir_ / "sys";
    fs::create_directories(sys / "class/block");
    fs::create_directories(sys / "bus/usb-serial/drivers/option1/new_id");  // not writable as a file
    fs::create_directories(sys / "bus/usb/devices/1-1");
    std::ofstream(sys / "bus/usb/devices/1-1/idVendor") << "05c6\n";
    std::ofstream(sys / "bus/usb/devices/1-1/idProduct") << "6000\n";
    ::setenv("MCDL_SYSFS_ROOT", sys.c_str(), 1);
    ::setenv("MCDL_DEBUG_OUTPUT", "stderr", 1);
    // The tools are written into the working directory: the current one with the log on.
    const fs::path previous = fs::current_path();
    fs::current_path(dir_);
    cli_process::RunningProgram backup(Mcdl("backup-nv", {"--json", "--wait", "600"}), dir_);
    ::unsetenv("MCDL_SYSFS_ROOT");
    ::unsetenv("MCDL_DEBUG_OUTPUT");
    fs::current_path(previous);

    bool toolsRan = false;
    for (int i = 0; i < 120 * 50 && !toolsRan; ++i) {
        const std::string err = cli_process::ReadFile(dir_ / "cli.err");
        toolsRan = err.find("CdromCmd: no card CD-ROM found") != std::string::npos &&
                   err.find("TXRDrvSetup: cannot register 05c6:6000") != std::string::npos;
        if (!toolsRan) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    backup.Signal(SIGTERM);
    const Outcome run = backup.Wait(60);
    EXPECT_TRUE(toolsRan) << run.err;
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("\"event\":\"result\""), std::string::npos) << run.out;
    EXPECT_EQ(json_lines::BadLines(run.out), "") << run.out;
    EXPECT_EQ(run.err.find("administrator rights"), std::string::npos) << run.err;  // the driver was there
}

}  // namespace
