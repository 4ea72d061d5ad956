/*
 * Keeps one process-wide time scale and a monotonic epoch, both created on first use, and converts
 * between clock milliseconds and real steady_clock time with them. The scale starts from the
 * environment variable when it parses, and otherwise from 1. SetScale replaces it atomically, and
 * every reading and sleep divides or multiplies by the current value. SleepUnless splits a pause
 * into short real slices, so a raised stop flag ends it early.
 */
#include "platform/Clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

constexpr const char kScaleVariable[] = "MCDL_TIME_SCALE";

double ScaleFromEnvironment() {
    const char* text = std::getenv(kScaleVariable);
    if (text == nullptr) return 1.0;
    // A set but unparsable value silently becomes 1 here; InvalidEnvironmentScale reports that
    // text separately.
    return Clock::ParseScale(text).value_or(1.0);
}

std::atomic<double>& ScaleCell() {
    // Initialised once, thread-safely, on first use; SetScale reaches this first and then
    // overwrites the environment's value.
    static std::atomic<double> scale{ScaleFromEnvironment()};
    return scale;
}

const std::chrono::steady_clock::time_point& Epoch() {
    static const auto epoch = std::chrono::steady_clock::now();
    return epoch;
}

}  // namespace

double Clock::Scale() { return ScaleCell().load(std::memory_order_relaxed); }

void Clock::SetScale(double scale) {
    if (scale > 0.0) ScaleCell().store(scale, std::memory_order_relaxed);
}

double Clock::ToRealMs(double clockMs) { return clockMs * Scale(); }

std::optional<double> Clock::ParseScale(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The negated comparisons also reject NaN, and trailing text such as "2x" leaves end short of
    // the terminator. Example: "0.5" passes, while "0" and "2e6" do not.
    if (*end != '\0' || !(value > 0.0) || !(value <= kMaxScale)) return std::nullopt;
    return value;
}

std::string Clock::InvalidEnvironmentScale() {
    const char* text = std::getenv(kScaleVariable);
    if (text == nullptr || *text == '\0' || ParseScale(text)) return {};
    return text;
}

uint64_t Clock::NowMs64() {
    // The epoch is taken first: on the process's first reading it is made here, and a
    // "now" read before it would give a negative time.
    const auto& epoch = Epoch();
    auto realUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch).count();
    // Example: 3 500 000 real microseconds at scale 2 gives 3500 / 2 = 1750 clock milliseconds.
    return static_cast<uint64_t>(static_cast<double>(realUs) / 1000.0 / Scale());
}

// Truncation to 32 bits wraps after about 49.7 days of clock time; Since uses unsigned subtraction
// to stay right across the wrap.
uint32_t Clock::NowMs() { return static_cast<uint32_t>(NowMs64()); }

void Clock::Sleep(uint32_t ms) {
    double realUs = static_cast<double>(ms) * Scale() * 1000.0;
    // Clamped to 1 microsecond, so a 0 ms pause or a tiny scale still sleeps briefly.
    if (realUs < 1.0) realUs = 1.0;
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(realUs)));
}

bool Clock::SleepUnless(uint32_t ms, const std::atomic<bool>& stop) {
    if (stop.load()) return false;
    double realUs = static_cast<double>(ms) * Scale() * 1000.0;
    if (realUs < 1.0) realUs = 1.0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(static_cast<int64_t>(realUs));
    const auto slice = std::chrono::milliseconds(kStopSliceRealMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return true;
        // Sleeps the shorter of the time left and one slice, then checks the flag again; a 1000
        // real ms pause takes about 50 slices of 20 ms.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(end - now, slice));
        if (stop.load()) return false;
    }
}
