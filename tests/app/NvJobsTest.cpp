// The Backup NV and Restore NV jobs end to end: START in the line's mode, the job
// against the virtual card, the end step and the release of the line.
#include <gtest/gtest.h>

#include <atomic>

#include "ViewFixture.h"
#include "nv/NvBackupFile.h"
#include "nv/NvPaths.h"
#include "nv/NvTexts.h"
#include "platform/ByteOrder.h"
#include "platform/TextFormat.h"

using namespace form_id;

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

}  // namespace

class NvJobsTest : public ViewFixture {
protected:
    // A card on line `line`, found by the line's watch and Ready.
    SimCard& ReadyCard(int line = 0, const std::string& location = "sim-1") {
        SimCard& card = PlugCard(location);
        if (line != 0 || cards_.size() > 1) Bind(line, location);
        view_->StartDeviceWatch(line);
        EXPECT_TRUE(WaitReady(line));
        return card;
    }
    // The card answers and START is enabled (after a job the status keeps Pass or Fail).
    bool WaitCard(int line) {
        return view_->WaitUntil(
            [&] { return view_->StartEnabled(line) && doc_->Line(line).cardPresence.load() == kCardAnswers; }, 20000);
    }
    // START in the mode; true when the job ended with Pass.
    bool RunJob(int line, OperationMode mode) {
        EXPECT_TRUE(WaitCard(line));
        doc_->Line(line).operationMode = mode;
        view_->StartLine(line);
        EXPECT_TRUE(view_->LineBusy(line));
        EXPECT_TRUE(WaitIdle(line));
        return view_->CurrentStatus(line) == LineStatus::Pass;
    }
    // The line's watch runs again after the release and shows the IMEI in the message
    // box: the job's final message is looked for among the box's texts.
    bool Shown(int line, const std::string& text) {
        auto texts = front_.TextHistory(form_id::MessageBox(line));
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    std::string BackupPath(int line) { return doc_->Settings(line).nvBackupPath; }
    std::vector<nv_file::NvRecord> Records(int line) {
        std::string file = ReadAll(BackupPath(line));
        std::vector<nv_file::NvRecord> records;
        nv_file::ParseRecords({reinterpret_cast<const uint8_t*>(file.data()), file.size()}, records);
        return records;
    }
    // Counts the NV writes of an item the card receives (the card still answers them).
    void CountWrites(SimCard& card, uint16_t item, std::atomic<int>& count) {
        WithCard(card, [&](VirtualCard& c) {
            c.intercept = [item, &count](const std::vector<uint8_t>& packet, CardOutput&) {
                if (packet.size() >= 3 && packet[0] == 0x27 && GetLe16(&packet[1]) == item) ++count;
                return false;
            };
        });
    }
};

TEST_F(NvJobsTest, BackupHoldsEveryListedItemAndTheRfFiles) {
    SimCard& card = ReadyCard();
    ASSERT_TRUE(RunJob(0, OperationMode::BackupNv));
    EXPECT_TRUE(Shown(0, "Backup NV success"));
    EXPECT_EQ(std::filesystem::file_size(BackupPath(0)), 1626u * 136u);

    auto records = Records(0);
    ASSERT_EQ(records.size(), 1626u);
    size_t active = 0;
    for (const auto& r : records) {
        auto value = WithCard(card, [&](VirtualCard& c) { return c.normal.nv.Value(r.item); });
        if (value) {
            ++active;
            EXPECT_EQ(r.status, 0) << r.item;
            EXPECT_EQ(r.data, *value) << r.item;
        } else {
            EXPECT_EQ(r.status, 5) << r.item;  // not active: kept with its status, zero data
            EXPECT_EQ(r.data, (std::array<uint8_t, 128>{})) << r.item;
        }
    }
    EXPECT_GT(active, 100u);
    // The RF files sit in the line's own folder beside its backup, byte for byte.
    const std::string rfDir = nv_paths::RfDirectoryFor(BackupPath(0));
    for (const char* name : nv_file::kRfFileNames) {
        auto content = WithCard(card, [&](VirtualCard& c) { return c.normal.efs.files.at(nv_file::RfCardPath(name)); });
        EXPECT_EQ(Bytes(ReadAll(rfDir + name)), content) << name;
    }
    // Progress of the job: item 4025 shows 4025 * 99 / 8050 + 1 = 50.
    auto progress = front_.TextHistory(ProgressText(0));
    EXPECT_NE(std::find(progress.begin(), progress.end(), "50/100"), progress.end());
    EXPECT_EQ(progress.back(), "100/100");  // a success ends on a full bar
    EXPECT_EQ(front_.Position(ProgressBar(0)), 100);
}

// A failed second backup (the card no longer answers item 22) leaves the first one,
// and its line is released with the card reset.
TEST_F(NvJobsTest, FailedBackupKeepsThePreviousBackup) {
    SimCard& card = ReadyCard();
    ASSERT_TRUE(RunJob(0, OperationMode::BackupNv));
    const std::string first = ReadAll(BackupPath(0));
    const uint32_t appearances = card.Appearances();
    WithCard(card, [](VirtualCard& c) { c.normal.silentNvItems.insert(22); });
    EXPECT_FALSE(RunJob(0, OperationMode::BackupNv));
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Fail);
    // The job ends with why it failed, and the panel keeps it.
    const std::string why = front_.Text(MessageBox(0));
    EXPECT_EQ(why.rfind("save NV data to Fail(the card stopped answering at NV item 22: ", 0), 0u) << why;
    EXPECT_EQ(ReadAll(BackupPath(0)), first);
    // Result 4: the card is reset and comes back on the bus.
    EXPECT_TRUE(view_->WaitUntil([&] { return card.Appearances() > appearances; }, 20000));
}

TEST_F(NvJobsTest, RestoreGivesTheCardItsDataBack) {
    SimCard& card = ReadyCard();
    ASSERT_TRUE(RunJob(0, OperationMode::BackupNv));
    auto nvBefore = WithCard(card, [](VirtualCard& c) { return c.normal.nv; });
    auto efsBefore = WithCard(card, [](VirtualCard& c) { return c.normal.efs.files; });
    // The flash was rewritten: calibration values and files changed.
    WithCard(card, [](VirtualCard& c) {
        c.normal.nv.Set(1057, std::vector<uint8_t>{9, 9, 9});
        c.normal.nv.Set(20460, std::vector<uint8_t>{1});
        for (auto& [path, bytes] : c.normal.efs.files)
            if (path.rfind("/nv/item_files/rfnv/", 0) == 0) bytes.assign(3, 0xFF);
    });
    doc_->options.nvHandling = NvHandling::RfAndImei;
    ASSERT_TRUE(RunJob(0, OperationMode::RestoreNv));
    EXPECT_TRUE(Shown(0, "Restore NV success"));
    // A success ends on a full bar, shown before the release.
    EXPECT_EQ(front_.Text(ProgressText(0)), "100/100");
    EXPECT_EQ(front_.Position(ProgressBar(0)), 100);
    for (const auto& r : Records(0)) {
        if (r.status != 0) continue;
        EXPECT_EQ(WithCard(card, [&](VirtualCard& c) { return c.normal.nv.Value(r.item); }), nvBefore.Value(r.item))
            << r.item;
    }
    EXPECT_EQ(WithCard(card, [](VirtualCard& c) { return c.normal.efs.files; }), efsBefore);
}

TEST_F(NvJobsTest, RestoreWritesTheImeiOnlyWithNvHandlingTwo) {
    SimCard& card = ReadyCard();
    ASSERT_TRUE(RunJob(0, OperationMode::BackupNv));
    std::atomic<int> imeiWrites{0};
    CountWrites(card, 550, imeiWrites);
    doc_->options.nvHandling = NvHandling::RfOnly;
    ASSERT_TRUE(RunJob(0, OperationMode::RestoreNv));
    EXPECT_EQ(imeiWrites.load(), 0);
    // RF-only restores the backup's RF files and consumes them; back them up again.
    ASSERT_TRUE(RunJob(0, OperationMode::BackupNv));
    doc_->options.nvHandling = NvHandling::RfAndImei;
    ASSERT_TRUE(RunJob(0, OperationMode::RestoreNv));
    EXPECT_EQ(imeiWrites.load(), 1);
}

// The line's backup belongs to another card: the operator is asked (default No) and
// nothing is written; answered Yes, the backup goes in and the action log keeps the
// answer with both IMEIs.
TEST_F(NvJobsTest, RestoreOfAnotherCardsBackupNeedsTheOperatorsYes) {
    doc_->actionLogSwitch = true;
    SimCard& card = ReadyCard();
    ASSERT_TRUE(RunJob(0, OperationMode::BackupNv));
    const std::string backupImei = doc_->Line(0).imeiText;
    const std::string cardImei = "356666666666666";
    ASSERT_NE(backupImei, cardImei);
    auto backupValue = WithCard(card, [](VirtualCard& c) { return c.normal.nv.Value(1057); });
    WithCard(card, [&](VirtualCard& c) {
        c.normal.SetImei(cardImei);
        c.normal.nv.Set(1057, std::vector<uint8_t>{9, 9, 9});
    });
    doc_->options.nvHandling = NvHandling::RfAndImei;
    front_.Clear();
    EXPECT_FALSE(RunJob(0, OperationMode::RestoreNv));
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Fail);
    EXPECT_EQ(front_.Text(MessageBox(0)),
              StringPrintf(nv_text::kAnotherCardsBackup.english, backupImei.c_str(), cardImei.c_str()));
    auto value = WithCard(card, [](VirtualCard& c) { return c.normal.nv.Value(1057); });
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ((*value)[0], 9);
    const std::string question =
        StringPrintf(nv_text::kRestoreOtherImeiQuestion.english, 1, backupImei.c_str(), cardImei.c_str());
    auto questions = [&] {
        std::vector<MessageRequest> asked;
        for (const MessageRequest& m : front_.Messages())
            if (m.text == question) asked.push_back(m);
        return asked;
    };
    ASSERT_EQ(questions().size(), 1u);
    EXPECT_EQ(questions()[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(questions()[0].defaultAnswer, MessageAnswer::No);

    front_.Clear();
    front_.ScriptAnswer(MessageAnswer::Yes);
    EXPECT_TRUE(RunJob(0, OperationMode::RestoreNv));
    EXPECT_EQ(questions().size(), 1u);
    EXPECT_EQ(WithCard(card, [](VirtualCard& c) { return c.normal.nv.Value(1057); }), backupValue);
    EXPECT_NE(view_->LogBuffer(0).find(
                  StringPrintf(nv_text::kOtherImeiRestoreAccepted.english, backupImei.c_str(), cardImei.c_str())),
              std::string::npos);
}

// STOP raises the stop request only: the line stays busy, START stays disabled, until
// the job's release.
TEST_F(NvJobsTest, StopKeepsStartDisabledUntilTheRelease) {
    ReadyCard();
    doc_->Line(0).operationMode = OperationMode::BackupNv;
    view_->StartLine(0);
    view_->StopLine(0);
    EXPECT_TRUE(view_->LineBusy(0));
    EXPECT_TRUE(doc_->Line(0).stopRequested.load());
    EXPECT_FALSE(view_->StartEnabled(0));
    view_->StartLine(0);  // a second START of the busy line does nothing
    EXPECT_TRUE(view_->LineBusy(0));
    ASSERT_TRUE(WaitIdle(0));
    EXPECT_TRUE(view_->StartEnabled(0));
    EXPECT_FALSE(doc_->Line(0).stopRequested.load());
}

// Two lines back up two cards at once: each line's RF files stay in its own folder,
// and each restore gives each card its own data back.
TEST_F(NvJobsTest, TwoLinesKeepTheirCardsApart) {
    SimCard& one = PlugCard("sim-1");
    SimCard& two = PlugCard("sim-2");
    WithCard(two, [](VirtualCard& c) {
        c.normal.SetImei("359999999999990");
        for (auto& [path, bytes] : c.normal.efs.files) bytes.push_back(0x42);
        c.normal.nv.Set(20471, std::vector<uint8_t>{0x22, 0x22});
    });
    Bind(0, "sim-1");
    Bind(1, "sim-2");
    view_->StartDeviceWatch(0);
    view_->StartDeviceWatch(1);
    ASSERT_TRUE(WaitReady(0));
    ASSERT_TRUE(WaitReady(1));
    auto efsOne = WithCard(one, [](VirtualCard& c) { return c.normal.efs.files; });
    auto efsTwo = WithCard(two, [](VirtualCard& c) { return c.normal.efs.files; });
    auto nvOne = WithCard(one, [](VirtualCard& c) { return c.normal.nv.Value(20471); });
    auto nvTwo = WithCard(two, [](VirtualCard& c) { return c.normal.nv.Value(20471); });

    doc_->Line(0).operationMode = OperationMode::BackupNv;
    doc_->Line(1).operationMode = OperationMode::BackupNv;
    view_->StartLine(0);
    view_->StartLine(1);
    ASSERT_TRUE(WaitIdle(0));
    ASSERT_TRUE(WaitIdle(1));
    ASSERT_EQ(view_->CurrentStatus(0), LineStatus::Pass);
    ASSERT_EQ(view_->CurrentStatus(1), LineStatus::Pass);
    EXPECT_NE(nv_paths::RfDirectoryFor(BackupPath(0)), nv_paths::RfDirectoryFor(BackupPath(1)));
    for (const char* name : nv_file::kRfFileNames) {
        EXPECT_EQ(Bytes(ReadAll(nv_paths::RfDirectoryFor(BackupPath(0)) + name)), efsOne.at(nv_file::RfCardPath(name)));
        EXPECT_EQ(Bytes(ReadAll(nv_paths::RfDirectoryFor(BackupPath(1)) + name)), efsTwo.at(nv_file::RfCardPath(name)));
    }

    for (SimCard* card : {&one, &two})
        WithCard(*card, [](VirtualCard& c) {
            c.normal.nv.Set(20471, std::vector<uint8_t>{0});
            for (auto& [path, bytes] : c.normal.efs.files) bytes.assign(1, 0);
        });
    doc_->options.nvHandling = NvHandling::RfAndImei;
    doc_->Line(0).operationMode = OperationMode::RestoreNv;
    doc_->Line(1).operationMode = OperationMode::RestoreNv;
    ASSERT_TRUE(WaitCard(0));
    ASSERT_TRUE(WaitCard(1));
    view_->StartLine(0);
    view_->StartLine(1);
    ASSERT_TRUE(WaitIdle(0));
    ASSERT_TRUE(WaitIdle(1));
    ASSERT_EQ(view_->CurrentStatus(0), LineStatus::Pass);
    ASSERT_EQ(view_->CurrentStatus(1), LineStatus::Pass);
    EXPECT_EQ(WithCard(one, [](VirtualCard& c) { return c.normal.efs.files; }), efsOne);
    EXPECT_EQ(WithCard(two, [](VirtualCard& c) { return c.normal.efs.files; }), efsTwo);
    EXPECT_EQ(WithCard(one, [](VirtualCard& c) { return c.normal.nv.Value(20471); }), nvOne);
    EXPECT_EQ(WithCard(two, [](VirtualCard& c) { return c.normal.nv.Value(20471); }), nvTwo);
}
