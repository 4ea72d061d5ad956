// `mcdl-cardsim`'s timing options: a value that is no whole number in range is refused
// with a text naming the option, before any port is published.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;

TEST(CardSimOptions, BadTimingValuesAreRefused) {
    cli_process::TestDirectory directory("mcdl-cardsim-options");
    const fs::path& dir = directory.Path();
    const std::pair<const char*, const char*> cases[] = {
        {"--reply-latency-ms", "-1"},
        {"--reply-latency-ms", "2ms"},
        {"--reply-latency-ms", ""},
        {"--reply-latency-ms", "3600001"},
        {"--bandwidth", "1.5"},
        {"--bandwidth", "-1000"},
        {"--bandwidth", "99999999999999999999"},
    };
    for (const auto& [option, value] : cases) {
        const cli_process::Outcome run = cli_process::Run(
            {cli_process::Program("mcdl-cardsim"), "--port-dir", (dir / "ports").string(), option, value}, dir, 30);
        EXPECT_EQ(run.exitCode, 2) << option << " " << value;
        EXPECT_NE(run.err.find(std::string("mcdl-cardsim: ") + option + " needs a whole number"), std::string::npos)
            << run.err;
        EXPECT_FALSE(fs::exists(dir / "ports" / "COM5")) << option << " " << value;
    }
}

}  // namespace
