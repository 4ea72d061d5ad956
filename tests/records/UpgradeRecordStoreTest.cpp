/*
 * Tests UpgradeRecordStore, which keeps upgrade records as encrypted CSV text in a store file
 * started from an encrypted seed file. AppendRecord adds one CRLF line. An SDI export writes the
 * whole store encrypted to a chosen path and resets the store to the seed, while a CSV export
 * writes plain text and leaves the store untouched. The fixture writes a seed holding a header
 * line and builds stores against a ScriptedPrompt, whose scripted paths answer the file dialogs
 * and whose recorded dialogs and messages the tests inspect. Further tests show that failures keep
 * the old store and are reported once, and that two stores appending under their own locks lose
 * nothing.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <thread>

#include "platform/ProductInfo.h"
#include "platform/ScriptedPrompt.h"
#include "records/RecordCrypt.h"
#include "records/RecordLock.h"
#include "records/UpgradeRecordStore.h"
#include "tests/records/TestFiles.h"

namespace {

// The header line of the seed's text, CRLF-ended like every record line.
const char kSeedText[] =
    "Short, Tool, T:Reserved, T:IMEI, T:Reserved, T:Reserved, Before, After, Start, End, Result, PC\r\n";

class RecordStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "program");
        std::filesystem::create_directories(dir / "system");
        // paths carries the seed, store, working copy and lock file names derived from the two
        // directories.
        paths = RecordFilePaths::For(dir / "program", dir / "system");
        WriteEncrypted(paths.seed, kSeedText);
    }

    void WriteEncrypted(const std::string& path, const std::string& text) {
        WriteFile(dir / "plain.tmp", text);
        // An ASSERT failure in a void helper only returns from the helper; the calling test goes
        // on.
        ASSERT_TRUE(EncryptFile(dir / "plain.tmp", path, "9482"));
    }

    std::string Decrypted(const std::string& path) {
        EXPECT_TRUE(DecryptFile(path, dir / "decrypted.tmp", "9482")) << path;
        return ReadFile(dir / "decrypted.tmp");
    }

    std::unique_ptr<UpgradeRecordStore> MakeStore(const std::string& machineId = "WD-123",
                                                  Language language = Language::English) {
        // The same password that WriteEncrypted and Decrypted use, so the test can read the store.
        return std::make_unique<UpgradeRecordStore>(front, paths, "9482", MachineIdentity(machineId), language);
    }

    static UpgradeRecord Record(const std::string& imei, bool succeeded) {
        UpgradeRecord record;
        record.succeeded = succeeded;
        record.imei = imei;
        record.versionBefore = "BD_V1.0.01";
        // Line below expects "BD_V1.0.01" in the first field, so ShortVersion leaves this version
        // as it is.
        record.shortVersion = ShortVersion(record.versionBefore);
        record.startTime = "2012:06:05:09:03:07";
        record.endTime = "2012:06:05:09:10:00";
        record.toolVersion = kProductTitle;
        return record;
    }

    static std::string Line(const std::string& imei, const std::string& result,
                            const std::string& machineId = "WD-123") {
        // The fields follow the header: short version, tool, four T: fields with the IMEI in the
        // second, the version before, an empty after, start, end, YES or NO, then the machine id.
        return "BD_V1.0.01, Kestrel_DC_4417_4417AV1.00.00, T:, T:" + imei +
               ", T:, T:, BD_V1.0.01, , 2012:06:05:09:03:07, 2012:06:05:09:10:00, " + result + ", " + machineId +
               "\r\n";
    }

    TempDir dir;
    RecordFilePaths paths;
    ScriptedPrompt front;
};

TEST_F(RecordStoreTest, ConstructionSeedsAndAppendsGoToTheEncryptedStore) {
    auto store = MakeStore();
    // Construction alone creates the store as a copy of the seed.
    ASSERT_TRUE(Exists(paths.store));
    EXPECT_EQ(Decrypted(paths.store), kSeedText);

    EXPECT_TRUE(store->AppendRecord(Record("111111111111111", true)));
    EXPECT_TRUE(store->AppendRecord(Record("222222222222222", false)));
    const std::string expected = kSeedText + Line("111111111111111", "YES") + Line("222222222222222", "NO");
    EXPECT_EQ(Decrypted(paths.store), expected);
    EXPECT_EQ(ReadFile(paths.workingCopy), expected);  // left on disk after every close
    // Plain appends open no dialog and show no message.
    EXPECT_TRUE(front.Calls().empty());
}

TEST_F(RecordStoreTest, SdiExportCarriesEveryRecordAndStartsTheStoreAgain) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    store->AppendRecord(Record("222222222222222", true));
    front.ScriptPath(dir / "export.sdi");
    // The scripted path answers the save dialog; afterwards the store is reset to the seed's
    // header only.
    EXPECT_TRUE(store->ExportSdiFile());

    EXPECT_EQ(Decrypted(dir / "export.sdi"),
              kSeedText + Line("111111111111111", "YES") + Line("222222222222222", "YES"));
    EXPECT_EQ(Decrypted(paths.store), kSeedText);

    ASSERT_EQ(front.FileDialogs().size(), 1u);
    const FileDialogRequest dialog = front.FileDialogs()[0];
    EXPECT_EQ(dialog.kind, FileDialogKind::Save);
    // The proposed name is the machine id followed by DLCSV.sdi.
    EXPECT_EQ(dialog.proposedName, "WD-123DLCSV.sdi");
    EXPECT_EQ(dialog.defaultExtension, "RecordCSV.sdi");
    EXPECT_EQ(dialog.filter, "TXR Record File(*.sdi) | *.sdi; ||");
    EXPECT_TRUE(dialog.overwritePrompt);
    ASSERT_EQ(front.Messages().size(), 1u);
    EXPECT_EQ(front.Messages()[0].text, "File save success!");
    EXPECT_EQ(front.Messages()[0].icon, MessageIcon::Information);

    // A CSV export afterwards holds the seed's text only.
    front.ScriptPath(dir / "after.csv");
    EXPECT_TRUE(store->ExportCsvFile());
    // The CSV export runs after the reset, so it holds the header and no records.
    EXPECT_EQ(ReadFile(dir / "after.csv"), kSeedText);
}

TEST_F(RecordStoreTest, CsvExportTwiceGivesIdenticalFilesAndLeavesTheStore) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    const std::string storeBefore = ReadFile(paths.store);
    front.ScriptPath(dir / "first.csv");
    front.ScriptPath(dir / "second.csv");
    EXPECT_TRUE(store->ExportCsvFile());
    // Each export consumes the next scripted path in order, first.csv then second.csv.
    EXPECT_TRUE(store->ExportCsvFile());
    EXPECT_EQ(ReadFile(dir / "first.csv"), kSeedText + Line("111111111111111", "YES"));
    EXPECT_EQ(ReadFile(dir / "first.csv"), ReadFile(dir / "second.csv"));
    // The store is byte-identical afterwards, so a CSV export does not rewrite it.
    EXPECT_EQ(ReadFile(paths.store), storeBefore);

    const FileDialogRequest dialog = front.FileDialogs()[0];
    // The PC's serial and the day, never a bare extension.
    EXPECT_TRUE(std::regex_match(dialog.proposedName, std::regex(R"(Records_WD-123_\d{4}-\d{2}-\d{2}\.csv)")))
        << dialog.proposedName;
    EXPECT_EQ(dialog.defaultExtension, "csv");
    EXPECT_EQ(dialog.filter, "csv file(*.csv) | *.csv; ||");
    EXPECT_EQ(front.MessageTexts(), (std::vector<std::string>{"CSV file save success!", "CSV file save success!"}));
}

TEST_F(RecordStoreTest, CancelledExports) {
    struct Case {
        Language language;
        bool csv;
        std::vector<std::string> messages;
        MessageIcon icon;
    } cases[] = {
        {Language::English, true, {"Export record CSV failed!"}, MessageIcon::Error},
        {Language::Chinese, true, {"CSV格式记录文件导出失败！"}, MessageIcon::Warning},
        {Language::English, false, {}, MessageIcon::None},  // a cancelled SDI export says nothing
    };
    for (const Case& c : cases) {
        // front is shared across the cases, so its calls are cleared before each one.
        front.Clear();
        auto store = MakeStore("WD-123", c.language);
        store->AppendRecord(Record("111111111111111", true));
        const std::string storeBefore = ReadFile(paths.store);
        // nullopt scripts a cancelled dialog.
        front.ScriptPath(std::nullopt);
        EXPECT_FALSE(c.csv ? store->ExportCsvFile() : store->ExportSdiFile());
        EXPECT_EQ(front.MessageTexts(), c.messages);
        if (!c.messages.empty()) {
            EXPECT_EQ(front.Messages()[0].icon, c.icon);
        }
        // A cancelled export of either kind leaves the store as it was.
        EXPECT_EQ(ReadFile(paths.store), storeBefore);
    }
}

TEST_F(RecordStoreTest, StoreDeletedWhileRunningIsSeededBeforeTheNextAppend) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    std::filesystem::remove(paths.store);
    EXPECT_TRUE(store->AppendRecord(Record("222222222222222", true)));
    // The deleted store is recreated from the seed before the append, so the first record is gone
    // and the header is back.
    EXPECT_EQ(Decrypted(paths.store), kSeedText + Line("222222222222222", "YES"));
}

TEST_F(RecordStoreTest, WithoutMachineIdTheNamesAndLinesHaveNoSerial) {
    auto store = MakeStore("");
    store->AppendRecord(Record("111111111111111", false));
    // With an empty machine id each line ends in ", " followed by nothing before the CRLF.
    EXPECT_EQ(Decrypted(paths.store), kSeedText + Line("111111111111111", "NO", ""));
    front.ScriptPath(std::nullopt);
    front.ScriptPath(std::nullopt);
    store->ExportSdiFile();
    store->ExportCsvFile();
    ASSERT_EQ(front.FileDialogs().size(), 2u);
    // Without a serial the SDI name is just DLCSV.sdi, and the CSV name keeps only the date.
    EXPECT_EQ(front.FileDialogs()[0].proposedName, "DLCSV.sdi");
    EXPECT_TRUE(std::regex_match(front.FileDialogs()[1].proposedName, std::regex(R"(Records_\d{4}-\d{2}-\d{2}\.csv)")))
        << front.FileDialogs()[1].proposedName;
}

// The seed is the encryption of an empty text: a missing one is made again, without a
// question, and the store starts from it (at construction, and after an SDI export).
TEST_F(RecordStoreTest, MissingSeedIsMadeAgainWithoutAQuestion) {
    std::filesystem::remove(paths.seed);
    auto store = MakeStore();
    ASSERT_TRUE(Exists(paths.store));
    EXPECT_TRUE(store->AppendRecord(Record("111111111111111", true)));
    // The seed made again holds an empty text, so the store has no header line.
    EXPECT_EQ(Decrypted(paths.store), Line("111111111111111", "YES"));
    EXPECT_EQ(Decrypted(paths.seed), "");

    std::filesystem::remove(paths.seed);
    front.ScriptPath(dir / "export.sdi");
    EXPECT_TRUE(store->ExportSdiFile());
    EXPECT_EQ(Decrypted(dir / "export.sdi"), Line("111111111111111", "YES"));
    // After the SDI export the store is reset from the seed made again, which is empty.
    EXPECT_EQ(Decrypted(paths.store), "");
    EXPECT_EQ(front.FileDialogs().size(), 1u);  // the export's own
    EXPECT_EQ(front.MessageTexts(), std::vector<std::string>{"File save success!"});
}

// A program directory that cannot take the seed still gets a store.
TEST_F(RecordStoreTest, UnwritableSeedPlaceStillSeedsTheStore) {
    // The seed's directory does not exist, yet the store still starts as if from an empty text.
    paths.seed = dir / "no-such-directory/RecordCSV.sdi";
    auto store = MakeStore();
    EXPECT_TRUE(store->AppendRecord(Record("111111111111111", true)));
    EXPECT_EQ(Decrypted(paths.store), Line("111111111111111", "YES"));
    EXPECT_TRUE(front.Calls().empty());
}

// A caller holding the record lock takes the failure report instead of a message box.
TEST_F(RecordStoreTest, AppendFailureReportCanBeTakenInsteadOfShown) {
    auto store = MakeStore();
    std::filesystem::remove(paths.store);
    // A directory at the store's path makes decryption fail with the same message RecordCrypt
    // gives for an unreadable ciphertext.
    std::filesystem::create_directory(paths.store);  // a store that cannot be read
    std::string report;
    // Given a string to fill, the report goes there and no message box is shown.
    EXPECT_FALSE(store->AppendRecord(Record("111111111111111", true), &report));
    EXPECT_NE(report.find("Error reading ciphertext!"), std::string::npos) << report;
    EXPECT_TRUE(front.Calls().empty());
    // Without a place for it the report is shown, as before.
    EXPECT_FALSE(store->AppendRecord(Record("111111111111111", true)));
    EXPECT_EQ(front.Messages().size(), 1u);
}

// A working copy that cannot be written: the append fails, the failure is reported
// once, and the store keeps every record it had.
TEST_F(RecordStoreTest, UnwritableWorkingCopyLeavesTheStoreAndReportsOnce) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    const std::string storeBefore = ReadFile(paths.store);
    std::filesystem::remove(paths.workingCopy);
    // A directory at the working copy's path stops the decrypted text from being written.
    std::filesystem::create_directory(paths.workingCopy);

    EXPECT_FALSE(store->AppendRecord(Record("222222222222222", true)));
    EXPECT_EQ(ReadFile(paths.store), storeBefore);
    ASSERT_EQ(front.Messages().size(), 1u);
    const std::string report = front.Messages()[0].text;
    EXPECT_EQ(
        report.rfind("An error occurred in running the program. \nError opening plaintext file!\nError number ", 0), 0u)
        << report;
    EXPECT_EQ(front.Messages()[0].icon, MessageIcon::Error);

    // The store is still usable once the obstacle is gone.
    std::filesystem::remove(paths.workingCopy);
    EXPECT_TRUE(store->AppendRecord(Record("333333333333333", true)));
    // The 222 record is missing because its append failed; the next append works from the intact
    // store.
    EXPECT_EQ(Decrypted(paths.store), kSeedText + Line("111111111111111", "YES") + Line("333333333333333", "YES"));
}

// The new store is written beside the old one; when that fails the old one stays.
TEST_F(RecordStoreTest, FailedEncryptionKeepsTheOldStore) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    const std::string storeBefore = ReadFile(paths.store);
    // The new store is first written to the store's name plus ".new." and the process id. A
    // directory there makes the encryption fail, so the old store is never replaced.
    const std::string fresh = paths.store + ".new." + std::to_string(::getpid());
    std::filesystem::create_directory(fresh);

    EXPECT_FALSE(store->AppendRecord(Record("222222222222222", true)));
    EXPECT_EQ(ReadFile(paths.store), storeBefore);
    ASSERT_EQ(front.Messages().size(), 1u);
    EXPECT_NE(front.Messages()[0].text.find("Error opening destination ciphertext file!"), std::string::npos);
}

TEST_F(RecordStoreTest, UnreadableStoreFailsTheExportAndKeepsTheStore) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    std::filesystem::remove(paths.store);
    std::filesystem::create_directory(paths.store);  // stands in for a store that cannot be read
    front.ScriptPath(dir / "out.csv");
    EXPECT_FALSE(store->ExportCsvFile());
    // The store is still the directory, so the failed export neither reseeded nor removed it.
    EXPECT_TRUE(std::filesystem::is_directory(paths.store));
    const std::vector<std::string> texts = front.MessageTexts();
    // Two messages: first the decryption report, then the export's own failure.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Error reading ciphertext!"), std::string::npos);
    EXPECT_EQ(texts[1], "Export record CSV failed!");
}

// Exporting onto the store's own files would lose the records at the re-seed.
TEST_F(RecordStoreTest, ExportOntoTheStoreItselfIsRefused) {
    auto store = MakeStore();
    store->AppendRecord(Record("111111111111111", true));
    const std::string storeBefore = ReadFile(paths.store);
    // The scripted answer names the store file itself as the export target.
    front.ScriptPath(paths.store);
    EXPECT_FALSE(store->ExportSdiFile());
    EXPECT_EQ(ReadFile(paths.store), storeBefore);
    // The refusal leaves the store byte-identical and shows a single message.
    EXPECT_EQ(front.MessageTexts(), std::vector<std::string>{"Export record sdi failed for unknown error"});
}

// A desktop and a command-line station append to the same store, each with its own
// store object and record lock: no record is lost.
TEST_F(RecordStoreTest, TwoStationsAppendingAtOnceLoseNoRecord) {
    auto desktop = MakeStore();
    auto console = MakeStore();
    // Each thread makes its own RecordLock on the shared lock file and holds a guard around every
    // append.
    auto station = [this](UpgradeRecordStore& store, char digit) {
        RecordLock lock(paths.lockFile);
        for (int i = 0; i < 15; ++i) {
            RecordLock::Guard guard(lock);
            store.AppendRecord(Record(std::string(15, digit), true));
        }
    };
    std::thread first(station, std::ref(*desktop), '1');
    std::thread second(station, std::ref(*console), '2');
    first.join();
    second.join();
    const std::string text = Decrypted(paths.store);
    size_t lines = 0;
    // Counts CRLF endings, one per line.
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
    // 1 header line plus 15 appends from each of the two threads.
    EXPECT_EQ(lines, 1u + 30u);
    EXPECT_TRUE(front.Calls().empty());
}

// The seed shipped beside the executables is an encrypted empty text.
TEST(ShippedSeed, IsAnEncryptedEmptyText) {
    // MCDL_BINARY_DIR comes from the build, and the seed found there must decrypt to empty text
    // with the same password.
    const std::string seed = std::string(MCDL_BINARY_DIR) + "/RecordCSV.sdi";
    ASSERT_TRUE(Exists(seed));
    TempDir dir;
    ASSERT_TRUE(DecryptFile(seed, dir / "plain", "9482"));
    EXPECT_EQ(ReadFile(dir / "plain"), "");
}

}  // namespace
