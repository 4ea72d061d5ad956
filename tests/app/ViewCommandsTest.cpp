// The toolkit-free parts of the view commands and the start-up: the firmware directory
// checks, the single-instance lock and the dashboard ending.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MultiCDMADownLoadDoc.h"
#include "app/ScriptedFront.h"
#include "app/SingleInstance.h"
#include "app/StationStartUp.h"
#include "app/ViewCommands.h"
#include "platform/Clock.h"

namespace fs = std::filesystem;

namespace {

class ReleaseDir {
public:
    ReleaseDir() {
        // mkdtemp fills in the trailing Xs inside the buffer itself, so the pattern has to be a
        // writable array and not a string literal; root_ takes the filled-in name.
        char pattern[] = "/tmp/mcdl-viewcmd-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~ReleaseDir() {
        // The error_code overload keeps the destructor from throwing if the removal fails.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    // Makes a directory under the scratch root holding the given file names, each with the same
    // one-line content; the tests change only which names are present.
    std::string Make(const std::string& name, const std::vector<std::string>& files) const {
        std::string dir = root_ + "/" + name;
        fs::create_directories(dir);
        for (const auto& f : files) std::ofstream(dir + "/" + f) << "image\n";
        return dir;
    }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

// Every image a release directory is checked for except the EFS ones; each test adds either
// efs.mbn alone or the cefs.mbn and cefs_apps.mbn pair.
const std::vector<std::string> kAllButEfs = {"armprg.bin", "partition.mbn", "dbl.mbn",  "fsbl.mbn",
                                             "osbl.mbn",   "dsp1.mbn",      "dsp2.mbn", "amss.mbn"};

// Takes the list by value, so the shared constant stays unchanged while the extra names are
// appended in order.
std::vector<std::string> With(std::vector<std::string> files, std::initializer_list<std::string> more) {
    files.insert(files.end(), more);
    return files;
}

std::vector<std::string> Without(std::vector<std::string> files, const std::string& name) {
    // std::erase removes every equal entry; a name that isn't there leaves the list as it was.
    std::erase(files, name);
    return files;
}

struct DocFixture : ::testing::Test {
    // Members are built in declaration order, so dirs creates its root before paths and doc are
    // built from it.
    ReleaseDir dirs;
    ScriptedFront front;
    AppPaths paths{dirs.Root(), dirs.Root(), dirs.Root(), ""};
    CMultiCDMADownLoadDoc doc{paths, front};
};

using ApplyFirmwareDirectoryTest = DocFixture;

TEST_F(ApplyFirmwareDirectoryTest, CompleteReleaseWithTwoEfsImagesFillsEveryLine) {
    const std::string dir = dirs.Make("rel", With(kAllButEfs, {"cefs.mbn", "cefs_apps.mbn"}));
    // The trailing slash passed in is dropped: firmwareDir equals dir and no image path has a
    // doubled separator.
    EXPECT_TRUE(ApplyFirmwareDirectory(doc, dir + "/", front));
    EXPECT_TRUE(front.MessageTexts().empty());
    // With both cefs images present the two-image mode is used, and every line gets the same set
    // of paths.
    EXPECT_FALSE(doc.options.singleEfsImage);
    for (int line = 0; line < kLineCount; ++line) {
        const LineSettings& s = doc.Settings(line);
        EXPECT_EQ(s.firmwareDir, dir);
        EXPECT_EQ(s.releaseLoaderPath, dir + "/armprg.bin");
        EXPECT_EQ(s.partitionImagePath, dir + "/partition.mbn");
        EXPECT_EQ(s.amssImagePath, dir + "/amss.mbn");
        EXPECT_EQ(s.efsImagePath, dir + "/cefs.mbn");
        EXPECT_EQ(s.cefsAppsImagePath, dir + "/cefs_apps.mbn");
    }
}

TEST_F(ApplyFirmwareDirectoryTest, OneEfsImageWhenThereIsNoCefsApps) {
    const std::string dir = dirs.Make("rel", With(kAllButEfs, {"efs.mbn"}));
    EXPECT_TRUE(ApplyFirmwareDirectory(doc, dir, front));
    EXPECT_TRUE(doc.options.singleEfsImage);
    EXPECT_EQ(doc.Settings(3).efsImagePath, dir + "/efs.mbn");
}

// A stop keeps what the earlier steps wrote and leaves the later fields as they were.
TEST_F(ApplyFirmwareDirectoryTest, MissingDsp2StopsAfterDsp1) {
    // Old values are seeded so the test can tell which fields the failed apply overwrote and which
    // it left alone.
    for (int line = 0; line < kLineCount; ++line) {
        doc.Settings(line).dsp2ImagePath = "old-dsp2";
        doc.Settings(line).amssImagePath = "old-amss";
    }
    const std::string dir = dirs.Make("rel", Without(With(kAllButEfs, {"efs.mbn"}), "dsp2.mbn"));
    EXPECT_FALSE(ApplyFirmwareDirectory(doc, dir, front));
    // The message text is matched exactly, wording included.
    EXPECT_EQ(front.MessageTexts(), std::vector<std::string>{dir + "/dsp2.mbn is not exist, please select again"});
    const LineSettings& s = doc.Settings(7);
    EXPECT_EQ(s.partitionImagePath, dir + "/partition.mbn");
    EXPECT_EQ(s.dsp1ImagePath, dir + "/dsp1.mbn");
    EXPECT_EQ(s.dsp2ImagePath, "old-dsp2");
    EXPECT_EQ(s.amssImagePath, "old-amss");
}

TEST_F(ApplyFirmwareDirectoryTest, LoaderIsCheckedOnlyWhenTakenFromTheRelease) {
    // armprg.bin is missing in both runs; only useReleaseLoader decides whether that counts.
    const std::string dir = dirs.Make("rel", Without(With(kAllButEfs, {"efs.mbn"}), "armprg.bin"));
    doc.useReleaseLoader = true;
    EXPECT_FALSE(ApplyFirmwareDirectory(doc, dir, front));
    EXPECT_EQ(front.MessageTexts(), std::vector<std::string>{dir + "/armprg.bin is not exist, please select again"});
    // Clears the recorded messages so the second check sees only the second run's output.
    front.Clear();
    doc.useReleaseLoader = false;
    EXPECT_TRUE(ApplyFirmwareDirectory(doc, dir, front));
    EXPECT_TRUE(front.MessageTexts().empty());
}

TEST_F(ApplyFirmwareDirectoryTest, MissingOrCancelledDirectoryIsReported) {
    // An empty path stands for a cancelled chooser; its message is the empty path followed by " is
    // not exist".
    EXPECT_FALSE(ApplyFirmwareDirectory(doc, "", front));
    EXPECT_FALSE(ApplyFirmwareDirectory(doc, dirs.Root() + "/nowhere", front));
    EXPECT_EQ(front.MessageTexts(), (std::vector<std::string>{" is not exist", dirs.Root() + "/nowhere is not exist"}));
    EXPECT_EQ(doc.Settings(5).firmwareDir, dirs.Root() + "/nowhere");
}

// A "%" in the path is a plain character.
TEST_F(ApplyFirmwareDirectoryTest, PercentInPathIsCopiedAsItIs) {
    // The directory name contains printf conversions, which would be expanded if the path ever
    // went through a format function.
    const std::string dir = dirs.Make("rel%s%d", With(kAllButEfs, {"cefs.mbn", "cefs_apps.mbn"}));
    EXPECT_TRUE(ApplyFirmwareDirectory(doc, dir, front));
    EXPECT_EQ(doc.Settings(0).dsp2ImagePath, dir + "/dsp2.mbn");
}

TEST(SingleInstanceTest, SecondHolderIsToldTheFirstRuns) {
    ReleaseDir dir;
    const char* old = ::getenv("XDG_RUNTIME_DIR");
    // The pointer from getenv may become invalid once setenv changes the same variable, so its
    // value is copied before the change.
    const std::string saved = old != nullptr ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.Root().c_str(), 1);
    ::setenv("MCDL_LOCK_DIR", dir.Root().c_str(), 1);
    {
        // Locks are released when the block ends and these holders are destroyed; that is what
        // lets again acquire the same name afterwards.
        SingleInstance first("TXRQ310M1,0x12,0xab");
        SingleInstance second("TXRQ310M1,0x12,0xab");
        SingleInstance other("another-name");
        EXPECT_EQ(first.Acquire(), SingleInstance::Result::Acquired);
        EXPECT_EQ(second.Acquire(), SingleInstance::Result::HeldElsewhere);
        EXPECT_EQ(other.Acquire(), SingleInstance::Result::Acquired);
        // The lock file is the lock directory plus the name as given, commas included, plus
        // ".lock".
        EXPECT_EQ(first.Path(), dir.Root() + "/TXRQ310M1,0x12,0xab.lock");
    }
    SingleInstance again("TXRQ310M1,0x12,0xab");
    EXPECT_EQ(again.Acquire(), SingleInstance::Result::Acquired);
    // Puts XDG_RUNTIME_DIR back to its earlier value, or removes it if it was unset; MCDL_LOCK_DIR
    // is simply removed.
    if (old != nullptr) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
    ::unsetenv("MCDL_LOCK_DIR");
}

// Up to three tries per name, stopping at the first that ends a process.
TEST(EndDashboardTest, StopsAtTheFirstSuccessPerName) {
    // The slower scale shortens the waits between tries and is put back to 1.0 at the end.
    Clock::SetScale(0.01);
    std::vector<std::string> tried;
    // The stub reports how many processes it ended: 1 for DashAgent.exe and 0 for anything else.
    // DashAgent.exe therefore succeeds on its first try, while DashLaunch.exe fails all three,
    // which gives four recorded tries and a total of 1.
    auto kill = [&tried](const std::string& name) {
        tried.push_back(name);
        return name == "DashAgent.exe" ? 1 : 0;
    };
    EXPECT_EQ(EndDashboardProcesses({"DashAgent.exe", "DashLaunch.exe"}, kill), 1);
    EXPECT_EQ(tried, (std::vector<std::string>{"DashAgent.exe", "DashLaunch.exe", "DashLaunch.exe", "DashLaunch.exe"}));
    Clock::SetScale(1.0);
}

}  // namespace
