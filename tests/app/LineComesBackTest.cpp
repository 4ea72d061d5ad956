// A line whose card was pulled in the middle of a download job comes back: the job ends,
// and a new card (another IMEI) plugged into the same socket gets the arrival steps of
// the line's watch (its download switch off, auto-run on), Ready and START enabled,
// whatever the pulled card was doing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ViewFixture.h"
#include "app/ViewCommands.h"
#include "job/DownloadJob.h"
#include "sim/GeneratedRelease.h"

namespace {

using Personality = VirtualCard::Personality;

// Where the card is pulled: a request of the job in the phase, counted by the card.
struct PullPoint {
    const char* phase;
    Personality personality;
    uint8_t command;  // the request's first byte; 0: any request
    int count;        // pulled on this request of that kind
};

}  // namespace

class LineComesBackTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // The watch's single tries get more real time than the fixture's clock gives them:
        // a probe that times out on a loaded machine would make a card look absent.
        Clock::SetScale(0.06);
        // The line searches without its card for a while: its web queries stay on loopback.
        doc_->Config().SetWebAddresses({"127.0.0.1:9"});
        GeneratedRelease release;
        release.amssBytes = 24 * 1024;
        const std::string dir = (dir_ / "release").string();
        std::string error;
        ASSERT_TRUE(release.Write(dir, error)) << error;
        ASSERT_TRUE(ApplyFirmwareDirectory(*doc_, dir, front_));
        view_->SetDownloadJob(&RunDownloadJob);
        ASSERT_TRUE(view_->OpenRecordStore());
    }
    // A card in socket "sim-1" with its own IMEI; `switchesSet`: its download switch on
    // and its auto-run off, as a card fresh from another station may have them.
    SimCard& PlugCardWithImei(const std::string& imei, bool switchesSet = false) {
        cards_.push_back(std::make_unique<SimCard>());
        SimCard& card = *cards_.back();
        WithCard(card, [&](VirtualCard& c) {
            c.normal.SetImei(imei);
            if (switchesSet) {
                c.normal.downloadSwitch = 1;
                c.normal.autorun = 0;
            }
        });
        SimCardBus bus;
        bus.registryRoot = paths_.registryRoot;
        bus.location = "sim-1";
        std::string error;
        EXPECT_TRUE(card.Plug(bus, error)) << error;
        return card;
    }
    // From the request at `point` on, the card answers nothing (it is being pulled); its
    // ports go once the test thread sees that.
    void PullAt(SimCard& card, const PullPoint& point) {
        pulled_ = false;
        WithCard(card, [&](VirtualCard& c) {
            c.intercept = [this, point, &c, seen = 0](const std::vector<uint8_t>& packet, CardOutput&) mutable {
                if (pulled_.load()) return true;
                if (c.personality != point.personality) return false;
                if (point.command != 0 && (packet.empty() || packet[0] != point.command)) return false;
                if (++seen < point.count) return false;
                pulled_ = true;
                return true;
            };
        });
    }
    // True once the card was pulled; false when the job ended first.
    bool WaitPulled() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            if (pulled_.load()) return true;
            if (!view_->LineBusy(0)) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    // Waits for the job's end; false (and the job thread left alone) when it does not end.
    bool WaitJobEnded() {
        if (!view_->WaitUntil([&] { return !view_->LineBusy(0); }, 60000)) return false;
        view_->JoinJob(0);
        return true;
    }

    std::atomic<bool> pulled_{false};
};

// One row per state the pulled card leaves: its NV backup, its switch into the
// downloader, its flash, its NV restore.
TEST_F(LineComesBackTest, NewCardIsReadyAfterACardPulledMidJob) {
    const PullPoint points[] = {
        {"NV backup", Personality::Normal, 0x26, 200},
        {"switch into the downloader", Personality::Downloader, 0, 1},
        {"flash", Personality::Loader, 0x07, 8},
        {"NV restore", Personality::Normal, 0x27, 100},
    };
    const std::vector<std::string> imeis = {"351234567890124", "359999999999990", "490154203237518", "356938035643809",
                                            "352099001761481"};
    size_t next = 0;
    SimCard* card = &PlugCardWithImei(imeis[next++]);
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    for (const PullPoint& point : points) {
        SCOPED_TRACE(point.phase);
        PullAt(*card, point);
        // The operator starts a while after Ready: the watch is in its usual round.
        const uint32_t cycles = view_->Watch(0)->Cycles();
        ASSERT_TRUE(view_->WaitUntil([&] { return view_->Watch(0)->Cycles() >= cycles + 2; }, 30000));
        view_->StartLine(0);
        ASSERT_TRUE(WaitPulled()) << view_->LogBuffer(0);
        card->Detach();
        ASSERT_TRUE(WaitJobEnded()) << view_->LogBuffer(0);
        EXPECT_NE(view_->CurrentStatus(0), LineStatus::Pass);
        // The watch runs again and finds the socket empty for a while (START disabled).
        const uint32_t searches = view_->Watch(0)->Cycles();
        EXPECT_TRUE(view_->WaitUntil(
            [&] { return view_->Watch(0)->Cycles() >= searches + 4 && !view_->StartEnabled(0); }, 30000));

        // A new card in the same socket: the watch gives it its arrival steps.
        SimCard& fresh = PlugCardWithImei(imeis[next++], true);
        EXPECT_TRUE(WaitReady(0, 30000)) << "status " << StatusNumber(view_->CurrentStatus(0)) << ", START "
                                         << view_->StartEnabled(0) << "\n"
                                         << view_->LogBuffer(0);
        EXPECT_EQ(doc_->Settings(0).diagPort, fresh.DiagPort());
        EXPECT_EQ(WithCard(fresh, [](VirtualCard& v) { return v.normal.downloadSwitch; }), 0);
        EXPECT_EQ(WithCard(fresh, [](VirtualCard& v) { return v.normal.autorun; }), 1);
        card = &fresh;
    }
}
