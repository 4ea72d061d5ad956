// The line's stop ends a link's wait for a silent card's reply at once and makes no
// further attempt; a request made after the stop still goes out once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "link/AtChannel.h"
#include "link/DiagLinkCore.h"
#include "link/LinkTexts.h"
#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

constexpr int kStopTestPort = 33;
constexpr int kDataPort = 34;
// Each wait below would last at least this long on the silent card.
constexpr uint32_t kWaitMs = 60000;
// The stop must end it within this (clock ms, far above the stop's slice and a loaded
// machine's scheduling delays at the test's scale, far below the wait).
constexpr uint32_t kStopBoundMs = 10000;

class LinkStop : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::SetScale(0.05);
        sim_.AttachInProcess(kStopTestPort, kDataPort);
        sim_.Card().diagFaults.silent = true;
        sim_.Card().dataFaults.silent = true;
        ASSERT_TRUE(link_.Port().Open(kStopTestPort, 115200, 8, 1));
        ASSERT_TRUE(at_.Port().Open(kDataPort, 115200, 8, 1));
        at_.SetTimeout(AtChannel::kMaxTimeoutMs);
        at_.SetTries(9);
        link_.SetStopFlag(&stop_);
        at_.SetStopFlag(&stop_);
    }
    void TearDown() override {
        link_.Port().Close();
        at_.Port().Close();
        sim_.Detach();
        Clock::SetScale(1.0);
    }
    void DiagCommand(int32_t mode) {
        link_.ResetRequest();
        link_.SetMode(mode);
        link_.CommandRecord()[0] = 0x01;
        link_.SetCommandLength(1);
    }
    // Runs the exchange on a worker, raises the stop once the card has seen the first
    // request, and gives the clock ms from the stop to the exchange's end.
    uint32_t StopMidWait(const std::function<bool()>& exchange, const std::atomic<uint32_t>& requests) {
        auto result = std::async(std::launch::async, exchange);
        while (requests.load() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint32_t stoppedAt = Clock::NowMs();
        stop_ = true;
        EXPECT_FALSE(result.get());
        return Clock::Since(stoppedAt);
    }

    std::atomic<bool> stop_{false};
    SimCard sim_;
    DiagLinkCore link_;
    AtChannel at_;
};

TEST_F(LinkStop, EndsTheWaitOfEachExchangeKind) {
    PortFaults& diag = sim_.Card().diagFaults;
    PortFaults& data = sim_.Card().dataFaults;
    const struct {
        const char* name;
        std::function<bool()> exchange;
        const std::atomic<uint32_t>& requests;
    } cases[] = {
        {"DIAG exchange, three tries", [&] { return link_.Exchange(3, kWaitMs); }, diag.requestsSeen},
        {"burst exchange", [&] { return link_.ExchangeBurst(kWaitMs); }, diag.requestsSeen},
        {"AT command, nine tries", [&] { return at_.SendCommand("AT"); }, data.requestsSeen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stop_ = false;
        diag.requestsSeen = 0;
        data.requestsSeen = 0;
        DiagCommand(DiagLinkCore::kModeStream);
        const uint32_t took = StopMidWait(c.exchange, c.requests);
        EXPECT_LT(took, kStopBoundMs);
        EXPECT_EQ(c.requests.load(), 1u) << "no further attempt after the stop";
    }
    EXPECT_EQ(link_.GetErrorText(), link_text::kStopped);
}

// A request made while the stop is raised (a job's closing reset) reaches the card; no
// reply is waited for.
TEST_F(LinkStop, RequestAfterTheStopIsSentOnceWithoutWaiting) {
    stop_ = true;
    DiagCommand(DiagLinkCore::kModeDiag);
    const uint32_t started = Clock::NowMs();
    EXPECT_FALSE(link_.Exchange(3, kWaitMs));
    EXPECT_FALSE(at_.SendCommand("AT+XCDRUN=F"));
    EXPECT_LT(Clock::Since(started), kStopBoundMs);
    // The card reads on its own thread.
    for (int i = 0;
         i < 2000 && sim_.Card().diagFaults.requestsSeen.load() + sim_.Card().dataFaults.requestsSeen.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sim_.Card().diagFaults.requestsSeen.load(), 1u);
    EXPECT_EQ(sim_.Card().dataFaults.requestsSeen.load(), 1u);
    EXPECT_EQ(link_.GetErrorText(), link_text::kStopped);

    // Without a stop the same link waits and tries as before.
    stop_ = false;
    sim_.Card().diagFaults.silent = false;
    EXPECT_TRUE(link_.Exchange(1, kWaitMs)) << link_.GetErrorText();  // ends at the reply
}

}  // namespace
