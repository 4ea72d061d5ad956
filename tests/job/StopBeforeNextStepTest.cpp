// STOP in each phase of a download job: the job ends with that phase's failure text and
// nothing it sends afterwards changes the card. The card itself raises the line's stop
// as it handles a chosen request, and notes everything it receives from then on: no
// command of the downloader, no mode change, no switch, no write, and in the loader only
// the blocks already on their way and the end step's reset.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "DownloadJobFixture.h"
#include "job/DownloadJobTexts.h"

namespace {

using Personality = VirtualCard::Personality;

// The image writer keeps up to ten blocks unanswered: that many may be on their way when
// the stop is raised.
constexpr int kBlocksOnTheirWay = 10;
constexpr uint8_t kStreamWrite = 0x07;
constexpr uint8_t kStreamReset = 0x0B;

// Card history entries that change nothing on the card.
bool OnlyReads(const std::string& entry) {
    for (const char* read : {"nv read ", "efs read ", "download switch query"})
        if (entry.rfind(read, 0) == 0) return true;
    return false;
}

using Request = std::vector<uint8_t>;

bool Any(const Request&) { return true; }
bool NvRead(const Request& p) { return !p.empty() && p[0] == 0x26; }
bool NvWrite(const Request& p) { return !p.empty() && p[0] == 0x27; }
bool Spc(const Request& p) { return !p.empty() && p[0] == 0x41; }
bool DmssWrite(const Request& p) { return !p.empty() && p[0] == 0x0F; }
bool StreamWrite(const Request& p) { return !p.empty() && p[0] == kStreamWrite; }
// A block of an RF file written into the card's file system.
bool EfsWrite(const Request& p) { return p.size() > 4 && p[0] == 0x4B && (p[1] == 0x13 || p[1] == 0x3E) && p[2] == 5; }

struct StopCase {
    const char* phase;
    // The request on which the stop is raised: its program, what it is, which one.
    Personality personality;
    bool (*matches)(const Request&);
    int count;
    // The text the job ends with; empty: one starting with `textStart`.
    const char* text;
    const char* textStart;
    // The end step's reset of the card in its program, when the phase's result asks for it.
    const char* endReset;
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.phase; }

const StopCase kCases[] = {
    {"NV backup", Personality::Normal, NvRead, 200, nullptr, "save NV data to Fail(stopped by the operator at NV item ",
     nullptr},
    {"mode switch, before the card goes offline", Personality::Normal, Spc, 1, kSwitchToDownloadModeFail.english,
     nullptr, nullptr},
    {"mode switch, card in the downloader", Personality::Downloader, Any, 1, kSwitchToDownloadModeFail.english, nullptr,
     nullptr},
    {"loader written into the downloader", Personality::Downloader, DmssWrite, 1, kDownloadArmprgFail.english, nullptr,
     nullptr},
    {"flash", Personality::Loader, StreamWrite, 5, kDownloadFail.english, nullptr, "loader reset"},
    {"NV restore", Personality::Normal, NvWrite, 100, kRestoreNvFailDownload.english, nullptr, nullptr},
    {"RF files written back", Personality::Normal, EfsWrite, 2, kRestoreNvFailDownload.english, nullptr, nullptr},
};

}  // namespace

class StopBeforeNextStepTest : public DownloadJobFixture, public ::testing::WithParamInterface<StopCase> {
protected:
    struct Received {
        Personality personality;
        uint8_t command;
    };

    // Raises the line's stop once the card has handled the chosen request, and notes
    // every request that reaches the card afterwards (answered as usual).
    void StopAt(SimCard& card, const StopCase& c, int line) {
        WithCard(card, [&](VirtualCard& v) {
            v.intercept = [this, &v, c, line, seen = 0](const std::vector<uint8_t>& packet, CardOutput& out) mutable {
                if (stopped_) {
                    after_.push_back({v.personality, packet.empty() ? uint8_t{0} : packet[0]});
                    return false;
                }
                if (v.personality != c.personality || !c.matches(packet)) return false;
                if (++seen < c.count) return false;
                // The request is carried out and answered as the card would, then the
                // line is stopped: what the card notes from here on came after the stop.
                switch (v.personality) {
                    case Personality::Normal: v.normal.HandleDiag(v, packet, out); break;
                    case Personality::Downloader: v.downloader.HandleDiag(v, packet, out); break;
                    case Personality::Loader: v.loader.HandleDiag(v, packet, out); break;
                }
                historyAtStop_ = v.history.Entries().size();
                host_->Line(line).stopRequested = true;
                stopped_ = true;
                return true;
            };
        });
    }

    // Guarded by the card's mutex.
    bool stopped_ = false;
    size_t historyAtStop_ = 0;
    std::vector<Received> after_;
};

TEST_P(StopBeforeNextStepTest, NothingAfterTheStopChangesTheCard) {
    const StopCase& c = GetParam();
    UseRelease(0);
    host_->options.nvHandling = NvHandling::RfAndImei;
    SimCard& card = PlugCard(0);
    ReadyLine(0);
    StopAt(card, c, 0);
    RunJob(0);

    ASSERT_TRUE(WithCard(card, [&](VirtualCard&) { return stopped_; })) << "the job never reached the phase";
    EXPECT_FALSE(host_->Line(0).busy.load());
    EXPECT_FALSE(host_->HasEvent(0, "status Pass"));
    const std::string last = LastMessage(0);
    if (c.text != nullptr)
        EXPECT_EQ(last, c.text);
    else
        EXPECT_EQ(last.rfind(c.textStart, 0), 0u) << last;

    const std::vector<std::string> history = History(card);
    std::vector<std::string> changes;
    for (size_t i = WithCard(card, [&](VirtualCard&) { return historyAtStop_; }); i < history.size(); ++i)
        if (!OnlyReads(history[i])) changes.push_back(history[i]);
    if (c.endReset != nullptr) {
        // The end step resets the card, and that is the last thing the station does to it.
        ASSERT_FALSE(changes.empty());
        EXPECT_EQ(changes.back(), c.endReset);
        changes.pop_back();
    }
    EXPECT_TRUE(changes.empty()) << "after the stop the card saw: " << ::testing::PrintToString(changes);

    int blocks = 0;
    WithCard(card, [&](VirtualCard&) {
        for (const Received& r : after_) {
            EXPECT_NE(r.personality, Personality::Downloader)
                << "a downloader command after the stop: " << static_cast<int>(r.command);
            if (r.personality != Personality::Loader) continue;
            if (r.command == kStreamWrite)
                ++blocks;
            else if (r.command != kStreamReset)
                ADD_FAILURE() << "a loader command after the stop: " << static_cast<int>(r.command);
        }
    });
    EXPECT_LE(blocks, kBlocksOnTheirWay);
}

INSTANTIATE_TEST_SUITE_P(EachPhase, StopBeforeNextStepTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                             std::string name;
                             for (const char* p = info.param.phase; *p != '\0'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)) != 0) name += *p;
                             return name;
                         });
