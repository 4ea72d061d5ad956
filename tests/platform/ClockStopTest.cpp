// A pause that the line's stop ends: at the real clock (scale 1) a minute's pause ends
// within a slice of the stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/Clock.h"

namespace {

using std::chrono::steady_clock;

double RealMsSince(steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(steady_clock::now() - start).count();
}

TEST(ClockSleepUnless, StopEndsALongPause) {
    Clock::SetScale(1.0);
    std::atomic<bool> stop{false};
    auto pause = std::async(std::launch::async, [&] { return Clock::SleepUnless(60000, stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto stoppedAt = steady_clock::now();
    stop = true;
    EXPECT_FALSE(pause.get());
    // Within one slice when idle; 5 s leaves room for a loaded machine, against 60 s.
    EXPECT_LT(RealMsSince(stoppedAt), 5000.0);
}

TEST(ClockSleepUnless, FullPauseAndRaisedStop) {
    Clock::SetScale(0.01);
    std::atomic<bool> stop{false};
    const uint32_t started = Clock::NowMs();
    EXPECT_TRUE(Clock::SleepUnless(3000, stop));  // several slices of real time
    EXPECT_GE(Clock::Since(started), 3000u);

    stop = true;
    const auto before = steady_clock::now();
    EXPECT_FALSE(Clock::SleepUnless(3000000, stop));
    EXPECT_LT(RealMsSince(before), 5000.0) << "a raised stop takes no pause";
    Clock::SetScale(1.0);
}

}  // namespace
