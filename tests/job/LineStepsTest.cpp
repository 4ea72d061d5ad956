// The line steps against the virtual card: probing, IMEI, the release checks, the
// loader and the way into the downloader and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <thread>

#include "JobTestHost.h"
#include "job/JobTexts.h"
#include "job/LineSteps.h"

namespace {

// Truncates and rewrites the file, so a test can write the same path again with a new image.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Makes an image of the given size filled with one byte, 'x' unless told otherwise; a size of 0
// gives an empty image.
std::vector<uint8_t> Filler(size_t size, uint8_t value = 'x') { return std::vector<uint8_t>(size, value); }

// Copies the text's bytes into the image at the offset without resizing it, so the caller must
// leave room for all of them.
void Put(std::vector<uint8_t>& image, size_t at, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(at));
}

}  // namespace

class LineStepsTest : public LineStepsFixture {
protected:
    LineSteps Steps() { return LineSteps(*host_, 0); }
    // Opens the diag port, then the data port; tests that only handle files skip this.
    void OpenPorts() {
        ASSERT_TRUE(Steps().OpenDiagPort());
        ASSERT_TRUE(Steps().OpenDataPort());
    }
};

TEST_F(LineStepsTest, ProbeCardReadsTheVersionsOfANormalCard) {
    OpenPorts();
    EXPECT_TRUE(Steps().ProbeCard());
    // A card that answers its version query is marked as answering, and the version it reports
    // becomes the phone text.
    EXPECT_EQ(Ctx().cardPresence.load(), kCardAnswers);
    EXPECT_EQ(Ctx().phoneText, "KESTREL E1750");
}

TEST_F(LineStepsTest, ProbeCardFallsBackToTheBuildText) {
    // With the version query refused, ProbeCard still succeeds and shows the build text in its
    // place.
    WithCard([](VirtualCard& c) { c.normal.versionStringsSupported = false; });
    OpenPorts();
    EXPECT_TRUE(Steps().ProbeCard());
    EXPECT_EQ(Ctx().cardPresence.load(), kCardAnswers);
    EXPECT_EQ(Ctx().phoneText, "SW donot support diag 57 command");
}

TEST_F(LineStepsTest, ProbeCardKeepsOrClearsTheDownloaderFlag) {
    WithCard([](VirtualCard& c) { c.personality = VirtualCard::Personality::Downloader; });
    OpenPorts();
    // Set beforehand so the two calls show ProbeCard keeping the flag while a downloader answers,
    // and clearing it once nothing answers.
    Ctx().inDmssMode = true;
    EXPECT_TRUE(Steps().ProbeCard());
    EXPECT_TRUE(Ctx().inDmssMode);
    EXPECT_EQ(Ctx().phoneText, "Phone in download mode");

    Card().diagFaults.silent = true;  // the card is gone
    EXPECT_FALSE(Steps().ProbeCard());
    EXPECT_FALSE(Ctx().inDmssMode);
    EXPECT_EQ(Ctx().cardPresence.load(), kNoCardAnswering);
    EXPECT_EQ(Ctx().phoneText, "No Phone");
}

TEST_F(LineStepsTest, CheckImeiShowsAndKeepsEvenAnIrregularImei) {
    OpenPorts();
    // The IMEI the card reports passes and is copied into the panel text.
    WithCard([](VirtualCard& c) { c.normal.SetImei("354829012345678"); });
    EXPECT_TRUE(Steps().CheckImei());
    EXPECT_EQ(Ctx().imeiText, "354829012345678");

    // This IMEI is read and shown, but CheckImei returns false and the panel gets a box event with
    // the same text.
    WithCard([](VirtualCard& c) { c.normal.SetImei("000000000000000"); });
    EXPECT_FALSE(Steps().CheckImei());
    EXPECT_EQ(Ctx().imeiText, "000000000000000");
    EXPECT_TRUE(host_->HasEvent(0, "box 000000000000000"));
}

// Item 550 holds packed nibbles: an erased item (0xFF) or any nibble above 9 is no
// IMEI, though the panel still shows what was read.
TEST_F(LineStepsTest, CheckImeiRefusesANonDecimalImei) {
    OpenPorts();
    struct Case {
        const char* name;
        std::vector<uint8_t> item;
        const char* shown;
    };
    const Case cases[] = {
        {"erased item", std::vector<uint8_t>(128, 0xFF), "???????????????"},
        // "351234567890124" with its sixth digit (byte 4, low nibble) damaged to 0xC.
        {"one nibble above 9", {0x08, 0x3A, 0x15, 0x32, 0x5C, 0x76, 0x98, 0x10, 0x42}, "35123?567890124"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Item 550 is overwritten with the case's raw bytes before each check.
        WithCard([&](VirtualCard& card) { card.normal.nv.Set(550, c.item); });
        EXPECT_FALSE(Steps().CheckImei());
        EXPECT_EQ(Ctx().imeiText, c.shown);
        // The box event carries the same text as the panel, question marks included.
        EXPECT_TRUE(host_->HasEvent(0, std::string("box ") + c.shown));
    }
}

TEST_F(LineStepsTest, IdentifyCardModeMarksACardMetInTheDownloader) {
    WithCard([](VirtualCard& c) { c.personality = VirtualCard::Personality::Downloader; });
    OpenPorts();
    // The card answers as the downloader, so IdentifyCardMode sets the downloader flag and leaves
    // the loader flag clear.
    Steps().IdentifyCardMode();
    EXPECT_TRUE(Ctx().inDmssMode);
    EXPECT_FALSE(Ctx().inLoaderMode);
}

TEST_F(LineStepsTest, MatchReleaseVersionCutsBeforeTheLastCapitalV) {
    std::vector<uint8_t> image = Filler(4096, 0);
    // The image holds "ABC_1.0X" followed by zeros, so only texts that stop at or before the X can
    // match.
    Put(image, 100, "ABC_1.0X");
    WriteBytes(Path("efs.mbn"), image);
    // Cut at its last V, "ABC_1.0V02" becomes "ABC_1.0", which is a prefix of what the image
    // holds.
    EXPECT_TRUE(Steps().MatchReleaseVersion(Path("efs.mbn"), "ABC_1.0V02"));  // searches ABC_1.0
    // With no capital V the whole text is searched, and the image has a zero byte where the "2"
    // would have to be.
    EXPECT_FALSE(Steps().MatchReleaseVersion(Path("efs.mbn"), "ABC_1.0X2"));  // whole text
    // Nothing before the V: refused without opening the (missing) file.
    EXPECT_FALSE(Steps().MatchReleaseVersion(Path("missing.mbn"), "V01"));
    // The absence of the cannot-open message shows that the file was never tried.
    EXPECT_FALSE(host_->HasEvent(0, std::string("message ") + kCannotOpenEfsFile));
    // "ABC" has no V, so the search opens the file, and the open failure is reported as a message.
    EXPECT_FALSE(Steps().MatchReleaseVersion(Path("missing.mbn"), "ABC"));
    EXPECT_TRUE(host_->HasEvent(0, std::string("message ") + kCannotOpenEfsFile));
}

// The version text is found wherever it sits: in the image's last bytes, in an image
// shorter than a kilobyte, across a kilobyte boundary.
TEST_F(LineStepsTest, FindTextInImageSearchesEveryByte) {
    const std::string text = "KESTREL";
    struct Case {
        size_t fileSize;
        size_t at;  // SIZE_MAX: not in the image
        bool found;
        const char* why;
    } cases[] = {
        {3000, 1020, true, "straddles the first kilobyte boundary"},
        {4096, 2046, true, "straddles a later kilobyte boundary"},
        {600, 10, true, "an image shorter than a kilobyte"},
        {600, 593, true, "the last bytes of a short image"},
        {2000, 1990, true, "within the last 100 bytes"},
        {1 << 20, (1 << 20) - 7, true, "the very end of a large image"},
        {0, 0, true, "nothing but the text"},
        {2000, SIZE_MAX, false, "absent"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = Filler(c.fileSize);
        if (c.at != SIZE_MAX) {
            // Grows the image when the text would run past its end; the empty case becomes exactly
            // the seven bytes of the text.
            image.resize(std::max(image.size(), c.at + text.size()), 'x');
            Put(image, c.at, text);
        }
        WriteBytes(Path("img"), image);
        // Worked cases: 1020 plus 7 ends at 1027, across 1024; 2046 plus 7 crosses 2048; 593 plus
        // 7 ends exactly at 600.
        EXPECT_EQ(Steps().FindTextInImage(Path("img"), text), c.found) << c.why;
    }
    // Only the whole text counts, cut off by the end of the image it is not there.
    std::vector<uint8_t> image = Filler(600);
    // Fills bytes 596 to 599, the last four, so the rest of the text would lie past the end of the
    // file.
    Put(image, 596, "KEST");
    WriteBytes(Path("img"), image);
    EXPECT_FALSE(Steps().FindTextInImage(Path("img"), text));
    // NUL bytes read as blanks.
    image = Filler(40);
    // The image holds A, B, a NUL, C and D, and a search for "AB CD" must match it.
    Put(image, 5, std::string("AB\0CD", 5));
    WriteBytes(Path("img"), image);
    EXPECT_TRUE(Steps().FindTextInImage(Path("img"), "AB CD"));
}

// The version gate's match on a release whose version sits in the last 100 bytes of
// its amss.mbn image.
TEST_F(LineStepsTest, MatchReleaseVersionFindsTheVersionAtTheImageEnd) {
    // The size is not a multiple of a kilobyte, and the version sits 60 bytes before the end.
    std::vector<uint8_t> image = Filler(300 * 1024 + 17, 0);
    Put(image, image.size() - 60, "M600_2.1.07");
    WriteBytes(Path("amss.mbn"), image);
    // The "V03" suffix is cut off, so "M600_2.1.07" is the text that must be found.
    EXPECT_TRUE(Steps().MatchReleaseVersion(Path("amss.mbn"), "M600_2.1.07V03"));
}

TEST_F(LineStepsTest, CompareImageSizes) {
    WriteBytes(Path("a"), Filler(100));
    WriteBytes(Path("b"), Filler(100));
    WriteBytes(Path("c"), Filler(99));
    using O = ImageSizeOrder;
    // CompareImageSizes is static and compares file lengths only; equal lengths count as not
    // larger.
    EXPECT_EQ(LineSteps::CompareImageSizes(Path("a"), Path("b")), O::FirstNotLarger);  // equal lengths
    EXPECT_EQ(LineSteps::CompareImageSizes(Path("a"), Path("c")), O::FirstLarger);
    EXPECT_EQ(LineSteps::CompareImageSizes(Path("c"), Path("a")), O::FirstNotLarger);
    // A missing file is reported by side, first or second.
    EXPECT_EQ(LineSteps::CompareImageSizes(Path("none"), Path("a")), O::FirstUnreadable);
    EXPECT_EQ(LineSteps::CompareImageSizes(Path("a"), Path("none")), O::SecondUnreadable);
    // A directory path reads as an unreadable first image.
    EXPECT_EQ(LineSteps::CompareImageSizes(dir_.string(), Path("a")), O::FirstUnreadable);  // a directory is no image
}

TEST_F(LineStepsTest, LoadLoaderWritesBlocksOf1017Bytes) {
    WithCard([](VirtualCard& c) { c.personality = VirtualCard::Personality::Downloader; });
    OpenPorts();
    Ctx().settings.releaseLoaderPath = Path("armprg.bin");
    struct Case {
        size_t size;
        std::vector<std::pair<uint32_t, size_t>> writes;
    } cases[] = {
        {2034, {{0x00100000, 1017}, {0x001003F9, 1017}}},
        {2035, {{0x00100000, 1017}, {0x001003F9, 1017}, {0x001007F2, 1}}},
    };
    for (const Case& c : cases) {
        // Clears the recorded writes so that each case counts only its own.
        WithCard([](VirtualCard& card) { card.downloader.writes.clear(); });
        WriteBytes(Path("armprg.bin"), Filler(c.size, 0x5A));
        // Worked: 1017 is 0x3F9, so blocks land at 0x100000, 0x1003F9 and 0x1007F2; 2034 bytes is
        // exactly two blocks, and 2035 leaves one byte for a third.
        ASSERT_TRUE(Steps().LoadLoader()) << c.size;
        // Copies the writes out under the card's lock before checking them.
        auto writes = WithCard([](VirtualCard& card) { return card.downloader.writes; });
        ASSERT_EQ(writes.size(), c.writes.size()) << c.size;
        for (size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].address, c.writes[i].first);
            EXPECT_EQ(writes[i].length, c.writes[i].second);
        }
    }
}

TEST_F(LineStepsTest, LoadLoaderThatCannotBeOpenedIsShownWithItsLine) {
    OpenPorts();
    Ctx().settings.releaseLoaderPath = Path("missing.bin");
    // Both loader paths point at the same missing file, so either choice of loader fails to open.
    Ctx().settings.defaultLoaderPath = Path("missing.bin");
    EXPECT_FALSE(Steps().LoadLoader());
    // Line index 0 appears as Line1 in the error text.
    EXPECT_EQ(Ctx().link.GetErrorText(), "Line1 can't open the armprg.bin!");
    // With the release loader switched off, the other path is tried and its failure has its own
    // wording.
    host_->useReleaseLoader = false;
    EXPECT_FALSE(Steps().LoadLoader());
    EXPECT_EQ(Ctx().link.GetErrorText(), "Line1 :\tOpen armprg.bin fail!");
    // Both failures reach the front panel as messages, in the order they happened.
    EXPECT_EQ(host_->front.MessageTexts(),
              (std::vector<std::string>{"Line1 can't open the armprg.bin!", "Line1 :\tOpen armprg.bin fail!"}));
}

TEST_F(LineStepsTest, ReadLocationRecordFindsTheMarkerOnlyAtMultiplesOfFour) {
    const std::vector<uint8_t> marker = {0x2C, 0x1A, 0xBE, 0x6E};
    std::vector<uint8_t> image = Filler(600, 0);
    // Offset 6 is not a multiple of four, so this copy is passed over.
    std::copy(marker.begin(), marker.end(), image.begin() + 6);  // not a multiple of 4
    std::copy(marker.begin(), marker.end(), image.begin() + 20);
    // This is the byte right after the marker at 20, checked as record[4] to show that the record
    // starts at the marker.
    image[24] = 0x77;
    WriteBytes(Path("dsp2.mbn"), image);
    Ctx().settings.dsp2ImagePath = Path("dsp2.mbn");
    std::array<uint8_t, 128> record{};
    ASSERT_TRUE(Steps().ReadLocationRecord(record));
    EXPECT_TRUE(std::equal(marker.begin(), marker.end(), record.begin()));
    EXPECT_EQ(record[4], 0x77);

    // Only at offset 6: not found; the record takes what follows the end of the search.
    image.assign(602, 0x11);
    std::copy(marker.begin(), marker.end(), image.begin() + 6);
    image[600] = 0xAB;
    image[601] = 0xCD;
    WriteBytes(Path("dsp2.mbn"), image);
    // Filled with 0xEE so that bytes the read leaves alone show up unchanged.
    record.fill(0xEE);
    ASSERT_TRUE(Steps().ReadLocationRecord(record));
    EXPECT_TRUE(host_->HasEvent(0, "message Can't find the location data!"));
    EXPECT_EQ(record[0], 0xAB);
    EXPECT_EQ(record[1], 0xCD);
    EXPECT_EQ(record[2], 0xEE);  // past the end of the file: unchanged

    // An unreadable image fails the step and posts the open failure.
    Ctx().settings.dsp2ImagePath = Path("none");
    EXPECT_FALSE(Steps().ReadLocationRecord(record));
    EXPECT_TRUE(host_->HasEvent(0, "message open file fail"));
}

TEST_F(LineStepsTest, RunDownloadCheckAsksOnceMoreWhenRefused) {
    OpenPorts();
    Ctx().settings.dsp2ImagePath = Path("none");
    // Reads the card's running count of download checks under its lock.
    auto checks = [this] { return WithCard([](VirtualCard& c) { return c.normal.downloadChecks; }); };
    // A first, passing run gives the cost of one check on the card.
    EXPECT_TRUE(Steps().RunDownloadCheck(200));
    const int perCheck = checks();  // what one DownloadCheck costs the card
    ASSERT_GT(perCheck, 0);
    WithCard([](VirtualCard& c) { c.normal.downloadCheckVerdict = 2; });
    EXPECT_FALSE(Steps().RunDownloadCheck(200));
    // Worked: the count is perCheck after the first run, then two more checks follow for the
    // refusal and its retry, giving 3 × perCheck in all.
    EXPECT_EQ(checks(), 3 * perCheck);  // refused, then asked once more
}

TEST_F(LineStepsTest, PartitionTableLongerThanTheLoaderTakesIsRefused) {
    Ctx().settings.partitionImagePath = Path("partition.mbn");
    // One byte past a kilobyte is refused, and so is an empty file.
    WriteBytes(Path("partition.mbn"), Filler(1025));
    EXPECT_FALSE(Steps().SendPartitionTable());
    WriteBytes(Path("partition.mbn"), {});
    EXPECT_FALSE(Steps().SendPartitionTable());
    // At least one of the two refusals posts this length message.
    EXPECT_TRUE(host_->HasEvent(0, "message 文件长度不正确"));
}

// The card goes into the downloader and never shows its port again: the step gives up
// after 100 searches and the mode-switch lock is free for the other lines.
TEST_F(LineStepsTest, SwitchToDownloadModeWithAPortThatNeverReturnsLeavesTheLockFree) {
    OpenPorts();
    // No port search ever succeeds, so the step searches until it reaches its limit.
    host_->findPorts = [](int) { return false; };
    EXPECT_FALSE(Steps().SwitchToDownloadMode());
    EXPECT_EQ(host_->portSearches.load(), 100);
    // The card did switch to its downloader even though the step failed.
    EXPECT_EQ(WithCard([](VirtualCard& c) { return c.personality; }), VirtualCard::Personality::Downloader);
    // The lock is tried from another thread, because a try_lock by the thread that ran the step
    // would not show whether the step released it.
    std::thread other([&] {
        ASSERT_TRUE(host_->modeSwitchLock.try_lock());
        host_->modeSwitchLock.unlock();
    });
    other.join();
}

// The whole way: into the downloader, the RAM loader written and started, and back to
// the normal firmware after the loader's reset.
TEST_F(LineStepsTest, DownloaderLoaderAndBack) {
    OpenPorts();
    Ctx().settings.releaseLoaderPath = Path("armprg.bin");
    // A 3000-byte loader, so LoadLoader writes three blocks.
    WriteBytes(Path("armprg.bin"), Filler(3000, 0x33));
    // The card's personality is checked after each step that changes it: downloader after the
    // switch, loader after the start, and normal after the reset.
    ASSERT_TRUE(Steps().SwitchToDownloadMode());
    EXPECT_EQ(WithCard([](VirtualCard& c) { return c.personality; }), VirtualCard::Personality::Downloader);
    ASSERT_TRUE(Steps().LoadLoader());
    ASSERT_TRUE(Steps().StartLoader());
    EXPECT_EQ(WithCard([](VirtualCard& c) { return c.personality; }), VirtualCard::Personality::Loader);
    ASSERT_TRUE(Steps().ResetAndReconnect());
    EXPECT_EQ(WithCard([](VirtualCard& c) { return c.personality; }), VirtualCard::Personality::Normal);
    // Reconnecting also marks the card as answering again.
    EXPECT_EQ(Ctx().cardPresence.load(), kCardAnswers);
}

TEST_F(LineStepsTest, ResetAndReconnectEndsItsEndlessSearchOnStop) {
    OpenPorts();
    host_->findPorts = [](int) { return false; };
    // Raises the stop only after 50 failed searches, so the search is already running when the
    // stop lands.
    std::thread stopper([&] {
        while (host_->portSearches.load() < 50) std::this_thread::yield();
        Ctx().stopRequested = true;
    });
    // With no port ever found, only the stop ends this call, and it returns false.
    EXPECT_FALSE(Steps().ResetAndReconnect());
    stopper.join();
}
