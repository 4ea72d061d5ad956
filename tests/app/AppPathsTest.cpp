#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "app/AppPaths.h"
#include "app/SingleInstance.h"
#include "tests/records/TestFiles.h"

namespace {

// Sets environment variables for one test and puts the old values back afterwards.
class Environment {
public:
    void Set(const char* name, const std::optional<std::string>& value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name);
            saved_[name] = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        }
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~Environment() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    std::map<std::string, std::optional<std::string>> saved_;
};

TEST(AppPaths, OptionsBeforeEnvironmentBeforeDefaults) {
    TempDir dir;
    Environment env;
    env.Set("MCDL_PROGRAM_DIR", dir / "env-program");
    env.Set("MCDL_SYSTEM_DIR", dir / "env-system/");
    env.Set("MCDL_PORT_DIR", dir / "env-ports");
    env.Set("MCDL_REGISTRY", std::nullopt);

    AppPaths fromEnvironment = AppPaths::Resolve();
    EXPECT_EQ(fromEnvironment.programDir, dir / "env-program");
    EXPECT_EQ(fromEnvironment.systemDir, dir / "env-system");
    EXPECT_EQ(fromEnvironment.portDir, dir / "env-ports");
    EXPECT_EQ(fromEnvironment.registryRoot, "");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "env-program"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "env-system"));

    AppPathOverrides options;
    options.programDir = dir / "opt-program";
    options.systemDir = dir / "opt-system";
    options.registryRoot = dir / "registry";
    AppPaths fromOptions = AppPaths::Resolve(options);
    EXPECT_EQ(fromOptions.programDir, dir / "opt-program");
    EXPECT_EQ(fromOptions.systemDir, dir / "opt-system");
    EXPECT_EQ(fromOptions.portDir, dir / "env-ports");
    EXPECT_EQ(fromOptions.registryRoot, dir / "registry");
    EXPECT_EQ(fromOptions.InProgramDir("armprg.bin"), dir / "opt-program/armprg.bin");
    // The action logs belong to the station's state, wherever it was started.
    EXPECT_EQ(fromOptions.LogsDir(), dir / "opt-system/Logs");
    EXPECT_EQ(fromOptions.StartUpNvDir(), dir / "opt-program");
}

TEST(AppPaths, ProgramDirIsTheWritableExecutableDirectory) {
    TempDir dir;
    Environment env;
    env.Set("MCDL_PROGRAM_DIR", std::nullopt);
    env.Set("MCDL_SYSTEM_DIR", dir / "system");
    std::filesystem::create_directories(dir / "build");
    EXPECT_EQ(AppPaths::Resolve({}, dir / "build/mcdl").programDir, dir / "build");
    // A copy unpacked into a folder named bin is not an install without the shared files.
    std::filesystem::create_directories(dir / "copy/bin");
    EXPECT_EQ(AppPaths::Resolve({}, dir / "copy/bin/mcdl").programDir, dir / "copy/bin");
}

// An installed station whose executable directory cannot take the station's files
// works in the user's data directory, seeded from what the install ships.
TEST(AppPaths, InstalledStationUsesTheDataDirectoryWithTheShippedFiles) {
    TempDir dir;
    Environment env;
    env.Set("MCDL_PROGRAM_DIR", std::nullopt);
    env.Set("MCDL_SYSTEM_DIR", dir / "system");
    env.Set("XDG_DATA_HOME", dir / "data");
    std::filesystem::create_directories(dir / "prefix/share/MultiCDMADownLoad");
    WriteFile(dir / "prefix/share/MultiCDMADownLoad/RecordCSV.sdi", "seed");
    WriteFile(dir / "prefix/share/MultiCDMADownLoad/help.doc", "help");
    std::filesystem::create_directories(dir / "data/MultiCDMADownLoad");
    WriteFile(dir / "data/MultiCDMADownLoad/help.doc", "the operator's own copy");

    // A bin directory that does not exist stands in for one without write access
    // (the tests may run as root, who may write anywhere).
    AppPaths paths = AppPaths::Resolve({}, dir / "prefix/bin/mcdl");
    EXPECT_EQ(paths.programDir, dir / "data/MultiCDMADownLoad");
    EXPECT_EQ(ReadFile(dir / "data/MultiCDMADownLoad/RecordCSV.sdi"), "seed");
    EXPECT_EQ(ReadFile(dir / "data/MultiCDMADownLoad/help.doc"), "the operator's own copy");

    // Root may write into /usr/bin: the settings still stay out of it.
    std::filesystem::create_directories(dir / "prefix/bin");
    EXPECT_EQ(AppPaths::Resolve({}, dir / "prefix/bin/mcdl").programDir, dir / "data/MultiCDMADownLoad");
    EXPECT_FALSE(std::filesystem::exists(dir / "prefix/bin/RecordCSV.sdi"));
}

// A copy that is refused can name the lock file and the process that holds it.
TEST(SingleInstance, HolderWritesItsPidIntoTheLockFile) {
    TempDir dir;
    Environment env;
    env.Set("MCDL_LOCK_DIR", dir.Path());
    env.Set("XDG_RUNTIME_DIR", dir.Path());
    const std::string path = SingleInstance::LockPath("station");
    EXPECT_EQ(path, dir / "station.lock");

    SingleInstance first("station");
    ASSERT_EQ(first.Acquire(), SingleInstance::Result::Acquired);
    EXPECT_EQ(ReadFile(path), std::to_string(::getpid()) + "\n");

    SingleInstance second("station");
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::HeldElsewhere);
    EXPECT_EQ(second.HolderPid(), ::getpid());
    EXPECT_EQ(second.HolderDescription(), "process " + std::to_string(::getpid()) + ", lock file " + path);

    // Anything but a pid and its newline names no process.
    for (const char* content : {"", "12", "12x\n", "-5\n", "99999999999999\n"}) {
        WriteFile(path, content);
        EXPECT_EQ(second.HolderPid(), 0) << content;
        EXPECT_EQ(second.HolderDescription(), "lock file " + path) << content;
    }
}

// The lock is the machine's: copies with different runtime directories (different
// users) exclude each other, and the lock file is made so that every user can open it,
// whatever the umask of its maker.
TEST(SingleInstance, OneHolderPerMachineWhateverTheRuntimeDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir / "lock");
    std::filesystem::create_directories(dir / "run-a");
    std::filesystem::create_directories(dir / "run-b");
    ASSERT_EQ(::chmod((dir / "lock").c_str(), 01777), 0);  // as /run/lock is
    Environment env;
    env.Set("MCDL_LOCK_DIR", dir / "lock");
    env.Set("XDG_RUNTIME_DIR", dir / "run-a");

    const mode_t oldMask = ::umask(077);
    SingleInstance first("station");
    const auto result = first.Acquire();
    ::umask(oldMask);
    ASSERT_EQ(result, SingleInstance::Result::Acquired);
    EXPECT_EQ(first.Path(), dir / "lock/station.lock");
    EXPECT_FALSE(first.MachineLockFallback().has_value());
    EXPECT_EQ(first.FallbackWarning(Language::English), "");
    struct stat info {};
    ASSERT_EQ(::stat(first.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u);

    env.Set("XDG_RUNTIME_DIR", dir / "run-b");
    EXPECT_EQ(SingleInstance::LockPath("station"), dir / "lock/station.lock");
    SingleInstance second("station");
    EXPECT_EQ(second.Acquire(), SingleInstance::Result::HeldElsewhere);
    EXPECT_EQ(second.HolderDescription(),
              "process " + std::to_string(::getpid()) + ", lock file " + (dir / "lock/station.lock"));
}

// Where the machine-wide lock cannot be had safely, the per-user lock is taken with a
// warning, and nothing planted at the lock's name is followed or written.
TEST(SingleInstance, UnsafeOrMissingMachineLockFallsBackToTheUsersWithAWarning) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
    };
    const std::vector<Case> cases = {
        {"no such directory", [](const TempDir&) {}},
        {"others may write, no sticky bit",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "lock");
             ::chmod((dir / "lock").c_str(), 0777);
         }},
        {"a link at the lock's name",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "lock");
             std::filesystem::create_symlink(dir / "victim", dir / "lock/station.lock");
         }},
        {"a second name of another file",
         [](const TempDir& dir) {
             std::filesystem::create_directories(dir / "lock");
             std::filesystem::create_hard_link(dir / "victim", dir / "lock/station.lock");
         }},
        {"a directory at the lock's name",
         [](const TempDir& dir) { std::filesystem::create_directories(dir / "lock/station.lock"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        WriteFile(dir / "victim", "keep me");
        std::filesystem::create_directories(dir / "run");
        c.prepare(dir);
        Environment env;
        env.Set("MCDL_LOCK_DIR", dir / "lock");
        env.Set("XDG_RUNTIME_DIR", dir / "run");

        EXPECT_EQ(SingleInstance::LockPath("station"), dir / "run/station.lock");
        SingleInstance instance("station");
        ASSERT_EQ(instance.Acquire(), SingleInstance::Result::Acquired);
        EXPECT_EQ(instance.Path(), dir / "run/station.lock");
        ASSERT_TRUE(instance.MachineLockFallback().has_value());
        EXPECT_EQ(instance.MachineLockFallback()->machinePath, dir / "lock/station.lock");
        const std::string warning = instance.FallbackWarning(Language::English);
        EXPECT_NE(warning.find(dir / "lock/station.lock"), std::string::npos) << warning;
        EXPECT_NE(warning.find(dir / "run/station.lock"), std::string::npos) << warning;
        EXPECT_EQ(ReadFile(dir / "victim"), "keep me");
    }
}

}  // namespace
