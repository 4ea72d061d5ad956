// The end steps of a job through the view core: the final message and the log file,
// the release of the line, the reset of a failed card in its own protocol, and the
// failure record of a download.
#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "job/JobEnd.h"
#include "job/LineSteps.h"
#include "records/RecordCrypt.h"

using namespace form_id;

class JobEndTest : public ViewFixture {
protected:
    // The card on line 1's ports, as a job finds it (no watch).
    SimCard& CardOnLine() {
        SimCard& card = PlugCard();
        EXPECT_TRUE(view_->FindLinePorts(0));
        EXPECT_TRUE(LineSteps(*view_, 0).OpenDiagPort());
        doc_->Line(0).busy = true;
        return card;
    }
    std::vector<std::string> LogFiles() {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(paths_.LogsDir()))
            files.push_back(entry.path().string());
        return files;
    }
};

TEST_F(JobEndTest, FailedDownloadIsResetCountedAndRecorded) {
    SimCard& card = CardOnLine();
    ASSERT_TRUE(view_->OpenRecordStore());
    doc_->Line(0).upgradeRecord.imei = "351234567890124";
    doc_->Line(0).upgradeRecord.succeeded = true;
    const uint32_t appearances = card.Appearances();
    EndDownloadJob(*view_, 0, "Download fail, please check the log file to get fail information!",
                   JobResult::FailPassesReset);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Fail);
    EXPECT_FALSE(view_->LineBusy(0));
    EXPECT_EQ(doc_->Line(0).cardPresence.load(), kNoCardAnswering);
    EXPECT_TRUE(view_->WaitUntil([&] { return card.Appearances() > appearances; }, 20000));  // reset
    EXPECT_EQ(view_->Counters().Total(), 1u);
    EXPECT_EQ(view_->Counters().Success(), 0u);
    EXPECT_EQ(front_.Text(kAllCountsBox), "0/1");
    EXPECT_FALSE(doc_->Line(0).upgradeRecord.succeeded);
    const auto& store = view_->RecordStore()->Paths();
    ASSERT_TRUE(DecryptFile(store.store, paths_.systemDir + "/plain.txt", doc_->RecordPassword()));
    std::string plain = ReadAll(paths_.systemDir + "/plain.txt");
    EXPECT_NE(plain.find("351234567890124"), std::string::npos);
    EXPECT_NE(plain.find("NO"), std::string::npos);
}

// A job that did not succeed after the operator's STOP shows Stopped, with its text; the
// card is still reset and the download counted exactly as the result says.
TEST_F(JobEndTest, StoppedJobIsShownStoppedAndStillResetAndCounted) {
    SimCard& card = CardOnLine();
    doc_->Line(0).stopRequested = true;
    const uint32_t appearances = card.Appearances();
    EndDownloadJob(*view_, 0, "download fail, try again..", JobResult::FailPassesReset);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Stopped);
    EXPECT_EQ(front_.Text(form_id::MessageBox(0)), "download fail, try again..");
    EXPECT_EQ(view_->Counters().Total(), 1u);
    EXPECT_TRUE(view_->WaitUntil([&] { return card.Appearances() > appearances; }, 20000));  // reset
    EXPECT_FALSE(doc_->Line(0).stopRequested.load());
}

TEST_F(JobEndTest, ManualResetBoxOnlyWhenTheLinkTalksToTheDownloader) {
    SimCard& card = CardOnLine();
    EndDownloadJob(*view_, 0, "switch to DownLoad mode fail!", JobResult::FailAskReset);
    EXPECT_TRUE(front_.MessageTexts().empty());

    WithCard(card, [](VirtualCard& c) { c.personality = VirtualCard::Personality::Downloader; });
    ASSERT_TRUE(doc_->Line(0).link.DmssNop());  // the link is in the downloader's protocol
    doc_->Line(0).busy = true;
    EndDownloadJob(*view_, 0, "Download armprg.bin fail!", JobResult::FailAskReset);
    EXPECT_EQ(front_.MessageTexts(), std::vector<std::string>{"Line1 fail，please reset the modem manually"});
    EXPECT_FALSE(view_->LineBusy(0));
}

// A RAM loader ignores the normal firmware's reset: the release resets it with the
// loader's own command, and the card comes back in its normal firmware.
TEST_F(JobEndTest, FailedCardIsResetInTheProtocolItTalks) {
    SimCard& card = CardOnLine();
    WithCard(card, [](VirtualCard& c) {
        c.personality = VirtualCard::Personality::Loader;
        c.loader.Start();
    });
    ASSERT_TRUE(doc_->Line(0).link.StreamHello());
    const uint32_t appearances = card.Appearances();
    EndLineJob(*view_, 0, "Backup NV fail!", JobResult::FailPassesReset);
    EXPECT_TRUE(view_->WaitUntil([&] { return card.Appearances() > appearances; }, 20000));
    EXPECT_EQ(WithCard(card, [](VirtualCard& c) { return c.personality; }), VirtualCard::Personality::Normal);
    EXPECT_EQ(view_->Counters().Total(), 0u);  // not a download: nothing counted
}

TEST_F(JobEndTest, FinalMessageEndsTheLogFileAndStaysTwiceInTheBuffer) {
    CardOnLine();
    view_->ShowLineMessage(0, "Restore NV", true);
    EndLineJob(*view_, 0, "Restore NV success", JobResult::Success);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Pass);
    auto files = LogFiles();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(files[0].find("/ActionLog1_"), std::string::npos);
    std::string file = ReadAll(files[0]);
    const std::string tail = "——Restore NV success\r\n";
    ASSERT_GE(file.size(), tail.size());
    EXPECT_EQ(file.substr(file.size() - tail.size()), tail);
    std::string buffer = view_->LogBuffer(0);
    const std::string twice = "——Restore NV success\n";
    size_t first = buffer.find(twice);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(buffer.find(twice, first + 1), std::string::npos);
    EXPECT_EQ(buffer.substr(buffer.size() - twice.size()), twice);
}

TEST_F(JobEndTest, PlainFailureTouchesNothingOnTheCard) {
    SimCard& card = CardOnLine();
    const uint32_t requests = card.Card().diagFaults.requestsSeen.load();
    EndLineJob(*view_, 0, "text", JobResult::Fail);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Fail);
    EXPECT_EQ(card.Card().diagFaults.requestsSeen.load(), requests);
    EXPECT_EQ(doc_->Line(0).cardPresence.load(), kNoCardAnswering);  // as the document started
}

// A record that cannot be written: the line keeps its Pass, and the report is shown by
// the view once the job has ended, not while the job holds the record lock.
TEST_F(JobEndTest, UnwrittenRecordIsShownAfterTheJobAndThePassStays) {
    CardOnLine();
    doc_->Line(0).busy = false;
    ASSERT_TRUE(view_->OpenRecordStore());
    const std::string store = view_->RecordStore()->Paths().store;
    std::filesystem::remove(store);
    std::filesystem::create_directory(store);  // a store that cannot be read
    LineContext& ctx = doc_->Line(0);
    ctx.operationMode = OperationMode::BackupNv;  // a mode whose start check needs no release
    ctx.cardPresence = kCardAnswers;
    ctx.settings.nvDir = paths_.programDir;
    ctx.settings.nvBackupPath = paths_.programDir + "/Channel1.nvm";
    std::atomic<size_t> boxesInTheJob{99};
    view_->StartLine(0, [&](JobHost& host, int line) {
        RecordLineAttempt(host, line, true);
        boxesInTheJob = front_.MessageTexts().size();
        EndDownloadJob(host, line, "Line1 success!", JobResult::Success);
        return 0;
    });
    ASSERT_TRUE(WaitIdle(0));
    EXPECT_EQ(boxesInTheJob.load(), 0u);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Pass);
    const auto texts = front_.MessageTexts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].rfind("Line1: the upgrade record of this card was not written!\n", 0), 0u) << texts[0];
    EXPECT_NE(texts[0].find("Error reading ciphertext!"), std::string::npos);
    EXPECT_EQ(ctx.recordFailure, texts[0]);  // kept for the command line's summary
}
