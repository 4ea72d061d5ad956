/*
 * Tests the check that a firmware release holds every image a download needs, plus two small
 * file-system helpers. The fixture rebuilds a scratch release directory of eleven non-empty images
 * and sets inputs that a complete release passes with. Check clears the scripted prompt, runs
 * ValidateImageSet for one line and returns the message-box texts it showed. The table test calls
 * SetUp again before each case, so every case starts from a complete release with one change
 * applied.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "job/ImageSetValidation.h"
#include "platform/ScriptedPrompt.h"
#include "tests/records/TestFiles.h"

namespace {

// SetUp writes each image as "image bytes". Shrink rewrites one as a single byte "x", which the
// expected messages treat as a wrong or unopenable image.
const char* const kReleaseFiles[] = {"armprg.bin", "partition.mbn", "dbl.mbn",  "fsbl.mbn",      "osbl.mbn", "dsp1.mbn",
                                     "dsp2.mbn",   "amss.mbn",      "cefs.mbn", "cefs_apps.mbn", "efs.mbn"};

class ReleaseCheck : public ::testing::Test {
public:
    void SetUp() override {
        release = dir / "release";
        std::filesystem::remove_all(release);  // the table cases start again from scratch
        std::filesystem::create_directory(release);
        for (const char* name : kReleaseFiles) WriteFile(release + "/" + name, "image bytes");
        inputs.firmwareDir = release;
        // A complete setup passes with 2 here; the "no card" case sets 1, and OptionsThatSkipFiles
        // sets 0 with requireCard false.
        inputs.cardPresence = 2;
        inputs.useReleaseLoader = true;
        inputs.downloadEfs = true;
    }

    // Runs the check for `line`; the texts of the message boxes it showed come back.
    std::vector<std::string> Check(int line, bool requireCard, bool expected) {
        front.Clear();
        // The return value is checked here, so a wrong result fails the test, yet the texts still
        // come back for the caller's own comparison.
        EXPECT_EQ(ValidateImageSet(line, requireCard, inputs, singleEfsImage, front), expected);
        return front.MessageTexts();
    }

    void Remove(const char* name) { std::filesystem::remove(release + "/" + name); }
    void Shrink(const char* name) { WriteFile(release + "/" + name, "x"); }

    TempDir dir;
    std::string release;
    ImageSetInputs inputs;
    bool singleEfsImage = true;  // the check sets it either way
    ScriptedPrompt front;
};

TEST_F(ReleaseCheck, CompleteReleasePasses) {
    EXPECT_TRUE(Check(0, true, true).empty());
    // With cefs_apps.mbn present, the check clears the single-EFS flag, although the fixture
    // starts it as true.
    EXPECT_FALSE(singleEfsImage);
}

// Each case changes the release or the inputs and names the one message box shown.
TEST_F(ReleaseCheck, FirstProblemIsReported) {
    struct Case {
        const char* what;
        std::function<void(ReleaseCheck&)> change;
        int line;
        const char* message;
    } cases[] = {
        {"no firmware", [](ReleaseCheck& t) { t.inputs.firmwareDir.clear(); }, 0,
         "Line1 : You didn't load the firmware"},
        {"no card", [](ReleaseCheck& t) { t.inputs.cardPresence = 1; }, 2, "Line3 : No Phone connect!"},
        {"loader missing", [](ReleaseCheck& t) { t.Remove("armprg.bin"); }, 0, "Line1 can't open the file!"},
        {"loader empty", [](ReleaseCheck& t) { t.Shrink("armprg.bin"); }, 0, "Line1 can't open the file!"},
        {"amss of 1 byte", [](ReleaseCheck& t) { t.Shrink("amss.mbn"); }, 0, "Line1: Open wrong amss.mbn! "},
        {"dsp2 missing", [](ReleaseCheck& t) { t.Remove("dsp2.mbn"); }, 7, "Line8: can't open dsp2.mbn!"},
        {"partition is a directory",
         [](ReleaseCheck& t) {
             t.Remove("partition.mbn");
             std::filesystem::create_directory(t.release + "/partition.mbn");
         },
         0, "Line1: can't open partition.mbn!"},
        {"dbl is a pipe",  // must not hang the check
         [](ReleaseCheck& t) {
             t.Remove("dbl.mbn");
             ::mkfifo((t.release + "/dbl.mbn").c_str(), 0600);
         },
         0, "Line1: can't open dbl.mbn!"},
        {"single efs missing",
         [](ReleaseCheck& t) {
             t.Remove("cefs_apps.mbn");
             t.Remove("efs.mbn");
         },
         0, "Line1 can't open efs.mbn!"},
        {"single efs empty",
         [](ReleaseCheck& t) {
             t.Remove("cefs_apps.mbn");
             t.Shrink("efs.mbn");
         },
         0, "Line1: Open wrong efs.mbn!"},
        {"cefs empty", [](ReleaseCheck& t) { t.Shrink("cefs.mbn"); }, 0, "Line1: Open wrong cefs.mbn!"},
        {"cefs_apps empty", [](ReleaseCheck& t) { t.Shrink("cefs_apps.mbn"); }, 0, "Line1: Open wrong cefs_apps.mbn! "},
    };
    for (const Case& c : cases) {
        // TEST_F runs SetUp only once, so it is called again here; remove_all puts back a complete
        // release before the next change.
        SetUp();
        c.change(*this);
        // Exactly one text is expected: the check shows the first problem it meets and reports
        // failure without going on.
        EXPECT_EQ(Check(c.line, true, false), std::vector<std::string>{c.message}) << c.what;
    }
}

TEST_F(ReleaseCheck, OptionsThatSkipFiles) {
    // Without the release loader a missing armprg.bin does not matter.
    Remove("armprg.bin");
    // armprg.bin stays removed for the rest of this test, so each later step also checks that it
    // is still not needed.
    inputs.useReleaseLoader = false;
    EXPECT_TRUE(Check(0, true, true).empty());

    // No cefs_apps.mbn and no EFS download: neither efs.mbn nor cefs.mbn is needed.
    Remove("cefs_apps.mbn");
    Remove("efs.mbn");
    Remove("cefs.mbn");
    inputs.downloadEfs = false;
    EXPECT_TRUE(Check(0, true, true).empty());
    // Without cefs_apps.mbn, the check sets the flag to true.
    EXPECT_TRUE(singleEfsImage);

    // requireCard 0 passes with no card attached.
    inputs.cardPresence = 0;
    // With cardPresence 0, only requireCard false lets the check pass.
    EXPECT_TRUE(Check(0, false, true).empty());
}

TEST(PathExists, TrailingSeparatorAndRoot) {
    TempDir dir;
    EXPECT_TRUE(PathExists("/"));
    EXPECT_TRUE(PathExists(dir.Path()));
    // An existing directory counts with or without a trailing separator. A missing path fails
    // either way, and so does the empty string.
    EXPECT_TRUE(PathExists(dir.Path() + "/"));
    EXPECT_FALSE(PathExists(dir / "missing"));
    EXPECT_FALSE(PathExists(dir / "missing/"));
    EXPECT_FALSE(PathExists(""));
    WriteFile(dir / "file", "x");
    EXPECT_TRUE(PathExists(dir / "file"));
}

TEST(CreateDirectoryIfMissing, CreatesOneLevelOrSaysWhy) {
    TempDir dir;
    ScriptedPrompt front;
    EXPECT_TRUE(CreateDirectoryIfMissing(dir.Path(), front));
    EXPECT_TRUE(CreateDirectoryIfMissing(dir / "nv", front));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "nv"));
    // Success shows no prompt, whether the directory already existed or was just made.
    EXPECT_TRUE(front.Calls().empty());

    // Only the last level is made: the parent "no" is missing, so the call fails and shows one box
    // naming the full path.
    EXPECT_FALSE(CreateDirectoryIfMissing(dir / "no/parent", front));
    EXPECT_EQ(front.MessageTexts(), std::vector<std::string>{"Cannot create directory:" + (dir / "no/parent")});
}

}  // namespace
