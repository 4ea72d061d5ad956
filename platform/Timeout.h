#pragma once
#include <chrono>
#include <cstdint>

// A time-out that starts when it is made, in the Clock's units. On a sped-up clock it
// also lasts at least kMinRealMs real milliseconds (or its own length in real
// milliseconds, if that is shorter): scaling a 300 ms answer time down to 6 ms would
// turn a card's normal answer on a loaded machine into a failure (20 ms still did now
// and then, with a build beside the tests on two cores). At scale 1 and above
// it is exactly the clock comparison.
class Timeout {
public:
    static constexpr double kMinRealMs = 100.0;

    explicit Timeout(uint32_t clockMs);

    // More than the length has gone by.
    bool Passed() const;
    // The length or more has gone by.
    bool Reached() const;
    // Clock milliseconds since the start.
    uint32_t ElapsedMs() const;
    // Real milliseconds left until Reached(), at least 0.
    double RemainingRealMs() const;

private:
    double RealElapsedMs() const;
    bool FloorReached() const;

    std::chrono::steady_clock::time_point realStart_;
    uint32_t startTick_;
    uint32_t lengthMs_;
    double floorRealMs_;
};
