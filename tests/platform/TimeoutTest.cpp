// Time-outs on a sped-up clock keep a real minimum, so a loaded machine does not turn a
// card's normal answer time into a failure; at scale 1 they are the plain clock rule.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/Clock.h"
#include "platform/Timeout.h"

namespace {

struct ScaleGuard {
    explicit ScaleGuard(double scale) { Clock::SetScale(scale); }
    ~ScaleGuard() { Clock::SetScale(1.0); }
};

double RealMsUntilPassed(uint32_t clockMs) {
    const auto start = std::chrono::steady_clock::now();
    const Timeout timeout(clockMs);
    while (!timeout.Passed()) {}
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

TEST(TimeoutTest, ScaledTimeoutLastsAtLeastTheRealMinimum) {
    ScaleGuard scale(0.001);
    // 300 clock ms would be 0.3 real ms at this scale.
    EXPECT_GE(RealMsUntilPassed(300), Timeout::kMinRealMs);
    // A time-out shorter than the minimum keeps its own length in real time.
    EXPECT_GE(RealMsUntilPassed(5), 5.0);
}

TEST(TimeoutTest, UnscaledTimeoutIsTheClockRule) {
    ScaleGuard scale(1.0);
    EXPECT_GE(RealMsUntilPassed(30), 30.0);
    const Timeout timeout(60000);
    EXPECT_FALSE(timeout.Passed());
    EXPECT_FALSE(timeout.Reached());
    EXPECT_GT(timeout.RemainingRealMs(), 50000.0);
}

TEST(TimeoutTest, ZeroLengthIsReachedAtOnce) {
    ScaleGuard scale(0.001);
    const Timeout timeout(0);
    EXPECT_TRUE(timeout.Reached());
    EXPECT_EQ(timeout.RemainingRealMs(), 0.0);
}
