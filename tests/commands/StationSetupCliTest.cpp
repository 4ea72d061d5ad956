// What `mcdl` says about the station's own set-up before it touches a card: where its
// files are, another station holding the lock, and configuration it cannot use.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ViewCommandTexts.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

class StationSetupCli : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"registry", "program", "system", "ports"}) fs::create_directories(dir_ / sub);
    }

    // mcdl as given; out holds both outputs.
    Outcome Mcdl(const std::vector<std::string>& args) {
        std::vector<std::string> all = {cli_process::Program("mcdl")};
        all.insert(all.end(), args.begin(), args.end());
        Outcome outcome = cli_process::Run(all, dir_, 120);
        outcome.out += outcome.err;
        return outcome;
    }
    // With the scratch station's directories (each command takes those it uses).
    Outcome Directories(std::vector<std::string> args) {
        args.insert(args.end(), {"--program-dir", Dir("program"), "--system-dir", Dir("system")});
        return Mcdl(args);
    }
    // A station command, its clock sped up unless scale is false.
    Outcome Station(std::vector<std::string> args, bool scale = true) {
        args.insert(args.end(), {"--registry", Dir("registry"), "--port-dir", Dir("ports")});
        if (scale) args.insert(args.end(), {"--time-scale", "0.05"});
        return Directories(args);
    }
    std::string Dir(const std::string& name) const { return (dir_ / name).string(); }
    void Write(const std::string& name, const std::string& content) {
        std::ofstream(dir_ / name, std::ios::binary) << content;
    }

    cli_process::TestDirectory directory_{"mcdl-setup-cli"};
    const fs::path dir_ = directory_.Path();
};

// Sets an environment variable for one test; mcdl inherits it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedVariable() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST_F(StationSetupCli, PathsNamesEveryDirectoryAndTheLockFile) {
    const std::string lock = Dir("run") + "/" + kSingleInstanceName + ".lock";
    Outcome text = Directories({"paths", "--port-dir", Dir("ports"), "--registry", Dir("registry")});
    ASSERT_EQ(text.exitCode, 0) << text.out;
    EXPECT_EQ(text.out, "program  " + Dir("program") + "\n" +      //
                            "system   " + Dir("system") + "\n" +   //
                            "nv       " + Dir("program") + "\n" +  //
                            "logs     " + Dir("system") + "/Logs\n" + "archive  " + Dir("program") +
                            "/NvArchive\n" +                     //
                            "lock     " + lock + "\n" +          //
                            "ports    " + Dir("ports") + "\n" +  //
                            "registry " + Dir("registry") + "\n");
    Outcome json = Directories({"paths", "--json", "--port-dir", Dir("ports")});
    ASSERT_EQ(json.exitCode, 0) << json.out;
    EXPECT_EQ(json.out, "{\"program\":\"" + Dir("program") + "\",\"system\":\"" + Dir("system") + "\",\"nv\":\"" +
                            Dir("program") + "\",\"logs\":\"" + Dir("system") + "/Logs\",\"archive\":\"" +
                            Dir("program") + "/NvArchive\",\"lock\":\"" + lock + "\",\"ports\":\"" + Dir("ports") +
                            "\",\"registry\":\"\"}\n");
}

// The refused command names the lock file and the process holding it.
TEST_F(StationSetupCli, AnotherStationIsNamedByItsLockFileAndProcess) {
    const std::string lock = Dir("run") + "/" + kSingleInstanceName + ".lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const std::string pid = std::to_string(::getpid());
    ASSERT_EQ(::write(fd, (pid + "\n").data(), pid.size() + 1), static_cast<ssize_t>(pid.size() + 1));

    Outcome refused = Station({"watch", "--line", "1", "--for", "0"});
    ::close(fd);
    EXPECT_EQ(refused.exitCode, 2) << refused.out;
    EXPECT_NE(refused.out.find("mcdl watch: another station runs on this machine (process " + pid + ", lock file " +
                               lock + "); close it first"),
              std::string::npos)
        << refused.out;
}

// One station per machine: a station started with another runtime directory (as
// another user's would be) meets the first one's lock and is refused, naming it.
TEST_F(StationSetupCli, StationWithAnotherRuntimeDirectoryIsRefused) {
    const std::string lock = Dir("run") + "/" + kSingleInstanceName + ".lock";
    cli_process::RunningProgram first({cli_process::Program("mcdl"), "watch", "--line", "1", "--for", "600",
                                       "--program-dir", Dir("program"), "--system-dir", Dir("system"), "--registry",
                                       Dir("registry"), "--port-dir", Dir("ports"), "--time-scale", "0.05"},
                                      dir_);
    std::string holder;
    for (int i = 0; i < 3000 && holder.find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        holder = cli_process::ReadFile(lock);
    }
    ASSERT_NE(holder.find('\n'), std::string::npos) << "the first station never took the lock";
    holder.pop_back();

    fs::create_directories(dir_ / "run2");
    ScopedVariable runtime("XDG_RUNTIME_DIR", Dir("run2").c_str());
    Outcome refused = Station({"watch", "--line", "1", "--for", "0"});
    EXPECT_EQ(refused.exitCode, 2) << refused.out;
    EXPECT_NE(refused.out.find("mcdl watch: another station runs on this machine (process " + holder + ", lock file " +
                               lock + "); close it first"),
              std::string::npos)
        << refused.out;
}

// Configuration the station cannot use stops the command before it starts, with the
// file (and line) named.
TEST_F(StationSetupCli, BrokenConfigurationIsAnError) {
    {
        ScopedVariable scale("MCDL_TIME_SCALE", "fast");
        Outcome wrong = Station({"watch", "--line", "1", "--for", "0"}, false);
        EXPECT_EQ(wrong.exitCode, 2) << wrong.out;
        EXPECT_NE(wrong.out.find("mcdl watch: MCDL_TIME_SCALE needs a number above 0, not \"fast\""), std::string::npos)
            << wrong.out;
        // The option wins over the variable.
        Outcome option = Station({"watch", "--line", "1", "--for", "0"});
        EXPECT_EQ(option.exitCode, 0) << option.out;
    }

    const std::string config = Dir("program") + "/MultiCDMADownLoad.ini";
    Write("program/MultiCDMADownLoad.ini", "[lineBindings]\nline1=1-1.3\nline 2 = 1-1.4\n");
    for (const std::vector<std::string>& command : {std::vector<std::string>{"bind", "--program-dir", Dir("program")},
                                                    {"records"},
                                                    {"watch", "--line", "1", "--for", "0"}}) {
        Outcome refused = command.front() == "watch"     ? Station(command)
                          : command.front() == "records" ? Directories(command)
                                                         : Mcdl(command);
        EXPECT_EQ(refused.exitCode, 2) << command.front() << refused.out;
        EXPECT_NE(refused.out.find("mcdl " + command.front() + ": " + config +
                                   ":3: line binding \"line 2\": the lines are line1 to line8"),
                  std::string::npos)
            << command.front() << refused.out;
    }
}

// A damaged settings file is no reason to stop: a warning on standard error, the file
// kept beside, the defaults used.
TEST_F(StationSetupCli, DamagedSettingsFileIsKeptAsideWithAWarning) {
    const std::string settings = Dir("program") + "/WCDMA_DL_Setting.cfg";
    Write("program/WCDMA_DL_Setting.cfg", "0123456789");
    Outcome watched = Station({"watch", "--line", "1", "--for", "0"});
    EXPECT_EQ(watched.exitCode, 0) << watched.out;
    EXPECT_NE(watched.err.find("mcdl watch: The settings file " + settings +
                               " is damaged (10 bytes, not 57772). It was "
                               "kept as " +
                               settings + ".bad and the default settings are used."),
              std::string::npos)
        << watched.out;
    EXPECT_EQ(cli_process::ReadFile(settings + ".bad"), "0123456789");
    EXPECT_EQ(fs::file_size(settings), 57772u);  // written again at the end, valid
}

// A default NV file that cannot serve is refused before any card is waited for, in the
// station's language.
TEST_F(StationSetupCli, DefaultNvFileIsCheckedFirst) {
    const std::string missing = Dir("none.nvm");
    Outcome english = Station({"restore-nv", "--line", "1", "--nv-handling", "3", "--default-nv", missing});
    EXPECT_EQ(english.exitCode, 2) << english.out;
    EXPECT_NE(english.out.find("mcdl restore-nv: The default NV file " + missing + " does not exist."),
              std::string::npos)
        << english.out;

    Write("cut.nvm", std::string(200, '\0'));
    Outcome cut = Station({"restore-nv", "--line", "1", "--nv-handling", "3", "--default-nv", Dir("cut.nvm")});
    EXPECT_EQ(cut.exitCode, 2) << cut.out;
    EXPECT_NE(cut.out.find("is no NV file: its length 200 is not a whole number of 136-byte records."),
              std::string::npos)
        << cut.out;

    // A settings file in Chinese: the message follows it.
    std::string settings(57772, '\0');
    settings[0] = 1;
    Write("program/WCDMA_DL_Setting.cfg", settings);
    Outcome chinese = Station({"restore-nv", "--line", "1", "--nv-handling", "3", "--default-nv", missing});
    EXPECT_EQ(chinese.exitCode, 2) << chinese.out;
    EXPECT_NE(chinese.out.find("mcdl restore-nv: 缺省NV文件 " + missing + " 不存在。"), std::string::npos)
        << chinese.out;
}

}  // namespace
