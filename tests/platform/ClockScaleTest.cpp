/*
 * Checks how Clock turns text into a time scale. ParseScale yields a value for positive finite
 * numbers up to 1e6, and nothing for empty text, zero, negatives, 1e7, inf, nan or trailing
 * characters. InvalidEnvironmentScale returns the raw MCDL_TIME_SCALE text only when it is set,
 * not empty and unreadable as a scale.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/Clock.h"

namespace {

TEST(ClockScale, OnlyAWholeNumberAboveZeroIsAScale) {
    const struct {
        const char* text;
        std::optional<double> scale;
    } cases[] = {
        {"1", 1.0},
        {"0.01", 0.01},
        {"2e-3", 0.002},
        {"1000000", 1e6},
        {"", std::nullopt},
        {"0", std::nullopt},
        {"-1", std::nullopt},
        {"fast", std::nullopt},
        {"0.5x", std::nullopt},
        {"1e7", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
    };
    // EXPECT_EQ on std::optional<double> compares the doubles exactly, so "2e-3" must give 0.002
    // itself; streaming c.text names the failing case.
    for (const auto& c : cases) EXPECT_EQ(Clock::ParseScale(c.text), c.scale) << c.text;
}

// A wrong MCDL_TIME_SCALE is told to the fronts (the clock itself keeps 1); unset and
// empty mean the default.
TEST(ClockScale, InvalidEnvironmentScaleIsReported) {
    const char* old = std::getenv("MCDL_TIME_SCALE");
    // The value is copied before setenv, because the pointer getenv returned may not stay valid
    // once the environment changes.
    const std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("MCDL_TIME_SCALE", "0,5", 1);
    // A comma as decimal separator is refused, and the raw text comes back for the message.
    EXPECT_EQ(Clock::InvalidEnvironmentScale(), "0,5");
    ::setenv("MCDL_TIME_SCALE", "0.5", 1);
    EXPECT_EQ(Clock::InvalidEnvironmentScale(), "");
    ::setenv("MCDL_TIME_SCALE", "", 1);
    EXPECT_EQ(Clock::InvalidEnvironmentScale(), "");
    ::unsetenv("MCDL_TIME_SCALE");
    EXPECT_EQ(Clock::InvalidEnvironmentScale(), "");
    // If the variable was unset before, the unsetenv above already put that state back.
    if (saved) ::setenv("MCDL_TIME_SCALE", saved->c_str(), 1);
}

}  // namespace
