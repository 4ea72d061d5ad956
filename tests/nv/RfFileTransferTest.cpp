#include <gtest/gtest.h>

#include <filesystem>

#include "nv/RfFileTransfer.h"
#include "tests/nv/NvTestSupport.h"

using namespace nv_test;
namespace fs = std::filesystem;

namespace {

const std::string kCardPath = "/nv/item_files/rfnv/00020457";  // 1300 bytes on a fresh card

class RfFileTransferTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(line_.opened); }

    RfBackupResult Backup() {
        line_.link.SetEfsVariant(1);
        RfBackupResult result = BackupRfFile(line_.link, PcPath(), kCardPath);
        line_.link.SetEfsVariant(0);
        return result;
    }
    bool Restore() {
        line_.link.SetEfsVariant(2);
        bool ok = RestoreRfFile(line_.link, PcPath(), kCardPath);
        line_.link.SetEfsVariant(0);
        return ok;
    }
    std::string PcPath() const { return dir_.Path() + "00020457"; }
    std::vector<uint8_t> CardFile() {
        return line_.WithCard([](NormalFirmware& fw) { return fw.efs.files[kCardPath]; });
    }
    bool CardFileOpen() {
        return line_.WithCard([](NormalFirmware& fw) { return fw.efs.IsOpen(); });
    }
    // (count, offset) of every EFS2 read the card received.
    std::vector<std::pair<uint32_t, uint32_t>> Reads() {
        std::vector<std::pair<uint32_t, uint32_t>> reads;
        for (const auto& p : line_.EfsPackets(4)) reads.emplace_back(GetLe32(&p[8]), GetLe32(&p[12]));
        return reads;
    }
    // (offset, length) of every EFS2 write.
    std::vector<std::pair<uint32_t, size_t>> Writes() {
        std::vector<std::pair<uint32_t, size_t>> writes;
        for (const auto& p : line_.EfsPackets(5)) writes.emplace_back(GetLe32(&p[8]), p.size() - 12);
        return writes;
    }
    void PutPcFile(const std::string& bytes) { ASSERT_TRUE(WriteFileAtomically(PcPath(), bytes)); }

    FastClock clock_;
    TempDir dir_;
    CardLine line_{52};
};

TEST_F(RfFileTransferTest, ReadsTheCardFileInBlocksOf512) {
    ASSERT_EQ(Backup(), RfBackupResult::kSaved);
    EXPECT_EQ(FileBytes(PcPath()), AsString(CardFile()));
    using Read = std::pair<uint32_t, uint32_t>;
    EXPECT_EQ(Reads(), (std::vector<Read>{{512, 0}, {512, 512}, {276, 1024}}));
    EXPECT_EQ(line_.EfsPackets(3).size(), 1u);
    EXPECT_FALSE(CardFileOpen());
}

// A card that delivers fewer bytes than asked is asked again where it stopped, so the
// PC file has no gaps.
TEST_F(RfFileTransferTest, ShortReadsContinueAtTheBytesReceived) {
    line_.WithCard([](NormalFirmware& fw) { fw.efs.readLimit = 100; });
    ASSERT_EQ(Backup(), RfBackupResult::kSaved);
    EXPECT_EQ(FileBytes(PcPath()), AsString(CardFile()));
    const auto reads = Reads();
    ASSERT_EQ(reads.size(), 13u);
    EXPECT_EQ(reads[1].second, 100u);
    EXPECT_EQ(reads[12], (std::pair<uint32_t, uint32_t>{100, 1200}));
}

// A read that returns nothing ends the transfer (it would otherwise be repeated for
// ever); the card file is closed and the earlier PC file stays as it was. The card
// holds the file, so its copy failed: that is no missing file.
TEST_F(RfFileTransferTest, FailedReadsKeepTheEarlierPcFileAndCloseTheCardFile) {
    struct Case {
        const char* name;
        uint32_t readLimit;
        uint32_t readError;
    };
    for (const Case& c : {Case{"empty read", 0, 0}, Case{"refused read", UINT32_MAX, 2}}) {
        SCOPED_TRACE(c.name);
        PutPcFile("earlier copy");
        line_.ForgetPackets();
        line_.WithCard([&](NormalFirmware& fw) {
            fw.efs.readLimit = c.readLimit;
            fw.efs.readError = c.readError;
        });
        EXPECT_EQ(Backup(), RfBackupResult::kTransferFailed);
        EXPECT_EQ(FileBytes(PcPath()), "earlier copy");
        EXPECT_FALSE(CardFileOpen());
        EXPECT_EQ(line_.EfsPackets(3).size(), 1u);
        EXPECT_LE(Reads().size(), 1u);
    }
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_.Path()), fs::directory_iterator()), 1);
}

TEST_F(RfFileTransferTest, MissingOrEmptyCardFileMakesNoPcFile) {
    line_.WithCard([](NormalFirmware& fw) { fw.efs.files[kCardPath].clear(); });
    EXPECT_EQ(Backup(), RfBackupResult::kNotOnCard);
    EXPECT_FALSE(fs::exists(PcPath()));
    EXPECT_FALSE(CardFileOpen());
    line_.WithCard([](NormalFirmware& fw) { fw.efs.files.erase(kCardPath); });
    EXPECT_EQ(Backup(), RfBackupResult::kNotOnCard);
    EXPECT_FALSE(fs::exists(PcPath()));
}

// A card that stops answering is told apart from a file it does not have: at the
// open (which a missing file fails too) and in the middle of the file.
TEST_F(RfFileTransferTest, LostCardIsATransferFailure) {
    for (int answered : {0, 2}) {  // nothing at all; the open and the size only
        SCOPED_TRACE(answered);
        auto& faults = line_.sim.Card().diagFaults;
        faults.answerOnly = static_cast<int>(faults.requestsSeen.load()) + answered;
        EXPECT_EQ(Backup(), RfBackupResult::kTransferFailed);
        EXPECT_FALSE(fs::exists(PcPath()));
        faults.answerOnly = -1;
        line_.link.EfsClose();
    }
}

TEST_F(RfFileTransferTest, WritesThePcFileInBlocksOf512) {
    struct Case {
        size_t size;
        std::vector<std::pair<uint32_t, size_t>> writes;
    };
    const Case cases[] = {
        {1300, {{0, 512}, {512, 512}, {1024, 276}}},
        {1024, {{0, 512}, {512, 512}}},
        {1, {{0, 1}}},
        {0, {{0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + 0x7D);
        PutPcFile(bytes);
        line_.ForgetPackets();
        ASSERT_TRUE(Restore()) << line_.link.GetErrorText();
        EXPECT_EQ(AsString(CardFile()), bytes);
        EXPECT_EQ(Writes(), c.writes);
        EXPECT_FALSE(CardFileOpen());
        EXPECT_EQ(FileBytes(PcPath()), bytes);  // deleting it is the caller's decision
    }
}

// Opening the card file for writing truncates it, so nothing is opened before the PC
// file was read.
TEST_F(RfFileTransferTest, UnreadablePcFileLeavesTheCardFileAlone) {
    const auto before = CardFile();
    EXPECT_FALSE(Restore());
    EXPECT_EQ(CardFile(), before);
    EXPECT_TRUE(line_.EfsPackets(2).empty());
}

// The card's error numbers are tested, so a block or a close it refused is seen.
TEST_F(RfFileTransferTest, RefusedWriteOrCloseFailsAndClosesTheCardFile) {
    struct Case {
        const char* name;
        uint32_t writeError;
        uint32_t writeLimit;
        uint32_t closeError;
    };
    const Case cases[] = {
        {"write error", 28, UINT32_MAX, 0},
        {"short write", 0, 100, 0},
        {"close error", 0, UINT32_MAX, 5},
    };
    PutPcFile(std::string(1300, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line_.ForgetPackets();
        line_.WithCard([&](NormalFirmware& fw) {
            fw.efs.writeError = c.writeError;
            fw.efs.writeLimit = c.writeLimit;
            fw.efs.closeError = c.closeError;
        });
        EXPECT_FALSE(Restore());
        EXPECT_FALSE(CardFileOpen());
        EXPECT_EQ(line_.EfsPackets(3).size(), 1u);
        EXPECT_EQ(FileBytes(PcPath()), std::string(1300, 'x'));
    }
}

}  // namespace
