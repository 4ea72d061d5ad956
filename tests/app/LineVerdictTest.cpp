// A line's verdict stays on its panel: whatever the watch sees afterwards (the card
// pulled, searched for, put back), the status, the end text and the progress of the
// last job stay until START or a card with another IMEI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "ViewFixture.h"
#include "app/ViewCommands.h"
#include "job/DownloadJob.h"
#include "job/DownloadJobTexts.h"
#include "job/JobEnd.h"
#include "platform/ByteOrder.h"
#include "sim/GeneratedRelease.h"

using namespace form_id;

namespace {

constexpr char kImei[] = "351234567890124";
constexpr char kOtherImei[] = "359999999999990";

// What line 1's panel shows.
struct Panel {
    std::optional<LineStatus> status;
    std::string message;
    std::string progress;
    int bar = 0;
    bool operator==(const Panel&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Panel& p) {
    return out << "status " << StatusNumber(p.status) << ", message \"" << p.message << "\", " << p.progress << ", bar "
               << p.bar;
}

}  // namespace

class LineVerdictTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A line without its card escalates to the web query: keep it on loopback.
        doc_->Config().SetWebAddresses({"127.0.0.1:9"});
        GeneratedRelease release;
        release.amssBytes = 256 * 1024;  // a flash long enough to pull the card in it
        const std::string dir = (dir_ / "release").string();
        std::string error;
        ASSERT_TRUE(release.Write(dir, error)) << error;
        ASSERT_TRUE(ApplyFirmwareDirectory(*doc_, dir, front_));
        view_->SetDownloadJob(&RunDownloadJob);
        doc_->options.nvHandling = NvHandling::RfAndImei;
    }

    SimCard& ReadyCard(const std::string& imei = kImei) {
        SimCard& card = PlugCard();
        WithCard(card, [&](VirtualCard& c) { c.normal.SetImei(imei); });
        if (!view_->Watch(0)) view_->StartDeviceWatch(0);
        EXPECT_TRUE(WaitReady(0));
        return card;
    }
    Panel PanelNow() {
        return {view_->CurrentStatus(0), front_.Text(MessageBox(0)), front_.Text(ProgressText(0)),
                front_.Position(ProgressBar(0))};
    }
    int Percent() { return std::atoi(front_.Text(ProgressText(0)).c_str()); }
    // Waits for n more cycles of the line's watch (each at least a second of clock).
    bool WaitCycles(uint32_t n) {
        const uint32_t start = view_->Watch(0)->Cycles();
        return view_->WaitUntil([&] { return view_->Watch(0)->Cycles() >= start + n; }, 60000);
    }
    bool WaitCardState(const std::string& text) {
        return view_->WaitUntil([&] { return front_.Text(CardState(0)) == text; }, 60000);
    }
    // The same card put back. It answers only once the watch has seen its ports without
    // an answer ("No Phone"), as a card that is still starting up.
    void PutBack() {
        cards_.push_back(std::make_unique<SimCard>());
        SimCard& card = *cards_.back();
        card.Card().diagFaults.silent = true;
        SimCardBus bus;
        bus.registryRoot = paths_.registryRoot;
        bus.location = "sim-1";
        std::string error;
        ASSERT_TRUE(card.Plug(bus, error)) << error;
        // The cycle that saw no answer ends with the card noted absent.
        ASSERT_TRUE(WaitCardState("No Phone"));
        ASSERT_TRUE(WaitCycles(1));
        card.Card().diagFaults.silent = false;
    }
    // The same card again: the watch finds it and enables START.
    bool WaitCardBack() {
        return view_->WaitUntil(
            [&] {
                return view_->StartEnabled(0) && doc_->Line(0).cardPresence.load() == kCardAnswers &&
                       front_.Text(CardState(0)) == "Ready";
            },
            60000);
    }
};

// A card pulled in each phase of a download, and during a Backup NV job: the job ends
// with Fail and its failure text, and the panel keeps them while the watch searches,
// finds the same card again and checks its IMEI; START clears them.
struct PullCase {
    const char* name;
    OperationMode mode;
    // The card falls silent at the NV read or write of item 1057, or (neither) part-way
    // through the flash, and is pulled then.
    bool atRead;
    bool atWrite;
    const char* reason;  // the start of the end text
};

void PrintTo(const PullCase& c, std::ostream* out) { *out << c.name; }

constexpr uint16_t kStallItem = 1057;

const PullCase kPullCases[] = {
    {"BackupBeforeTheFlash", OperationMode::Download, true, false, "save NV data to Fail(the card stopped answering"},
    {"Flash", OperationMode::Download, false, false, kCommunicateFail.english},
    {"RestoreAfterTheFlash", OperationMode::Download, false, true, "The card stopped answering at NV item 1057"},
    {"BackupNvJob", OperationMode::BackupNv, true, false, "save NV data to Fail(the card stopped answering"},
};

class PulledCardTest : public LineVerdictTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PulledCardTest, FailAndItsReasonStayUntilStart) {
    const PullCase& c = GetParam();
    SimCard& card = ReadyCard();
    std::atomic<bool> stalled{false};
    WithCard(card, [&](VirtualCard& v) {
        if (!c.atRead && !c.atWrite) {
            v.loader.faults.silentAfterWrites = 40;
            return;
        }
        const uint8_t command = c.atRead ? 0x26 : 0x27;
        v.intercept = [&stalled, command](const std::vector<uint8_t>& p, CardOutput&) {
            if (p.size() >= 3 && p[0] == command && GetLe16(&p[1]) == kStallItem) stalled = true;
            return stalled.load();  // silent from then on
        };
    });
    const size_t imagesBefore = front_.Images(StatusImage(0)).size();
    doc_->Line(0).operationMode = c.mode;
    view_->StartLine(0);
    ASSERT_TRUE(view_->LineBusy(0));
    ASSERT_TRUE(view_->WaitUntil(
        [&] { return stalled.load() || WithCard(card, [](VirtualCard& v) { return v.loader.Hung(); }); }, 120000));
    card.Detach();
    ASSERT_TRUE(WaitIdle(0));

    const Panel ended = PanelNow();
    ASSERT_EQ(ended.status, LineStatus::Fail) << ended;
    ASSERT_TRUE(view_->Verdict(0).has_value());
    EXPECT_EQ(ended.message, view_->Verdict(0)->text);
    EXPECT_EQ(view_->Verdict(0)->imei, kImei);
    EXPECT_EQ(ended.message.rfind(c.reason, 0), 0u) << ended.message;
    // The bar keeps how far the job got.
    EXPECT_GT(Percent(), 0);
    EXPECT_LT(Percent(), 100);
    EXPECT_EQ(ended.bar, Percent());

    // The watch loses the card and searches: its live state goes beside the verdict.
    ASSERT_TRUE(WaitCardState("Searching..."));
    ASSERT_TRUE(WaitCycles(4));
    EXPECT_EQ(PanelNow(), ended);
    // Running, then the verdict: no live state was drawn over it.
    EXPECT_EQ(front_.Images(StatusImage(0)).size(), imagesBefore + 2);

    // The same card put back: found, START enabled, its IMEI read; the verdict stays.
    PutBack();
    EXPECT_EQ(PanelNow(), ended);
    ASSERT_TRUE(WaitCardBack());
    ASSERT_TRUE(WaitCycles(2));
    EXPECT_EQ(PanelNow(), ended);

    // START clears it before its checks; the next job shows its own end.
    view_->StartLine(0, [](JobHost& host, int line) {
        EndLineJob(host, line, "next job", JobResult::Fail);
        return 0;
    });
    ASSERT_TRUE(WaitIdle(0));
    EXPECT_EQ(front_.Text(MessageBox(0)), "next job");
    EXPECT_EQ(front_.Text(ProgressText(0)), "0/100");
}

INSTANTIATE_TEST_SUITE_P(EachPhase, PulledCardTest, ::testing::ValuesIn(kPullCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A card with another IMEI clears the verdict (Ready, 0/100, the message box empty until
// the watch shows the new card's IMEI).
TEST_F(LineVerdictTest, AnotherCardClearsTheVerdict) {
    SimCard& card = ReadyCard();
    view_->StartLine(0, [](JobHost& host, int line) {
        host.SetLineProgress(line, 37);
        EndLineJob(host, line, "the job failed", JobResult::Fail);
        return 0;
    });
    ASSERT_TRUE(WaitIdle(0));
    ASSERT_EQ(view_->CurrentStatus(0), LineStatus::Fail);
    // The card stops answering, then another one takes its place.
    card.Card().diagFaults.answerOnly = static_cast<int>(card.Card().diagFaults.requestsSeen.load());
    ASSERT_TRUE(WaitCardState("No Phone"));
    card.Detach();
    EXPECT_EQ(front_.Text(MessageBox(0)), "the job failed");

    ReadyCard(kOtherImei);
    EXPECT_FALSE(view_->Verdict(0).has_value());
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Ready);
    EXPECT_EQ(front_.Text(ProgressText(0)), "0/100");
    EXPECT_EQ(front_.Position(ProgressBar(0)), 0);
    // Without a verdict the watch's texts show again: the new card's IMEI.
    EXPECT_TRUE(view_->WaitUntil([&] { return front_.Text(MessageBox(0)) == kOtherImei; }, 30000));
}

// STOP during the flash: Stopped with the phase's failure text, kept while the watch
// finds the card again after its reset.
TEST_F(LineVerdictTest, StopLeavesStoppedWithItsText) {
    ReadyCard();
    doc_->Line(0).operationMode = OperationMode::Download;
    view_->StartLine(0);
    ASSERT_TRUE(view_->WaitUntil([&] { return Percent() >= 40 || !view_->LineBusy(0); }, 120000));
    view_->StopLine(0);
    ASSERT_TRUE(WaitIdle(0));
    const Panel ended = PanelNow();
    EXPECT_EQ(ended.status, LineStatus::Stopped) << ended;
    EXPECT_EQ(ended.message, kDownloadFail.english);
    EXPECT_GE(Percent(), 40);
    ASSERT_TRUE(WaitCardBack());
    ASSERT_TRUE(WaitCycles(2));
    EXPECT_EQ(PanelNow(), ended);
}

// PASS: a full bar and the success text, kept after the card has come back from its
// reset and the watch has found it.
TEST_F(LineVerdictTest, PassKeepsAFullBarAndTheSuccessText) {
    ReadyCard();
    doc_->Line(0).operationMode = OperationMode::Download;
    view_->StartLine(0);
    ASSERT_TRUE(WaitIdle(0, 120000));
    const Panel ended = PanelNow();
    ASSERT_EQ(ended.status, LineStatus::Pass) << ended;
    EXPECT_EQ(ended.progress, "100/100");
    EXPECT_EQ(ended.bar, 100);
    EXPECT_EQ(ended.message.rfind("Line1 success!  It cost ", 0), 0u) << ended.message;
    ASSERT_TRUE(WaitCardBack());
    ASSERT_TRUE(WaitCycles(2));
    EXPECT_EQ(PanelNow(), ended);
}

// Only a valid IMEI that differs from the verdict's own clears it: a verdict about a card
// whose IMEI was unknown or damaged stays for any card, so the card it concerns can
// never lose it by coming back repaired.
TEST(LineVerdictsTest, OnlyAnotherValidImeiClearsAVerdict) {
    const struct {
        const char* verdictImei;
        const char* readImei;
        bool cleared;
    } cases[] = {
        {kImei, kOtherImei, true},         {kImei, kImei, false},
        {"", kOtherImei, false},           {"000000000000000", kOtherImei, false},
        {"35123456789012?", kImei, false}, {kImei, "000000000000000", false},
        {kImei, "35999999999999", false},
    };
    for (const auto& c : cases) {
        LineVerdicts verdicts;
        verdicts.Set(3, LineVerdict{LineStatus::Pass, "done", c.verdictImei});
        EXPECT_EQ(verdicts.ClearForOtherCard(3, c.readImei), c.cleared) << c.verdictImei << " / " << c.readImei;
        EXPECT_EQ(verdicts.Held(3), !c.cleared);
    }
}
