#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

// Process-wide time source for every pause, poll interval and time-out.
// The scale (MCDL_TIME_SCALE, default 1) speeds up or slows down time for tests
// and demonstrations: NowMs() is real elapsed milliseconds divided by the scale,
// and Sleep(n) sleeps n × scale real milliseconds, so "more than T ms since the
// noted tick" keeps its meaning under any scale. Calendar time is never scaled.
class Clock {
public:
    // Monotonic milliseconds in the clock's units (scaled).
    static uint32_t NowMs();
    // Same, 64-bit, for durations that may exceed 49 days.
    static uint64_t NowMs64();
    // Sleeps ms clock milliseconds (ms × scale real milliseconds).
    static void Sleep(uint32_t ms);
    // Sleeps like Sleep unless `stop` is raised before or meanwhile: it is looked at every
    // kStopSliceRealMs real milliseconds, so a stop ends even a long pause within that.
    // False when the stop ended (or prevented) the pause.
    static bool SleepUnless(uint32_t ms, const std::atomic<bool>& stop);
    static constexpr int kStopSliceRealMs = 20;
    // Elapsed clock milliseconds since a tick taken with NowMs(), wrap-safe.
    static uint32_t Since(uint32_t startMs) { return NowMs() - startMs; }

    static double Scale();
    // Sets the scale (values <= 0 are ignored); tests call it before any timing.
    static void SetScale(double scale);
    // Converts clock milliseconds to real milliseconds (for waits on condition variables).
    static double ToRealMs(double clockMs);

    // A scale as an operator writes it: a whole number text above 0 and at most
    // kMaxScale; nothing otherwise.
    static std::optional<double> ParseScale(const std::string& text);
    static constexpr double kMaxScale = 1e6;
    // MCDL_TIME_SCALE's text when it is set but no scale (the clock then keeps 1);
    // empty when it is unset, empty or valid. The fronts refuse to start on it, as on
    // a wrong --time-scale.
    static std::string InvalidEnvironmentScale();
};
