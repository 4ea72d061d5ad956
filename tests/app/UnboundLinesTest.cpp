// Lines without bindings find their own cards: every shown panel watches from start-up,
// cards plugged in later fill the lines one each, whole download jobs run on distinct
// cards, and a line's card stays with it while it re-enumerates during its job.
#include <gtest/gtest.h>

#include <set>

#include "ViewFixture.h"
#include "app/StationStartUp.h"
#include "app/ViewCommands.h"
#include "job/DownloadJob.h"
#include "records/RecordCrypt.h"
#include "sim/GeneratedRelease.h"

class UnboundLinesTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A line left without a card escalates to the web query: keep it on loopback.
        doc_->Config().SetWebAddresses({"127.0.0.1:9"});
    }
    // A small release as the SW Directory button takes it, the download job and the
    // record store.
    void UseRelease() {
        GeneratedRelease release;
        release.amssBytes = 24 * 1024;
        release_ = (dir_ / "release").string();
        std::string error;
        ASSERT_TRUE(release.Write(release_, error)) << error;
        ASSERT_TRUE(ApplyFirmwareDirectory(*doc_, release_, front_));
        view_->SetDownloadJob(&RunDownloadJob);
        ASSERT_TRUE(view_->OpenRecordStore());
    }
    SimCard& PlugCardWithImei(const std::string& location, const std::string& imei) {
        SimCard& card = PlugCard(location);
        WithCard(card, [&](VirtualCard& c) { c.normal.SetImei(imei); });
        return card;
    }
    bool Flashed(SimCard& card) {
        const std::string table = ReadAll(release_ + "/partition.mbn");
        return WithCard(card, [&](VirtualCard& c) {
            return std::string(c.flash.partitionTable.begin(), c.flash.partitionTable.end()) == table;
        });
    }
    std::string Records() {
        const std::string plain = paths_.systemDir + "/plain.txt";
        EXPECT_TRUE(DecryptFile(view_->RecordStore()->Paths().store, plain, doc_->RecordPassword()));
        return ReadAll(plain);
    }
    // The card answers on the line again and START is enabled (the status keeps Pass).
    bool WaitCardBack(int line) {
        return view_->WaitUntil(
            [&] { return view_->StartEnabled(line) && doc_->Line(line).cardPresence.load() == kCardAnswers; }, 30000);
    }

    std::string release_;
};

// Three panels, no binding and no card at start-up; three cards plugged in afterwards:
// each line takes its own, Start All flashes all three, and each card's IMEI is recorded.
TEST_F(UnboundLinesTest, ThreeUnboundLinesFlashThreeCards) {
    // Three jobs at once on a busy machine: a slower clock gives each exchange's single
    // try more real time than the fixture's.
    Clock::SetScale(0.06);
    UseRelease();
    doc_->Config().SetVisibleLineCount(3);
    ViewCommands commands(*view_);
    RunStationStartUp(*view_, commands);
    for (int line = 0; line < kLineCount; ++line) EXPECT_EQ(view_->Watch(line) != nullptr, line < 3) << line;

    const std::vector<std::string> imeis = {"351234567890124", "359999999999990", "490154203237518"};
    std::vector<SimCard*> cards = {&PlugCardWithImei("sim-10", imeis[0]), &PlugCardWithImei("sim-2", imeis[1]),
                                   &PlugCardWithImei("sim-1", imeis[2])};
    std::set<std::string> held;
    std::set<int32_t> ports;
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(WaitReady(line)) << line;
        held.insert(view_->Claims().Held(line));
        ports.insert(view_->DiagPort(line));
    }
    EXPECT_EQ(held, (std::set<std::string>{"sim-1", "sim-2", "sim-10"}));
    EXPECT_EQ(ports.size(), 3u);
    const std::vector<std::string> before = {view_->Claims().Held(0), view_->Claims().Held(1), view_->Claims().Held(2)};

    view_->StartAll();
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(WaitIdle(line, 120000)) << line;
        EXPECT_EQ(view_->CurrentStatus(line), LineStatus::Pass) << line << ": " << view_->LogBuffer(line);
    }
    for (SimCard* card : cards) EXPECT_TRUE(Flashed(*card));
    const std::string records = Records();
    for (const std::string& imei : imeis) EXPECT_NE(records.find(imei), std::string::npos) << imei;
    EXPECT_EQ(view_->Counters().Success(), 3u);

    // Reset by their end steps, the cards come back each to its own line.
    for (int line = 0; line < 3; ++line) {
        ASSERT_TRUE(WaitCardBack(line)) << line;
        EXPECT_EQ(view_->Claims().Held(line), before[static_cast<size_t>(line)]) << line;
    }
}

// Line 1's card (bound to it, or only found by it) re-enumerates twice during its
// download; line 2 searches all the while and never takes it, then takes the card
// plugged in next.
class LineOneKeepsItsCard : public UnboundLinesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LineOneKeepsItsCard, WhileItReenumeratesDuringTheJob) {
    const bool bound = GetParam();
    UseRelease();
    SimCard& card = PlugCardWithImei("sim-1", "351234567890124");
    if (bound) Bind(0, "sim-1");
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    view_->StartMissingWatches(2);
    ASSERT_TRUE(view_->WaitUntil([&] { return view_->Watch(1)->Cycles() >= 3; }, 20000));

    const uint32_t appearances = card.Appearances();
    const uint32_t searches = view_->Watch(1)->Cycles();
    view_->StartLine(0);
    ASSERT_TRUE(WaitIdle(0, 120000));
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Pass) << view_->LogBuffer(0);
    EXPECT_TRUE(Flashed(card));
    EXPECT_GE(card.Appearances(), appearances + 2);  // into the downloader, and the loader's reset
    EXPECT_GT(view_->Watch(1)->Cycles(), searches + 3);
    EXPECT_EQ(view_->DiagPort(1), 0);
    EXPECT_EQ(view_->Claims().Held(1), "");

    ASSERT_TRUE(WaitCardBack(0));
    SimCard& other = PlugCardWithImei("sim-2", "359999999999990");
    ASSERT_TRUE(WaitReady(1));
    EXPECT_EQ(view_->DiagPort(1), other.DiagPort());
    EXPECT_EQ(view_->Claims().Held(0), "sim-1");
    EXPECT_EQ(view_->DiagPort(0), card.DiagPort());
}

INSTANTIATE_TEST_SUITE_P(BoundOrNot, LineOneKeepsItsCard, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Bound" : "Unbound"; });
