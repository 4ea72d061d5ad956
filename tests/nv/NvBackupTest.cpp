#include <gtest/gtest.h>

#include <filesystem>

#include "nv/NvBackup.h"
#include "nv/NvItemList.h"
#include "nv/NvPaths.h"
#include "nv/NvTexts.h"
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
    line_.WithCard([](NormalFirmware& fw) {
        fw.nv.SetInactive(4025);
        fw.silentNvItems.insert(90);
    });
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
            // Not answered twice: kept with "no answer" and zero data, the backup goes on.
            EXPECT_EQ(record.status, -1);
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
    EXPECT_EQ(line_.NvPacketsFor(0x26, 90), 6);  // two reads of three tries each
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

// A card that never answers item 22 fails the backup without a text of its own (the
// link's error names the item), and the previous backup with its RF files is kept.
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
    EXPECT_NE(line_.link.GetErrorText().find("#22"), std::string::npos) << line_.link.GetErrorText();
    EXPECT_EQ(line_.host.LastText(), "Backup NV Item ID = 22 ...");
    EXPECT_EQ(FileBytes(BackupPath()), first);
    EXPECT_EQ(FileBytes(RfDir() + "00020457"), firstRf);
    EXPECT_FALSE(fs::exists(nv_paths::StagedBackupPath(BackupPath())));
}

TEST_F(NvBackupTest, SilentImeiFailsTheBackup) {
    line_.WithCard([](NormalFirmware& fw) { fw.silentNvItems.insert(550); });
    EXPECT_FALSE(Backup());
    EXPECT_FALSE(fs::exists(BackupPath()));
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
