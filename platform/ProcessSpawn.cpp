/*
 * Starts programs with posix_spawn and deals with their ends. Spawn builds argv and the merged
 * environment, sets where the standard streams go and resets signal state. The public calls differ
 * in who reaps the child: SpawnDetached and SpawnDetachedReading leave it to a detached thread,
 * the latter also relaying output through a pipe. RunQuietly polls for the exit itself and kills
 * the child on timeout.
 */
#include "platform/ProcessSpawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/Clock.h"
#include "platform/ErrnoText.h"

extern char** environ;

namespace {

// Drops each inherited entry whose name an extra entry also sets, then appends the extras. For
// example, LANG=C in environ with an extra LANG=de_DE leaves only the extra, at the end.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& x : extra) replaced = replaced || x.substr(0, x.find('=')) == name;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

// The pointers point into the strings of words, so words must outlive them unchanged. The trailing
// null ends the argv or envp list.
std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> p;
    p.reserve(words.size() + 1);
    for (auto& w : words) p.push_back(w.data());
    p.push_back(nullptr);
    return p;
}

// Where a started program's standard streams go.
struct Streams {
    bool quiet = false;  // all three on /dev/null
    int outputFd = -1;   // when set: input from /dev/null, output and error into this descriptor
};

pid_t Spawn(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& extraEnv,
            Streams streams, std::string& error) {
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> env = MergedEnvironment(extraEnv);
    std::vector<char*> argvp = Pointers(argv), envp = Pointers(env);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (streams.quiet) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    } else if (streams.outputFd >= 0) {
        // The copies made by dup2 stay open across exec; the pipe's own ends do not.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, streams.outputFd, 1);
        posix_spawn_file_actions_adddup2(&actions, streams.outputFd, 2);
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The child starts with no blocked signals and every signal at its default action, so a mask
    // or an ignored signal of this process is not passed on.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence ErrnoText(rc).
    int rc = posix_spawn(&pid, path.c_str(), &actions, &attr, argvp.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + path + ": " + ErrnoText(rc);
        return -1;
    }
    return pid;
}

}  // namespace

pid_t SpawnDetached(const std::string& path, const std::vector<std::string>& args,
                    const std::vector<std::string>& extraEnv, std::string& error) {
    // Default Streams leave the child on this process's own standard streams.
    pid_t pid = Spawn(path, args, extraEnv, Streams{}, error);
    if (pid > 0) {
        std::thread([pid] {
            int status = 0;
            // Retries on EINTR until the child is reaped; the thread exists only for this wait.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
    return pid;
}

namespace {

constexpr size_t kLongestOutputLine = 4096;

// Reads the program's output to its end (every writer has closed the pipe), one line at
// a time, then reaps it.
void RelayOutput(int fd, pid_t pid, const std::function<void(const std::string&)>& output) {
    std::string line;
    auto flush = [&] {
        // A trailing carriage return is dropped, so CRLF output gives the same lines as LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (output) output(line);
        line.clear();
    };
    char buffer[1024];
    for (;;) {
        // read returns 0 only once every copy of the write end is closed, including copies held by
        // the child's own children.
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                flush();
                continue;
            }
            line += buffer[i];
            if (line.size() >= kLongestOutputLine) flush();
        }
    }
    if (!line.empty()) flush();
    ::close(fd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
}

}  // namespace

pid_t SpawnDetachedReading(const std::string& path, const std::vector<std::string>& args,
                           const std::vector<std::string>& extraEnv, std::function<void(const std::string&)> output,
                           std::string& error) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = "cannot start " + path + ": " + ErrnoText(errno);
        return -1;
    }
    pid_t pid = Spawn(path, args, extraEnv, Streams{.outputFd = pipeFds[1]}, error);
    ::close(pipeFds[1]);
    if (pid <= 0) {
        ::close(pipeFds[0]);
        return pid;
    }
    // The thread takes over the read end; it closes that end and reaps the child when the output
    // ends.
    std::thread([fd = pipeFds[0], pid, output = std::move(output)] { RelayOutput(fd, pid, output); }).detach();
    return pid;
}

int RunQuietly(const std::string& path, const std::vector<std::string>& args, uint32_t timeoutMs) {
    std::string error;
    pid_t pid = Spawn(path, args, {}, Streams{.quiet = true}, error);
    if (pid <= 0) return -1;
    uint32_t start = Clock::NowMs();
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child still runs. Polling every 10 ms, a timeoutMs of 500
        // gives about 50 checks.
        pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (done < 0 && errno != EINTR) return -1;
        if (Clock::Since(start) >= timeoutMs) {
            ::kill(pid, SIGKILL);
            // The killed child is still reaped, so it leaves no zombie.
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
            return -1;
        }
        Clock::Sleep(10);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string FindSystemProgram(const std::string& name) {
    // A name with a slash is refused, so only a bare name is looked up, and only in these
    // directories, in this order.
    if (name.empty() || name.find('/') != std::string::npos) return {};
    for (const char* dir : {"/usr/sbin", "/sbin", "/usr/bin", "/bin"}) {
        std::string path = std::string(dir) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0) return path;
    }
    return {};
}
