// `mcdl run` over lines no binding ties to a card: three cards of `mcdl-cardsim`, listed
// in a registry tree, and three unbound lines; each line takes a card of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "sim/GeneratedRelease.h"
#include "tests/commands/CliProcess.h"

namespace {

namespace fs = std::filesystem;
using cli_process::Outcome;

// The same scale goes to the simulator and to mcdl, so both sides run on one sped-up clock.
constexpr const char* kTimeScale = "0.1";

TEST(RunUnboundLinesCli, ThreeUnboundLinesPassOnThreeCards) {
    cli_process::TestDirectory directory{"mcdl-run-unbound"};
    const fs::path dir = directory.Path();
    // Every directory exists before either program starts, since both are given these paths as
    // arguments.
    for (const char* sub : {"ports", "registry", "program", "system"}) fs::create_directories(dir / sub);
    GeneratedRelease release;
    release.amssBytes = 24 * 1024;
    std::string error;
    ASSERT_TRUE(release.Write((dir / "release").string(), error)) << error;
    cli_process::CardSimProcess sim;
    ASSERT_TRUE(sim.Start(dir, {"--port-dir", (dir / "ports").string(), "--registry", (dir / "registry").string(),
                                "--cards", "3", "--time-scale", kTimeScale}));

    // The run as a whole gets 180 seconds, well above its own 60-second wait for the cards.
    const Outcome run = cli_process::Run({cli_process::Program("mcdl"),
                                          "run",
                                          "--lines",
                                          "1,2,3",
                                          "--firmware",
                                          (dir / "release").string(),
                                          "--nv-handling",
                                          "0",
                                          "--registry",
                                          (dir / "registry").string(),
                                          "--port-dir",
                                          (dir / "ports").string(),
                                          "--time-scale",
                                          kTimeScale,
                                          "--wait",
                                          "60",
                                          "--program-dir",
                                          (dir / "program").string(),
                                          "--system-dir",
                                          (dir / "system").string()},
                                         dir, 180);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    // Counting starts at the last "line " in the output, so " Pass " text printed before that
    // point is never counted.
    const size_t summary = run.out.rfind("line ");
    ASSERT_NE(summary, std::string::npos) << run.out << run.err;
    size_t passes = 0;
    // Each search restarts one character past the previous hit, so each " Pass " is counted once.
    for (size_t at = run.out.find(" Pass ", summary); at != std::string::npos; at = run.out.find(" Pass ", at + 1))
        ++passes;
    // One pass is expected for each of the three lines.
    EXPECT_EQ(passes, 3u) << run.out;
}

}  // namespace
