#pragma once
// The built programs (`mcdl`, `mcdl-cardsim`) run as child processes, as service staff
// run them: no shell, the output in files, a time limit on every run.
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

extern char** environ;

namespace cli_process {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

inline std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Starts a program with its output in files; -1 when it could not be started.
inline pid_t Spawn(const std::vector<std::string>& args, const fs::path& out, const fs::path& err) {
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

// Waits up to limitSeconds of real time (a generous bound for a loaded machine) for the
// program to end; one still running then is killed and fails the test.
inline int WaitForExit(pid_t pid, const std::vector<std::string>& args, int limitSeconds) {
    int status = 0;
    for (int i = 0; i < limitSeconds * 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << args[0] << (args.size() > 1 ? " " + args[1] : std::string()) << " did not end";
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a program to its end within limitSeconds of real time.
inline Outcome Run(const std::vector<std::string>& args, const fs::path& dir, int limitSeconds) {
    Outcome outcome;
    const fs::path out = dir / "cli.out";
    const fs::path err = dir / "cli.err";
    pid_t pid = Spawn(args, out, err);
    EXPECT_GT(pid, 0) << args[0];
    if (pid <= 0) return outcome;
    outcome.exitCode = WaitForExit(pid, args, limitSeconds);
    outcome.out = ReadFile(out);
    outcome.err = ReadFile(err);
    return outcome;
}

// A program left running while the test watches its output and signals it (Ctrl-C is
// SIGINT); killed at the end of the test if it is still running.
class RunningProgram {
public:
    RunningProgram(std::vector<std::string> args, const fs::path& dir)
        : args_(std::move(args)), out_(dir / "cli.out"), err_(dir / "cli.err") {
        pid_ = Spawn(args_, out_, err_);
        EXPECT_GT(pid_, 0) << args_[0];
    }
    ~RunningProgram() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    // Waits up to limitSeconds until the output holds text; fails when the program ended
    // or the time ran out first.
    ::testing::AssertionResult WaitForOutput(const std::string& text, int limitSeconds) {
        for (int i = 0; pid_ > 0 && i < limitSeconds * 50; ++i) {
            if (ReadFile(out_).find(text) != std::string::npos) return ::testing::AssertionSuccess();
            if (Ended()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return ::testing::AssertionFailure() << "no \"" << text << "\" in:\n" << ReadFile(out_) << ReadFile(err_);
    }
    void Signal(int signal) {
        if (pid_ > 0) kill(pid_, signal);
    }
    // Its end, within limitSeconds of real time.
    Outcome Wait(int limitSeconds) {
        Outcome outcome;
        if (pid_ > 0) outcome.exitCode = WaitForExit(pid_, args_, limitSeconds);
        pid_ = -1;
        outcome.out = ReadFile(out_);
        outcome.err = ReadFile(err_);
        return outcome;
    }

private:
    // Whether it has ended, leaving its exit status for Wait.
    bool Ended() {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_;
    }

    std::vector<std::string> args_;
    fs::path out_, err_;
    pid_t pid_ = -1;
};

inline std::string Program(const char* name) { return std::string(MCDL_BINARY_DIR) + "/" + name; }

// A test's own directory (removed at the end) with the station's runtime place and its
// machine-wide lock place inside it, so the single-instance lock of one test never meets
// another test's station (or a station running on the machine).
class TestDirectory {
public:
    explicit TestDirectory(const char* prefix) {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
        fs::create_directories(path_ / "run");
        fs::permissions(path_ / "run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("XDG_RUNTIME_DIR", (path_ / "run").c_str(), 1);
        setenv("MCDL_LOCK_DIR", (path_ / "run").c_str(), 1);
    }
    ~TestDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TestDirectory(const TestDirectory&) = delete;
    TestDirectory& operator=(const TestDirectory&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// `mcdl-cardsim` running until the end of the test; Start waits for its ready file.
class CardSimProcess {
public:
    CardSimProcess() = default;
    ~CardSimProcess() { Stop(); }
    CardSimProcess(const CardSimProcess&) = delete;
    CardSimProcess& operator=(const CardSimProcess&) = delete;

    ::testing::AssertionResult Start(const fs::path& dir, std::vector<std::string> args) {
        const fs::path ready = dir / "ready";
        args.insert(args.begin(), Program("mcdl-cardsim"));
        args.insert(args.end(), {"--ready-file", ready.string()});
        pid_ = Spawn(args, dir / "sim.out", dir / "sim.err");
        if (pid_ <= 0) return ::testing::AssertionFailure() << "mcdl-cardsim did not start";
        for (int i = 0; i < 500 && !fs::exists(ready); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!fs::exists(ready)) return ::testing::AssertionFailure() << ReadFile(dir / "sim.err");
        return ::testing::AssertionSuccess();
    }
    // The cards stop answering, as hung cards do (the ports stay); Stop ends them anyway.
    void Freeze() {
        if (pid_ > 0) kill(pid_, SIGSTOP);
    }
    void Stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

}  // namespace cli_process
