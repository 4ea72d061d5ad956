// How `mcdl` answers its help words, its version and its usage errors: the real
// program, run as service staff run it. An error is one line on stderr that names the
// whole command, and exit code 2.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

// Gives every test its own directory. The environment set here is inherited by each spawned
// `mcdl`, because Spawn passes environ to posix_spawn.
class UsageCli : public ::testing::Test {
protected:
    // setenv changes the whole test process, so these values stay for later tests until the next
    // SetUp overwrites them. The TestDirectory member has already set XDG_RUNTIME_DIR and
    // MCDL_LOCK_DIR by the time this runs.
    void SetUp() override {
        for (const char* sub : {"program", "system"}) fs::create_directories(dir_ / sub);
        setenv("MCDL_PROGRAM_DIR", (dir_ / "program").c_str(), 1);
        setenv("MCDL_SYSTEM_DIR", (dir_ / "system").c_str(), 1);
    }
    // Run truncates cli.out and cli.err in dir_ on each call, so an Outcome holds only that run's
    // output. A run still going after 60 s is killed, fails the test and yields exit code -1.
    Outcome Mcdl(const std::vector<std::string>& args) {
        std::vector<std::string> all = {cli_process::Program("mcdl")};
        all.insert(all.end(), args.begin(), args.end());
        return cli_process::Run(all, dir_, 60);
    }

    // directory_ must stay declared before dir_: members are built in declaration order, and dir_
    // copies the path of an already constructed TestDirectory.
    cli_process::TestDirectory directory_{"mcdl-usage-cli"};
    const fs::path dir_ = directory_.Path();
};

// Rebuilds the command as typed, for failure messages: {"card", "info"} gives "mcdl card info".
// Arguments are not quoted.
std::string Joined(const std::vector<std::string>& args) {
    std::string text = "mcdl";
    for (const auto& a : args) text += " " + a;
    return text;
}

// Every case must give the expected exit code, an empty stderr and each listed text somewhere in
// stdout. A bare `mcdl` or `mcdl card` exits 2 yet still prints its usage on stdout.
TEST_F(UsageCli, HelpAndVersionGoToStdout) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::vector<std::string> shown;  // each somewhere in stdout
    } cases[] = {
        {{"-h"}, 0, {"usage: mcdl <command>", "  card info ", "`mcdl help <command>`"}},
        {{"--help"}, 0, {"usage: mcdl <command>", "  records "}},
        {{"help"}, 0, {"usage: mcdl <command>"}},
        {{}, 2, {"usage: mcdl <command>"}},
        {{"--version"}, 0, {"mcdl (MultiCDMADownLoad) "}},
        {{"help", "card", "info"}, 0, {"usage: mcdl card info [options]\n", "--diag-port N"}},
        {{"help", "records"}, 0, {"usage: mcdl records [options]\n", "--json"}},
        {{"records", "--help"}, 0, {"usage: mcdl records [options]\n"}},
        {{"card", "--help"}, 0, {"usage: mcdl card <command>", "\n  info ", "\n  nv-read ", "\n  efs-put "}},
        {{"card", "-h"}, 0, {"\n  nv-write ", "\n  efs-get "}},
        {{"help", "card"}, 0, {"usage: mcdl card <command>", "\n  info "}},
        {{"card"}, 2, {"usage: mcdl card <command>"}},
    };
    for (const Case& c : cases) {
        const Outcome o = Mcdl(c.args);
        EXPECT_EQ(o.exitCode, c.exitCode) << Joined(c.args) << "\n" << o.err;
        EXPECT_EQ(o.err, "") << Joined(c.args);
        for (const std::string& text : c.shown)
            EXPECT_NE(o.out.find(text), std::string::npos) << Joined(c.args) << " lacks \"" << text << "\":\n" << o.out;
    }
    // regex_match must cover the whole output: "mcdl (MultiCDMADownLoad) 1.4\n" passes, while "...
    // 1\n" (a single number) or any trailing text fails.
    const Outcome version = Mcdl({"--version"});
    EXPECT_TRUE(std::regex_match(version.out, std::regex(R"(mcdl \(MultiCDMADownLoad\) \d+(\.\d+)+\n)")))
        << version.out;
}

// Each case is a separate process, which must exit 2, leave stdout empty and write exactly the
// expected text, newline included, as the whole of stderr.
TEST_F(UsageCli, ErrorsAreOneLineNamingTheWholeCommand) {
    struct Case {
        std::vector<std::string> args;
        std::string error;  // the whole of stderr
    } cases[] = {
        {{"nosuch"}, "mcdl: unknown command \"nosuch\"; `mcdl --help` lists the commands\n"},
        {{"-x"}, "mcdl: unknown option -x; `mcdl --help` lists the commands\n"},
        {{"help", "card", "nosuch"}, "mcdl help: unknown command \"card nosuch\"; `mcdl --help` lists the commands\n"},
        {{"card", "nosuch"}, "mcdl card: unknown command \"nosuch\"; `mcdl card --help` lists its commands\n"},
        {{"card", "info"}, "mcdl card info: --diag-port is required\n"},
        {{"card", "info", "--diag-port", "x"}, "mcdl card info: --diag-port needs a number from 1 to 255, not \"x\"\n"},
        {{"card", "info", "--diag-port", "5", "--time-scale", "0"},
         "mcdl card info: --time-scale needs a number above 0, not \"0\"\n"},
        {{"card", "info", "--bogus"}, "mcdl card info: unknown option --bogus\n"},
        {{"card", "info", "-v"}, "mcdl card info: unknown option -v\n"},
        {{"card", "info", "--json=yes"}, "mcdl card info: --json takes no value\n"},
        {{"card", "info", "extra"},
         "mcdl card info: unexpected argument \"extra\" (`mcdl card info --help` lists the options)\n"},
        {{"card", "nv-read", "7", "--diag-port"}, "mcdl card nv-read: --diag-port needs N\n"},
        {{"card", "nv-read", "7", "--diag-port", "--json"}, "mcdl card nv-read: --diag-port needs N\n"},
        {{"probe"}, "mcdl probe: --diag-port is required\n"},
        {{"run", "--lines", "0,9"}, "mcdl run: --lines 0,9: \"0\", \"9\" are not lines from 1 to 8\n"},
        {{"run", "--lines", "1,x,3"}, "mcdl run: --lines 1,x,3: \"x\" is not a line from 1 to 8\n"},
        {{"run", "--lines", "2,2"}, "mcdl run: --lines 2,2: line 2 is listed twice\n"},
        {{"run"}, "mcdl run: --lines N,N,... is needed (lines 1 to 8, each once)\n"},
        {{"watch", "--lines", "9"}, "mcdl watch: --lines 9: \"9\" is not a line from 1 to 8\n"},
        {{"download", "--firmware", "release"}, "mcdl download: --line N is needed (1 to 8)\n"},
        {{"backup-nv", "--line", "0"}, "mcdl backup-nv: --line needs a number from 1 to 8, not \"0\"\n"},
        {{"records", "--last", "0"}, "mcdl records: --last needs a number from 1 to 1000000, not \"0\"\n"},
        {{"bind", "LOC"}, "mcdl bind: --line N is required\n"},
        // "--" ends the options: what follows is an argument even when it starts with '-'.
        {{"bind", "--line", "1", "--", "-x/y"},
         "mcdl bind: \"-x/y\" is not a location: use one that `mcdl ports --list` shows (letters, digits, \".\", "
         "\"-\", \"_\", \":\")\n"},
    };
    for (const Case& c : cases) {
        const Outcome o = Mcdl(c.args);
        EXPECT_EQ(o.exitCode, 2) << Joined(c.args) << "\n" << o.err;
        EXPECT_EQ(o.err, c.error) << Joined(c.args);
        EXPECT_EQ(o.out, "") << Joined(c.args);
    }
}

// A line bound to a location where no card is now is bound all the same (a hub port may
// be empty for the moment), with a warning that lists the locations present.
class BindCli : public ::testing::Test {
protected:
    // The simulator publishes two cards' ports under ports and lists them in registry. Start waits
    // up to 500 × 20 ms for its ready file. empty-registry is never written by the simulator; it
    // stands for a machine with no card.
    void SetUp() override {
        for (const char* sub : {"ports", "registry", "empty-registry", "program"}) fs::create_directories(dir_ / sub);
        ASSERT_TRUE(sim_.Start(dir_, {"--port-dir", (dir_ / "ports").string(), "--registry",
                                      (dir_ / "registry").string(), "--cards", "2"}));
    }
    // The registry, port and program places are appended to every call, so a binding made by one
    // run is what the next run lists. registry names a subdirectory of dir_.
    Outcome Bind(std::vector<std::string> args, const char* registry = "registry") {
        args.insert(args.begin(), {cli_process::Program("mcdl"), "bind"});
        args.insert(args.end(), {"--registry", (dir_ / registry).string(), "--port-dir", (dir_ / "ports").string(),
                                 "--program-dir", (dir_ / "program").string()});
        return cli_process::Run(args, dir_, 60);
    }

    cli_process::TestDirectory directory_{"mcdl-bind-cli"};
    const fs::path dir_ = directory_.Path();
    // Declared after directory_, so it is destroyed first: the simulator is stopped before the
    // directory holding its ports is removed.
    cli_process::CardSimProcess sim_;
};

TEST_F(BindCli, LocationNotPresentIsBoundWithAWarning) {
    Outcome o = Bind({"--line", "1", "sim-2"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "Line 1 bound to sim-2\n");
    EXPECT_EQ(o.err, "");

    o = Bind({"--line", "2", "1-1.9"});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.out, "Line 2 bound to 1-1.9\n");
    EXPECT_EQ(o.err, "mcdl bind: warning: no card is present at 1-1.9 now; cards are present at sim-1, sim-2\n");

    o = Bind({"--line", "3", "sim-1"}, "empty-registry");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "mcdl bind: warning: no card is present at sim-1 now; no card is present at all\n");

    o = Bind({"--line", "3", "--none"}, "empty-registry");
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_EQ(o.err, "");

    o = Bind({});
    EXPECT_EQ(o.exitCode, 0) << o.err;
    EXPECT_NE(o.out.find("Line 1: sim-2\nLine 2: 1-1.9\nLine 3: unbound\n"), std::string::npos) << o.out;
}

}  // namespace
