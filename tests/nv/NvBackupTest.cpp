#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "nv/NvBackup.h"
#include "nv/NvItemList.h"
#include "nv/NvPaths.h"
#include "nv/NvTexts.h"
#include "tests/FolderSnapshot.h"
#include "tests/nv/NvTestSupport.h"

using namespace nv_test;
namespace fs = std::filesystem;

namespace {

class NvBackupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(line_.opened); }

    std::string BackupPath() const { return dir_.Path() + "Channel1.nvm"; }
    std::string RfDir() const { return nv_paths::RfDirectoryFor(BackupPath()); }
    bool Backup(NvJobKind job = NvJobKind::kNvJob, std::string* archived = nullptr) {
        return NvBackup(line_.host, line_.link, 0, BackupPath(), job, archived);
    }

    FastClock clock_;
    TempDir dir_;
    CardLine line_{51};
};

TEST_F(NvBackupTest, FileHoldsEveryListedItemAsTheCardHasIt) {
    line_.WithCard([](NormalFirmware& fw) { fw.nv.SetInactive(4025); });
    // Item 90: the first read gets no answer, the second the card's "command failed".
    int reads90 = 0;
    line_.script = [&](const std::vector<uint8_t>& packet, CardOutput& out) {
        if (packet.size() != 133 || packet[0] != 0x26 || GetLe16(&packet[1]) != 90) return false;
        if (++reads90 <= 3) return true;
        std::vector<uint8_t> reply = packet;
        PutLe16(&reply[131], 4);
        out.Packet(reply, false);
        return true;
    };
    std::string archived;
    ASSERT_TRUE(Backup(NvJobKind::kNvJob, &archived)) << line_.link.GetErrorText();

    const std::string bytes = FileBytes(BackupPath());
    EXPECT_EQ(bytes.size(), 1626u * 136);
    const auto records = FileRecords(BackupPath());
    const auto items = nv_items::AllItems();
    ASSERT_EQ(records.size(), items.size());
    size_t active = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const auto& record = records[i];
        ASSERT_EQ(record.item, items[i]);  // ascending, one record per listed item
        auto value = line_.WithCard([&](NormalFirmware& fw) { return fw.nv.Value(record.item); });
        if (record.item == 90) {
            // Refused by the card: kept with its status and zero data, the backup goes on.
            EXPECT_EQ(record.status, 4);
            EXPECT_EQ(record.data, (std::array<uint8_t, 128>{}));
        } else if (value) {
            ++active;
            EXPECT_EQ(record.status, 0) << record.item;
            EXPECT_EQ(record.data, *value) << record.item;
        } else {
            // Not active on the card: stored with status 5 and zero data.
            EXPECT_EQ(record.status, 5) << record.item;
            EXPECT_EQ(record.data, (std::array<uint8_t, 128>{})) << record.item;
        }
    }
    EXPECT_GT(active, 100u);
    EXPECT_EQ(line_.NvPacketsFor(0x26, 90), 4);  // three tries unanswered, then the second read
    // Item 7 is inactive on the card but not listed: never asked for.
    EXPECT_EQ(line_.NvPacketsFor(0x26, 7), 0);
    // Inactive items are asked once; the download check ran first with 200 ms.
    EXPECT_EQ(line_.NvPacketsFor(0x26, 4025), 1);
    EXPECT_EQ(line_.host.downloadChecks, std::vector<uint32_t>{200});
    // One unstamped text per item of the first stretch; the read values go to the log.
    EXPECT_TRUE(line_.host.Shown("Backup NV Item ID = 22 ..."));
    EXPECT_FALSE(line_.host.Shown("Backup NV Item ID = 20457 ..."));
    EXPECT_FALSE(line_.host.messages.front().stamped);
    EXPECT_EQ(line_.host.log.size(), active);
    // Progress over the first stretch of a Backup NV job.
    const auto& progress = line_.host.progress;
    ASSERT_EQ(progress.size(), 8050u);
    EXPECT_EQ(progress[0], 1);
    EXPECT_EQ(progress[4025], 50);
    EXPECT_EQ(progress[8049], 99);

    // The archive holds the same backup.
    EXPECT_EQ(archived.rfind(nv_paths::NvArchiveRoot(BackupPath()) + "351234567890124/", 0), 0u) << archived;
    EXPECT_EQ(FileBytes(archived), bytes);
}

TEST_F(NvBackupTest, DownloadJobBackupOfACardWithoutImei) {
    line_.WithCard([](NormalFirmware& fw) { fw.nv.SetInactive(550); });
    ASSERT_TRUE(Backup(NvJobKind::kDownloadJob));
    for (const auto& record : FileRecords(BackupPath())) {
        if (record.item != 550) continue;
        EXPECT_EQ(record.status, 5);
        EXPECT_EQ(record.data, (std::array<uint8_t, 128>{}));
    }
    // Inside the download job the progress runs from 7 to 19.
    EXPECT_EQ(line_.host.progress[0], 7);
    EXPECT_EQ(line_.host.progress[4025], 13);
    EXPECT_EQ(line_.host.progress[8049], 19);
    // Without an IMEI the archive files it apart.
    EXPECT_TRUE(fs::is_directory(nv_paths::NvArchiveRoot(BackupPath()) + "no-IMEI"));
}

TEST_F(NvBackupTest, RfFilesEqualTheCardFiles) {
    line_.WithCard([](NormalFirmware& fw) {
        fw.efs.files.erase(nv_file::RfCardPath("00020457"));
        fw.efs.files[nv_file::RfCardPath("00020458")].clear();
    });
    ASSERT_TRUE(Backup());
    for (const char* name : nv_file::kRfFileNames) {
        auto content = line_.WithCard([&](NormalFirmware& fw) { return fw.efs.files[nv_file::RfCardPath(name)]; });
        // A card file that is missing or empty makes no PC file.
        EXPECT_EQ(FileBytes(RfDir() + name), content.empty() ? "<missing>" : AsString(content)) << name;
    }
    EXPECT_FALSE(line_.WithCard([](NormalFirmware& fw) { return fw.efs.IsOpen(); }));
    EXPECT_EQ(line_.link.EfsVariant(), 0);
    // Nothing staged is left behind.
    EXPECT_FALSE(fs::exists(nv_paths::StagedBackupPath(BackupPath())));
    EXPECT_FALSE(fs::exists(nv_paths::StagedRfDirectory(BackupPath())));
}

// A card that never answers item 22 fails the backup, the line and the link's error
// name the item, and the previous backup with its RF files is kept.
TEST_F(NvBackupTest, FailedBackupKeepsThePreviousOne) {
    ASSERT_TRUE(Backup());
    const std::string first = FileBytes(BackupPath());
    const std::string firstRf = FileBytes(RfDir() + "00020457");

    line_.WithCard([](NormalFirmware& fw) {
        fw.silentNvItems.insert(22);
        fw.efs.files[nv_file::RfCardPath("00020457")] = {1, 2, 3};
    });
    line_.host.messages.clear();
    EXPECT_FALSE(Backup());
    EXPECT_EQ(line_.link.GetErrorText(),
              "save NV data to Fail(the card stopped answering at NV item 22: cannot read #22 NVItem, since Port "
              "Cannot Receive Desired Data from the Phone)! The previous backup is kept.");
    EXPECT_EQ(line_.host.LastText(), line_.link.GetErrorText());
    EXPECT_TRUE(line_.host.messages.back().stamped);
    EXPECT_EQ(FileBytes(BackupPath()), first);
    EXPECT_EQ(FileBytes(RfDir() + "00020457"), firstRf);
    EXPECT_FALSE(fs::exists(nv_paths::StagedBackupPath(BackupPath())));
}

TEST_F(NvBackupTest, SilentImeiFailsTheBackup) {
    line_.WithCard([](NormalFirmware& fw) { fw.silentNvItems.insert(550); });
    EXPECT_FALSE(Backup());
    EXPECT_FALSE(fs::exists(BackupPath()));
}

using folder_snapshot::Changed;
using folder_snapshot::Tree;
using folder_snapshot::TreeOf;

bool IsNvRead(const std::vector<uint8_t>& packet, uint16_t item) {
    return packet.size() == 133 && packet[0] == 0x26 && GetLe16(&packet[1]) == item;
}

// A card lost part-way (pulled, or its port silent) fails the backup at any point,
// and the line's previous backup, its RF folder and the archive stay exactly as they
// were, with nothing staged left behind.
TEST(NvBackupLostCard, FailsAndLeavesThePreviousBackupAsItWas) {
    FastClock clock;
    const std::string rfOpen = "00020462";
    auto rfOpenOf = [&](const std::vector<uint8_t>& packet) {
        const std::string text(packet.begin(), packet.end());
        return packet.size() > 4 && packet[0] == 0x4B && packet[2] == 2 && text.find(rfOpen) != std::string::npos;
    };
    struct Case {
        const char* where;
        std::function<bool(const std::vector<uint8_t>&)> lastAnswered;
        bool pulled;
        std::string shown;
    } cases[] = {
        {"early items, pulled", [](auto& p) { return IsNvRead(p, 569); }, true, "at NV item 570: "},
        {"early items, silent", [](auto& p) { return IsNvRead(p, 569); }, false, "at NV item 570: "},
        {"late items, pulled", [](auto& p) { return IsNvRead(p, 20460); }, true, "at NV item 20461: "},
        {"late items, silent", [](auto& p) { return IsNvRead(p, 20460); }, false, "at NV item 20461: "},
        {"RF files, pulled", rfOpenOf, true, "RF file 00020462 could not"},
        {"RF files, silent", rfOpenOf, false, "RF file 00020462 could not"},
    };
    int port = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        TempDir dir;
        CardLine line(port++);
        ASSERT_TRUE(line.opened);
        const std::string path = dir.Path() + "Channel1.nvm";
        ASSERT_TRUE(NvBackup(line.host, line.link, 0, path));
        const Tree before = TreeOf(dir.Path());
        ASSERT_EQ(FileRecords(path).size(), 1626u);

        // The card answers the packet c.lastAnswered picks, then nothing more.
        PortFaults& faults = line.sim.Card().diagFaults;
        line.script = [&](const std::vector<uint8_t>& packet, CardOutput&) {
            if (!c.lastAnswered(packet)) return false;
            const int seen = static_cast<int>(faults.requestsSeen.load());
            if (c.pulled)
                faults.pullAfter = seen + 1;
            else
                faults.answerOnly = seen;
            return false;
        };
        line.host.messages.clear();
        EXPECT_FALSE(NvBackup(line.host, line.link, 0, path));
        EXPECT_TRUE(line.host.ShownContaining(c.shown)) << line.host.LastText();
        EXPECT_EQ(line.link.GetErrorText(), line.host.LastText());
        EXPECT_FALSE(line.host.ShownContaining("NV backup archived"));
        EXPECT_EQ(Changed(before, TreeOf(dir.Path())), std::vector<std::string>{});
    }
}

// A reply for another item (a second program asking on the port) is never stored as
// the item asked for: the read asks again and keeps the right reply, or the backup
// fails when the right one never comes.
TEST_F(NvBackupTest, ReplyForAnotherItemIsNeverStored) {
    line_.WithCard([](NormalFirmware& fw) { fw.crossedNvReads[733] = {550, 2}; });
    ASSERT_TRUE(Backup()) << line_.link.GetErrorText();
    const auto value733 = line_.WithCard([](NormalFirmware& fw) { return fw.nv.Value(733); });
    ASSERT_TRUE(value733);
    for (const auto& record : FileRecords(BackupPath())) {
        if (record.item != 733) continue;
        EXPECT_EQ(record.status, 0);
        EXPECT_EQ(record.data, *value733);
    }

    const Tree before = TreeOf(dir_.Path());
    line_.WithCard([](NormalFirmware& fw) { fw.crossedNvReads[733] = {550, -1}; });
    EXPECT_FALSE(Backup());
    EXPECT_TRUE(
        line_.host.ShownContaining("at NV item 733: cannot read #733 NVItem, since The Received Data from the "
                                   "Phone answers another request"))
        << line_.host.LastText();
    EXPECT_EQ(Changed(before, TreeOf(dir_.Path())), std::vector<std::string>{});
}

TEST_F(NvBackupTest, EverySuccessfulBackupIsArchivedApart) {
    std::string first, second;
    ASSERT_TRUE(Backup(NvJobKind::kNvJob, &first));
    const std::string firstBytes = FileBytes(first);
    line_.WithCard([](NormalFirmware& fw) { fw.nv.Set(90, std::vector<uint8_t>{9, 9, 9}); });
    ASSERT_TRUE(Backup(NvJobKind::kNvJob, &second));
    EXPECT_NE(first, second);
    EXPECT_EQ(FileBytes(first), firstBytes);  // the later backup did not touch it
    EXPECT_NE(FileBytes(second), firstBytes);
    EXPECT_EQ(FileBytes(second), FileBytes(BackupPath()));
    for (const char* name : nv_file::kRfFileNames)
        EXPECT_EQ(FileBytes(nv_paths::RfDirectoryFor(first) + name), FileBytes(RfDir() + name)) << name;
    EXPECT_TRUE(line_.host.ShownContaining("NV backup archived in "));
}

TEST_F(NvBackupTest, UnwritableDirectoryFailsWithItsText) {
    line_.host.language = Language::Chinese;
    EXPECT_FALSE(NvBackup(line_.host, line_.link, 0, dir_.Path() + "missing/Channel1.nvm"));
    ASSERT_EQ(line_.host.messages.size(), 1u);
    EXPECT_EQ(line_.host.messages[0].text, nv_text::kCreateBackupFileFailed.chinese);
    EXPECT_TRUE(line_.host.messages[0].stamped);
    EXPECT_EQ(line_.PacketsWithCode(0x26), 0);
}

}  // namespace
