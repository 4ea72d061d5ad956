// The wait for a card that comes back after a reset, shared by the download job's
// phases, against the virtual card.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "JobTestHost.h"
#include "job/JobRetry.h"
#include "job/LineSteps.h"

namespace {

class JobRetryTest : public LineStepsFixture {};

TEST_F(JobRetryTest, CardFoundOnTheThirdSearchIsReconnected) {
    host_->findPorts = [&](int) { return host_->portSearches.load() >= 3; };
    std::vector<int> searches;
    CardReturnWait wait;
    wait.pause = SearchPause::AfterEachSearch;
    wait.afterSearch = [&](int search) { searches.push_back(search); };
    LineSteps steps(*host_, 0);

    EXPECT_TRUE(WaitForCardReturn(*host_, steps, wait));
    // The search that found the card counts for the milestones too.
    EXPECT_EQ(searches, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(Ctx().cardPresence.load(), kCardAnswers);
    EXPECT_TRUE(Ctx().at.Port().IsOpen());
}

TEST_F(JobRetryTest, TheLinesStopEndsTheEndlessSearch) {
    host_->findPorts = [](int) { return false; };
    std::thread stopper([&] {
        while (host_->portSearches.load() < 5) std::this_thread::yield();
        Ctx().stopRequested = true;
    });
    LineSteps steps(*host_, 0);
    EXPECT_FALSE(WaitForCardReturn(*host_, steps, CardReturnWait{}));
    stopper.join();
    EXPECT_NE(Ctx().cardPresence.load(), kCardAnswers);
}

}  // namespace
