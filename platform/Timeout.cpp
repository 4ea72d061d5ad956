/*
 * Implements Timeout with two starting points, a Clock tick and a steady_clock moment: it ends
 * only once the clock length and the real floor (the shorter of the length and kMinRealMs) have
 * both passed.
 */
#include "platform/Timeout.h"

#include <algorithm>

#include "platform/Clock.h"

Timeout::Timeout(uint32_t clockMs)
    : realStart_(std::chrono::steady_clock::now()),
      startTick_(Clock::NowMs()),
      lengthMs_(clockMs),
      floorRealMs_(std::min(static_cast<double>(clockMs), kMinRealMs)) {}

double Timeout::RealElapsedMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - realStart_).count();
}

bool Timeout::FloorReached() const { return RealElapsedMs() >= floorRealMs_; }

bool Timeout::Passed() const { return Clock::Since(startTick_) > lengthMs_ && FloorReached(); }

bool Timeout::Reached() const { return Clock::Since(startTick_) >= lengthMs_ && FloorReached(); }

uint32_t Timeout::ElapsedMs() const { return Clock::Since(startTick_); }

double Timeout::RemainingRealMs() const {
    const uint32_t elapsed = ElapsedMs();
    // The longer wait rules: clock time left converted to real milliseconds, or floor time left;
    // e.g. a floor of 100 with 40 real ms gone leaves at least 60.
    const double byClock = elapsed >= lengthMs_ ? 0.0 : Clock::ToRealMs(lengthMs_ - elapsed);
    const double byFloor = floorRealMs_ - RealElapsedMs();
    return std::max({byClock, byFloor, 0.0});
}
