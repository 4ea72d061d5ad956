#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "nv/NvBackup.h"
#include "nv/NvPaths.h"
#include "nv/NvRestore.h"
#include "nv/NvTexts.h"
#include "platform/TextFormat.h"
#include "tests/nv/NvTestSupport.h"

using namespace nv_test;
namespace fs = std::filesystem;

namespace {

// IMEI item 550 as a card with these digits holds it.
std::vector<uint8_t> ImeiItem(const std::string& digits) {
    NvStore store;
    store.SetImei(digits);
    auto value = store.Value(550);
    return std::vector<uint8_t>(value->begin(), value->end());
}

const std::string kCardImei = "351234567890124";  // the virtual card's own
const std::string kOtherImei = "359999000011112";

class NvRestoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(line_.opened); }

    std::string BackupPath() const { return dir_.Path() + "Channel1.nvm"; }
    std::string RfDir() const { return nv_paths::RfDirectoryFor(BackupPath()); }
    bool Restore(NvHandling nvHandling = NvHandling::RfAndImei, NvSource source = NvSource::kLineBackup,
                 std::string path = {}) {
        NvRestoreOptions options;
        options.nvHandling = nvHandling;
        options.source = source;
        return NvRestore(line_.host, line_.link, 0, path.empty() ? BackupPath() : path, options);
    }
    std::optional<NvStore::Data> CardValue(uint16_t item) {
        return line_.WithCard([&](NormalFirmware& fw) { return fw.nv.Value(item); });
    }
    std::vector<uint8_t> CardFile(const char* name) {
        return line_.WithCard([&](NormalFirmware& fw) { return fw.efs.files[nv_file::RfCardPath(name)]; });
    }
    void PutRfFile(const std::string& dir, const char* name, const std::string& bytes) {
        fs::create_directories(dir);
        ASSERT_TRUE(WriteFileAtomically(dir + name, bytes));
    }
    // What the card sees of a restore that was refused before it began.
    void ExpectNothingSentToTheCard() {
        EXPECT_EQ(line_.PacketsWithCode(0x29), 0);  // not taken offline
        EXPECT_EQ(line_.PacketsWithCode(0x41), 0);  // no SPC
        EXPECT_EQ(line_.PacketsWithCode(0x27), 0);  // no NV write
        EXPECT_TRUE(line_.EfsPackets(2).empty());   // no card file opened
    }
    void AnswerNvWrite(const std::vector<uint8_t>& packet, uint16_t status, CardOutput& out) {
        std::vector<uint8_t> reply(packet);
        PutLe16(&reply[131], status);
        out.Packet(reply, false);
    }

    FastClock clock_;
    TempDir dir_;
    CardLine line_{53};
};

// Backup, a card whose NV and RF files changed since, restore: the card holds the
// backup again.
TEST_F(NvRestoreTest, CardEqualsTheBackupAfterwards) {
    ASSERT_TRUE(NvBackup(line_.host, line_.link, 0, BackupPath()));
    std::map<std::string, std::string> savedRf;
    for (const char* name : nv_file::kRfFileNames) savedRf[name] = FileBytes(RfDir() + name);
    line_.WithCard([](NormalFirmware& fw) {
        fw.nv.Set(22, std::vector<uint8_t>{1, 2, 3});
        fw.nv.Set(1060, std::vector<uint8_t>(128, 0x7E));
        fw.nv.SetInactive(20460);
        fw.efs.files[nv_file::RfCardPath("00020461")] = {0x55};
        fw.efs.files.erase(nv_file::RfCardPath("00020473"));
    });
    line_.host = RecordingHost();
    line_.ForgetPackets();

    ASSERT_TRUE(Restore(NvHandling::RfAndImei));
    for (const auto& record : FileRecords(BackupPath())) {
        if (record.status != 0) continue;
        auto value = CardValue(record.item);
        ASSERT_TRUE(value.has_value()) << record.item;
        EXPECT_EQ(*value, record.data) << record.item;
    }
    for (const char* name : nv_file::kRfFileNames) {
        EXPECT_EQ(AsString(CardFile(name)), savedRf[name]) << name;
        EXPECT_FALSE(fs::exists(RfDir() + name)) << name;  // written back, so consumed
    }
    EXPECT_TRUE(line_.WithCard([](NormalFirmware& fw) { return fw.lastModeChange == 4 && !fw.efs.IsOpen(); }));
    EXPECT_EQ(line_.link.EfsVariant(), 0);

    const auto& host = line_.host;
    EXPECT_EQ(host.downloadChecks, std::vector<uint32_t>{200});
    EXPECT_TRUE(host.Shown("Send SPC"));
    EXPECT_TRUE(host.Shown("Restore NV Item = 22 "));
    EXPECT_TRUE(std::all_of(host.messages.begin(), host.messages.end(), [](auto& m) { return m.stamped; }));
    EXPECT_EQ(host.progress.front(), 1);
    EXPECT_EQ(host.progress.size(), 1626u);
    EXPECT_EQ(host.progress.back(), 1625 * 136 * 99 / (1626 * 136) + 1);
    // Written data and read-back data go to the log for each item.
    EXPECT_EQ(host.log.size(), 2 * static_cast<size_t>(line_.PacketsWithCode(0x27)));
}

// A backup made before the per-line RF folders keeps its RF files beside the .nvm file
// in the NV directory: the restore takes all sixteen from there and says so.
TEST_F(NvRestoreTest, OlderBackupLayoutRestoresItsRfFilesFromTheNvDirectory) {
    ASSERT_TRUE(NvBackup(line_.host, line_.link, 0, BackupPath()));
    std::map<std::string, std::string> savedRf;
    for (const char* name : nv_file::kRfFileNames) {
        savedRf[name] = FileBytes(RfDir() + name);
        ASSERT_FALSE(savedRf[name].empty()) << name;
        fs::rename(RfDir() + name, dir_.Path() + name);
    }
    fs::remove(RfDir());
    line_.WithCard([](NormalFirmware& fw) {
        for (auto& [path, bytes] : fw.efs.files) bytes = {0xFF};
    });
    line_.host = RecordingHost();
    line_.ForgetPackets();

    ASSERT_TRUE(Restore());
    for (const char* name : nv_file::kRfFileNames) {
        EXPECT_EQ(AsString(CardFile(name)), savedRf[name]) << name;
        EXPECT_FALSE(fs::exists(dir_.Path() + name)) << name;  // written back, so consumed
    }
    EXPECT_EQ(line_.EfsPackets(2).size(), 16u);
    EXPECT_TRUE(line_.host.Shown(StringPrintf(nv_text::kRfFilesFromNvDirectory.english, dir_.Path().c_str())));
    EXPECT_FALSE(line_.host.Shown(StringPrintf(nv_text::kRfFilesFromOwnFolder.english, RfDir().c_str())));
}

// With both places present the backup's own folder wins and the NV directory's RF
// files (another, older backup's) stay untouched.
TEST_F(NvRestoreTest, OwnRfFolderWinsOverRfFilesInTheNvDirectory) {
    WriteNvFile(BackupPath(), {Record(22, {1})});
    PutRfFile(RfDir(), "00020457", "own");
    PutRfFile(dir_.Path(), "00020457", "older");
    PutRfFile(dir_.Path(), "00020458", "older");
    ASSERT_TRUE(Restore());
    EXPECT_EQ(AsString(CardFile("00020457")), "own");
    EXPECT_NE(AsString(CardFile("00020458")), "older");
    EXPECT_EQ(FileBytes(dir_.Path() + "00020457"), "older");
    EXPECT_EQ(FileBytes(dir_.Path() + "00020458"), "older");
    EXPECT_TRUE(line_.host.Shown(StringPrintf(nv_text::kRfFilesFromOwnFolder.english, RfDir().c_str())));

    // An RF folder the last restore emptied still belongs to the backup: nothing is
    // taken from the NV directory.
    line_.ForgetPackets();
    ASSERT_TRUE(Restore());
    EXPECT_TRUE(line_.EfsPackets(2).empty());
    EXPECT_EQ(FileBytes(dir_.Path() + "00020458"), "older");
}

TEST_F(NvRestoreTest, ImeiItemIsWrittenOnlyWhenAskedFor) {
    for (NvHandling nvHandling : {NvHandling::RfOnly, NvHandling::RfAndImei, NvHandling::DefaultNvFile}) {
        SCOPED_TRACE(static_cast<int>(nvHandling));
        WriteNvFile(BackupPath(), {Record(22, {1}), Record(550, ImeiItem(kCardImei)), Record(90, {2})});
        line_.ForgetPackets();
        ASSERT_TRUE(Restore(nvHandling));
        EXPECT_EQ(line_.NvPacketsFor(0x27, 550), nvHandling == NvHandling::RfAndImei ? 1 : 0);
        EXPECT_EQ(line_.NvPacketsFor(0x27, 22), 1);
        EXPECT_EQ(line_.NvPacketsFor(0x27, 90), 1);
    }
}

TEST_F(NvRestoreTest, RecordsNotReadWellPassWithoutAnExchange) {
    WriteNvFile(BackupPath(), {Record(90, {}, 5), Record(141, {7}, -1), Record(148, {3})});
    ASSERT_TRUE(Restore());
    for (uint16_t item : {90, 141}) {
        EXPECT_EQ(line_.NvPacketsFor(0x26, item), 0) << item;
        EXPECT_EQ(line_.NvPacketsFor(0x27, item), 0) << item;
    }
    EXPECT_EQ(line_.NvPacketsFor(0x27, 148), 1);
    // The progress of a Restore NV job runs over the file's records.
    EXPECT_EQ(line_.host.progress, (std::vector<int>{1, 34, 67}));
}

TEST_F(NvRestoreTest, ProgressInsideTheDownloadJob) {
    std::vector<nv_file::NvRecord> records;
    for (uint16_t i = 0; i < 100; ++i) records.push_back(Record(8000 + i, {}, 5));
    WriteNvFile(BackupPath(), records);
    NvRestoreOptions options;
    options.job = NvJobKind::kDownloadJob;
    ASSERT_TRUE(NvRestore(line_.host, line_.link, 0, BackupPath(), options));
    ASSERT_EQ(line_.host.progress.size(), 100u);
    EXPECT_EQ(line_.host.progress.front(), 82);
    EXPECT_EQ(line_.host.progress.back(), 99 * 13 / 100 + 82);
}

TEST_F(NvRestoreTest, ReadOnlyItemPassesAndAFailedOneIsTriedAgainAfter2s) {
    line_.WithCard([](NormalFirmware& fw) {
        fw.nv.SetReadOnly(90, true);
        fw.nv.SetWriteRefusal(148, 4);
    });
    WriteNvFile(BackupPath(), {Record(90, {1}), Record(141, {2}), Record(148, {3}), Record(519, {4})});
    EXPECT_FALSE(Restore());
    const auto& host = line_.host;
    // 90: refused as read only, its name shown, passed over without a read check.
    EXPECT_EQ(line_.NvPacketsFor(0x27, 90), 1);
    EXPECT_EQ(line_.NvPacketsFor(0x26, 90), 0);
    EXPECT_TRUE(host.Shown("NV_READONLY_S"));
    EXPECT_EQ(line_.NvPacketsFor(0x27, 141), 1);
    // 148: refused with 4, written once more 2 s later, refused again: the end.
    const auto times = line_.NvPacketTimes(0x27, 148);
    ASSERT_EQ(times.size(), 2u);
    EXPECT_GE(times[1] - times[0], 2000u);
    const std::vector<std::string> tail = {"Restore NV Item = 148 ", "NV_FAIL_S", "Restore this NV again...",
                                           "NV_FAIL_S"};
    ASSERT_GE(host.messages.size(), tail.size());
    for (size_t i = 0; i < tail.size(); ++i) {
        const auto& m = host.messages[host.messages.size() - tail.size() + i];
        EXPECT_EQ(m.text, tail[i]);
        EXPECT_TRUE(m.stamped);
    }
    EXPECT_EQ(line_.NvPacketsFor(0x27, 519), 0);
    EXPECT_NE(line_.WithCard([](NormalFirmware& fw) { return fw.lastModeChange; }), 4);  // left offline
}

TEST_F(NvRestoreTest, WriteAcceptedOnTheSecondTryGoesOn) {
    int refusals = 0;
    line_.script = [&](const std::vector<uint8_t>& packet, CardOutput& out) {
        if (packet[0] != 0x27 || GetLe16(&packet[1]) != 148 || refusals++ > 0) return false;
        AnswerNvWrite(packet, 4, out);
        return true;
    };
    WriteNvFile(BackupPath(), {Record(148, {3}), Record(519, {4})});
    EXPECT_TRUE(Restore());
    EXPECT_EQ(line_.NvPacketsFor(0x27, 148), 2);
    EXPECT_EQ(CardValue(148)->at(0), 3);
    EXPECT_EQ(CardValue(519)->at(0), 4);
}

TEST_F(NvRestoreTest, ReadBackDifferenceFailsWithoutAText) {
    line_.script = [](const std::vector<uint8_t>& packet, CardOutput& out) {
        if (packet[0] != 0x26 || GetLe16(&packet[1]) != 141) return false;
        std::vector<uint8_t> reply(133, 0);
        reply[0] = 0x26;
        PutLe16(&reply[1], 141);
        reply[3] = 2;
        reply[4] = 0xEE;  // one byte more than was written
        out.Packet(reply, false);
        return true;
    };
    PutRfFile(RfDir(), "00020457", "rf");
    WriteNvFile(BackupPath(), {Record(141, {2}), Record(148, {3})});
    EXPECT_FALSE(Restore());
    EXPECT_EQ(line_.host.LastText(), "Restore NV Item = 141 ");
    EXPECT_EQ(line_.NvPacketsFor(0x27, 148), 0);
    EXPECT_TRUE(line_.EfsPackets(2).empty());
    EXPECT_TRUE(fs::exists(RfDir() + "00020457"));
}

TEST_F(NvRestoreTest, UnansweredReadBackShowsItsStatusUnstamped) {
    line_.WithCard([](NormalFirmware& fw) { fw.silentNvItems.insert(141); });
    WriteNvFile(BackupPath(), {Record(141, {2})});
    EXPECT_FALSE(Restore());
    const auto& messages = line_.host.messages;
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].text, "NV_RWOPFAILED_S");
    EXPECT_FALSE(messages[messages.size() - 2].stamped);
    EXPECT_EQ(messages.back().text, StringPrintf(nv_text::kRestoreCardLost.english, 141, 1, 1));
}

// A card that gives no answer at all part-way (silent, or pulled with its port) fails
// the restore, and the line says at which item and record it stopped.
TEST_F(NvRestoreTest, CardLostPartWayFailsWithHowFarItGot) {
    struct Case {
        const char* name;
        bool pull;
        int answered;  // requests answered: the IMEI read, offline, SPC, then write and read-back per item
    };
    const Case cases[] = {
        {"silent at the write of item 141", false, 3 + 2 * 2},
        {"silent at the read-back of item 141", false, 3 + 2 * 2 + 1},
        {"pulled at the write of item 141", true, 3 + 2 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CardLine line(60);
        ASSERT_TRUE(line.opened);
        WriteNvFile(BackupPath(), {Record(22, {1}), Record(90, {2}), Record(141, {3}), Record(148, {4})});
        PortFaults& faults = line.sim.Card().diagFaults;
        const int seen = static_cast<int>(faults.requestsSeen.load());
        (c.pull ? faults.pullAfter : faults.answerOnly) = seen + c.answered + (c.pull ? 1 : 0);
        NvRestoreOptions options;
        EXPECT_FALSE(NvRestore(line.host, line.link, 0, BackupPath(), options));
        EXPECT_EQ(line.host.LastText(), StringPrintf(nv_text::kRestoreCardLost.english, 141, 3, 4));
        EXPECT_TRUE(line.host.messages.back().stamped);
        EXPECT_EQ(line.NvPacketsFor(0x27, 148), 0);
    }
}

TEST_F(NvRestoreTest, EmptyFileStillRestoresRfFilesAndSendsMode4) {
    WriteNvFile(BackupPath(), {});
    PutRfFile(RfDir(), "00020457", std::string(700, 'a'));
    PutRfFile(RfDir(), "00020474", "b");
    ASSERT_TRUE(Restore());
    EXPECT_EQ(line_.PacketsWithCode(0x27), 0);
    EXPECT_EQ(AsString(CardFile("00020457")), std::string(700, 'a'));
    EXPECT_EQ(AsString(CardFile("00020474")), "b");
    EXPECT_FALSE(fs::exists(RfDir() + "00020457"));
    EXPECT_FALSE(fs::exists(RfDir() + "00020474"));
    EXPECT_EQ(line_.EfsPackets(2).size(), 2u);  // only the files present
    EXPECT_EQ(line_.WithCard([](NormalFirmware& fw) { return fw.lastModeChange; }), 4);
}

TEST_F(NvRestoreTest, RefusalsBeforeTheCardIsTouched) {
    line_.host.language = Language::Chinese;
    EXPECT_FALSE(Restore(NvHandling::RfAndImei, NvSource::kLineBackup, dir_.Path() + "none.nvm"));
    EXPECT_EQ(line_.host.LastText(), "can't open the NV file!");

    // A backup cut short in the middle of a record: the cut record would be written
    // as item data, so the whole file is refused and nothing of it is written.
    std::string bytes;
    for (uint16_t item : {22, 90, 141}) nv_file::AppendRecord(Record(item, {1}), bytes);
    bytes.resize(2 * 136 + 70);
    ASSERT_TRUE(WriteFileAtomically(BackupPath(), bytes));
    PutRfFile(RfDir(), "00020457", "rf");
    EXPECT_FALSE(Restore());
    EXPECT_EQ(line_.host.LastText(), StringPrintf(nv_text::kNvFileDamaged.chinese, 342LL));
    EXPECT_TRUE(line_.host.messages.back().stamped);
    ExpectNothingSentToTheCard();
    EXPECT_TRUE(fs::exists(RfDir() + "00020457"));
}

// Another card's backup is refused unless the operator accepts it (the repair of a
// card whose own IMEI is damaged); the answer and both IMEIs are logged.
TEST_F(NvRestoreTest, AnotherCardsBackupNeedsTheOperatorsYes) {
    WriteNvFile(BackupPath(), {Record(22, {1}), Record(550, ImeiItem(kOtherImei))});
    PutRfFile(RfDir(), "00020457", "other card's calibration");
    for (NvHandling nvHandling : {NvHandling::RfOnly, NvHandling::RfAndImei}) {
        SCOPED_TRACE(static_cast<int>(nvHandling));
        line_.ForgetPackets();
        line_.host.questions.clear();
        EXPECT_FALSE(Restore(nvHandling));
        EXPECT_EQ(line_.host.questions,
                  std::vector<std::string>{StringPrintf(nv_text::kRestoreOtherImeiQuestion.english, 1,
                                                        kOtherImei.c_str(), kCardImei.c_str())});
        EXPECT_EQ(line_.host.LastText(),
                  StringPrintf(nv_text::kAnotherCardsBackup.english, kOtherImei.c_str(), kCardImei.c_str()));
        ExpectNothingSentToTheCard();
    }
    EXPECT_EQ(FileBytes(RfDir() + "00020457"), "other card's calibration");
    EXPECT_FALSE(RestoreArchivedBackup(line_.host, line_.link, 0, BackupPath(), NvHandling::RfAndImei));

    line_.host.acceptOtherImei = true;
    ASSERT_TRUE(Restore(NvHandling::RfAndImei));
    EXPECT_TRUE(line_.host.Shown(
        StringPrintf(nv_text::kOtherImeiRestoreAccepted.english, kOtherImei.c_str(), kCardImei.c_str())));
    EXPECT_EQ(CardValue(22)->at(0), 1);
    EXPECT_EQ(*CardValue(550), Record(550, ImeiItem(kOtherImei)).data);
    EXPECT_EQ(AsString(CardFile("00020457")), "other card's calibration");
}

// A card without a valid IMEI has nothing to compare: the restore asks (default No)
// instead of writing silently. A backup without a read-well IMEI item is not checked.
TEST_F(NvRestoreTest, CardWithoutAValidImeiIsAskedAbout) {
    struct Case {
        const char* name;
        std::vector<uint8_t> cardItem;  // empty: item 550 not active on the card
        const char* shown;
    };
    const Case cases[] = {
        {"card reports fifteen zeros", ImeiItem("000000000000000"), "000000000000000"},
        {"card's item erased", std::vector<uint8_t>(128, 0xFF), "???????????????"},
        {"card has no IMEI item", {}, "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        line_.WithCard([&](NormalFirmware& fw) {
            if (c.cardItem.empty())
                fw.nv.SetInactive(550);
            else
                fw.nv.Set(550, c.cardItem);
        });
        WriteNvFile(BackupPath(), {Record(22, {1}), Record(550, ImeiItem(kOtherImei))});
        line_.ForgetPackets();
        line_.host.questions.clear();
        line_.host.acceptOtherImei = false;
        EXPECT_FALSE(Restore(NvHandling::RfAndImei));
        EXPECT_EQ(line_.host.questions, std::vector<std::string>{StringPrintf(nv_text::kRestoreNoImeiQuestion.english,
                                                                              1, c.shown, kOtherImei.c_str())});
        EXPECT_EQ(line_.host.LastText(), StringPrintf(nv_text::kNoImeiRestoreRefused.english, c.shown));
        ExpectNothingSentToTheCard();

        line_.host.acceptOtherImei = true;
        EXPECT_TRUE(Restore(NvHandling::RfAndImei));
        EXPECT_TRUE(
            line_.host.Shown(StringPrintf(nv_text::kOtherImeiRestoreAccepted.english, kOtherImei.c_str(), c.shown)));
        EXPECT_EQ(*CardValue(550), Record(550, ImeiItem(kOtherImei)).data);
    }

    line_.WithCard([&](NormalFirmware& fw) { fw.SetImei(kCardImei); });
    WriteNvFile(BackupPath(), {Record(22, {1}), Record(550, ImeiItem(kOtherImei), 5)});
    line_.host.questions.clear();
    EXPECT_TRUE(Restore(NvHandling::RfAndImei));
    EXPECT_TRUE(line_.host.questions.empty());
}

// A default NV file is meant for any card: every card keeps its own IMEI, and no RF
// files belong to it.
TEST_F(NvRestoreTest, DefaultNvFileKeepsTheCardsImeiAndRestoresNoRfFiles) {
    const std::string defaultNv = dir_.Path() + "default.nvm";
    WriteNvFile(defaultNv, {Record(22, {1}), Record(550, ImeiItem(kOtherImei)), Record(90, {2})});
    PutRfFile(nv_paths::RfDirectoryFor(defaultNv), "00020457", "x");
    PutRfFile(RfDir(), "00020458", "y");
    const auto before = CardFile("00020457");
    const auto imeiBefore = CardValue(550);
    for (NvHandling nvHandling : {NvHandling::DefaultNvFile, NvHandling::RfAndImei}) {
        SCOPED_TRACE(static_cast<int>(nvHandling));
        line_.ForgetPackets();
        ASSERT_TRUE(Restore(nvHandling, NvSource::kDefaultNvFile, defaultNv));
        EXPECT_EQ(line_.NvPacketsFor(0x27, 550), 0);
        EXPECT_EQ(CardValue(550), imeiBefore);
        EXPECT_EQ(CardValue(22)->at(0), 1);
        EXPECT_EQ(CardValue(90)->at(0), 2);
    }
    EXPECT_TRUE(line_.host.questions.empty());
    EXPECT_TRUE(line_.EfsPackets(2).empty());
    EXPECT_EQ(CardFile("00020457"), before);
    EXPECT_TRUE(fs::exists(nv_paths::RfDirectoryFor(defaultNv) + "00020457"));
    EXPECT_TRUE(fs::exists(RfDir() + "00020458"));
    EXPECT_EQ(line_.WithCard([](NormalFirmware& fw) { return fw.lastModeChange; }), 4);
}

// An RF file the card did not take is the only copy of that calibration: it stays on
// the PC, and the restore reports the failure after sending mode 4.
TEST_F(NvRestoreTest, RfFileNotWrittenBackIsKept) {
    WriteNvFile(BackupPath(), {Record(22, {1})});
    PutRfFile(RfDir(), "00020457", "first");
    PutRfFile(RfDir(), "00020458", "second");
    line_.WithCard([](NormalFirmware& fw) { fw.efs.writeError = 28; });
    EXPECT_FALSE(Restore());
    EXPECT_EQ(FileBytes(RfDir() + "00020457"), "first");
    EXPECT_EQ(FileBytes(RfDir() + "00020458"), "second");
    EXPECT_TRUE(line_.host.Shown(StringPrintf(nv_text::kRfFileNotRestored.english, "00020458")));
    EXPECT_TRUE(line_.WithCard([](NormalFirmware& fw) { return fw.lastModeChange == 4 && !fw.efs.IsOpen(); }));
    EXPECT_EQ(line_.link.EfsVariant(), 0);

    // The next restore writes them and only then deletes them.
    line_.WithCard([](NormalFirmware& fw) { fw.efs.writeError = 0; });
    EXPECT_TRUE(Restore());
    EXPECT_EQ(AsString(CardFile("00020458")), "second");
    EXPECT_FALSE(fs::exists(RfDir() + "00020458"));
}

TEST_F(NvRestoreTest, OfflineRefusedEndsTheRestore) {
    line_.script = [](const std::vector<uint8_t>& packet, CardOutput&) { return packet[0] == 0x29; };
    WriteNvFile(BackupPath(), {Record(22, {1})});
    EXPECT_FALSE(Restore());
    EXPECT_EQ(line_.PacketsWithCode(0x29), 3);
    EXPECT_EQ(line_.host.LastText(), "Enter offline mode fail when restore NV!");
    EXPECT_EQ(line_.PacketsWithCode(0x27), 0);
}

// An archived backup restores like the line's own, but its RF files stay archived.
TEST_F(NvRestoreTest, ArchivedBackupKeepsItsRfFiles) {
    std::string archived;
    ASSERT_TRUE(NvBackup(line_.host, line_.link, 0, BackupPath(), NvJobKind::kNvJob, &archived));
    ASSERT_FALSE(archived.empty());
    line_.WithCard([](NormalFirmware& fw) {
        fw.nv.Set(22, std::vector<uint8_t>{1, 2, 3});
        fw.efs.files[nv_file::RfCardPath("00020457")] = {0x55};
    });
    ASSERT_TRUE(RestoreArchivedBackup(line_.host, line_.link, 0, archived, NvHandling::RfAndImei));
    for (const auto& record : FileRecords(archived)) {
        if (record.item == 22) {
            EXPECT_EQ(*CardValue(22), record.data);
        }
    }
    const std::string archivedRf = nv_paths::RfDirectoryFor(archived);
    EXPECT_EQ(AsString(CardFile("00020457")), FileBytes(archivedRf + "00020457"));
    for (const char* name : nv_file::kRfFileNames) EXPECT_TRUE(fs::exists(archivedRf + name)) << name;
}

// Two lines back up two different cards at once and restore them: each card gets its
// own RF files and items back.
TEST(NvTwoLines, BackupsAndRestoresKeepEachCardApart) {
    FastClock clock;
    TempDir dir;
    CardLine one(54), two(55);
    ASSERT_TRUE(one.opened && two.opened);
    two.WithCard([](NormalFirmware& fw) {
        fw.SetImei(kOtherImei);
        fw.nv.Set(22, std::vector<uint8_t>{0x22, 0x02});
        for (const char* name : nv_file::kRfFileNames) fw.efs.files[nv_file::RfCardPath(name)] = {0x02, 0x7D, 0x7E};
    });
    auto snapshot = [](CardLine& line) {
        return line.WithCard([](NormalFirmware& fw) { return std::make_pair(fw.efs.files, *fw.nv.Value(22)); });
    };
    const auto oneBefore = snapshot(one), twoBefore = snapshot(two);
    const std::string pathOne = dir.Path() + "Channel1.nvm", pathTwo = dir.Path() + "Channel2.nvm";

    bool okOne = false, okTwo = false;
    {
        std::jthread a([&] { okOne = NvBackup(one.host, one.link, 0, pathOne); });
        std::jthread b([&] { okTwo = NvBackup(two.host, two.link, 1, pathTwo); });
    }
    ASSERT_TRUE(okOne && okTwo);
    for (const char* name : nv_file::kRfFileNames) {
        EXPECT_EQ(FileBytes(nv_paths::RfDirectoryFor(pathOne) + name),
                  AsString(oneBefore.first.at(nv_file::RfCardPath(name))));
        EXPECT_EQ(FileBytes(nv_paths::RfDirectoryFor(pathTwo) + name), "\x02\x7D\x7E");
    }

    for (CardLine* line : {&one, &two}) {
        line->WithCard([](NormalFirmware& fw) {
            fw.nv.Set(22, std::vector<uint8_t>{0xFF});
            for (auto& [path, bytes] : fw.efs.files) bytes = {0xFF};
        });
    }
    NvRestoreOptions options;
    {
        std::jthread a([&] { okOne = NvRestore(one.host, one.link, 0, pathOne, options); });
        std::jthread b([&] { okTwo = NvRestore(two.host, two.link, 1, pathTwo, options); });
    }
    ASSERT_TRUE(okOne && okTwo);
    EXPECT_EQ(snapshot(one), oneBefore);
    EXPECT_EQ(snapshot(two), twoBefore);

    // The other line's backup is refused.
    EXPECT_FALSE(NvRestore(one.host, one.link, 0, pathTwo, options));
    EXPECT_NE(one.host.LastText().find(kOtherImei), std::string::npos);
}

}  // namespace
