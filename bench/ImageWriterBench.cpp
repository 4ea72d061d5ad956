// Throughput of the image writer: a multi-megabyte image streamed through WriteImage
// to the virtual card over an in-process link with a bandwidth limit (0 = none), the card
// answering each block after its reply latency (pipelined, as a real card's answers).
// Reports the bytes per second achieved, the fraction of the link's bandwidth, and
// the CPU time per megabyte (the writer's thread alone and the whole process, which
// includes the virtual card). Figures are reported, never asserted.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "download/DiagLink.h"
#include "download/ImageWriteReporter.h"
#include "download/ImageWriter.h"
#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

constexpr int kDiagPort = 61;
constexpr uint8_t kImageType = 5;
constexpr size_t kMegabyte = 1000000;

class QuietReporter : public ImageWriteReporter {
public:
    std::vector<std::string> lines;
    void ReportLine(int, const std::string& text) override { lines.push_back(text); }
    void ReportProgress(int, int) override {}
    bool StopRequested(int) override { return false; }
    Language TextLanguage() const override { return Language::English; }
};

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::string MakeImage(size_t length) {
    std::string path =
        (std::filesystem::temp_directory_path() / ("mcdl-bench-image-" + std::to_string(::getpid()) + ".mbn")).string();
    std::vector<char> bytes(length);
    std::mt19937 gen(3);
    for (char& b : bytes) b = static_cast<char>(gen());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Arguments: link bandwidth in bytes per second (0 = unlimited), image size in MB, the
// card's reply latency in clock ms.
void BM_WriteImage(benchmark::State& state) {
    const uint64_t bandwidth = static_cast<uint64_t>(state.range(0));
    const size_t imageBytes = static_cast<size_t>(state.range(1)) * kMegabyte;
    Clock::SetScale(1.0);
    const std::string path = MakeImage(imageBytes);

    SimCard sim;
    sim.AttachInProcess(kDiagPort, 0);
    sim.SetLinkBandwidth(bandwidth);
    sim.SetReplyLatencyMs(static_cast<uint32_t>(state.range(2)));
    DiagLink link;
    if (!link.Port().Open(kDiagPort, 115200, 8, 1)) {
        state.SkipWithError("cannot open the in-process port");
        return;
    }
    QuietReporter reporter;
    double threadCpu = 0, processCpu = 0, wall = 0;
    uint64_t rewrites = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::recursive_mutex> lock(sim.Card().mutex);
            sim.Card().personality = VirtualCard::Personality::Loader;
            sim.Card().loader.Start();
        }
        const double t0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        const double p0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const auto w0 = std::chrono::steady_clock::now();
        const bool ok = WriteImage(link, reporter, 0, path, kImageType, 35, 80);
        const auto w1 = std::chrono::steady_clock::now();
        threadCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - t0;
        processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - p0;
        const double seconds = std::chrono::duration<double>(w1 - w0).count();
        wall += seconds;
        state.SetIterationTime(seconds);
        if (!ok) {
            state.SkipWithError(("WriteImage failed: " + link.GetErrorText()).c_str());
            break;
        }
        std::lock_guard<std::recursive_mutex> lock(sim.Card().mutex);
        rewrites += sim.Card().loader.writeAddresses.size() - (imageBytes + 1023) / 1024;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(imageBytes) / kMegabyte * iterations;
    const double bytesPerSecond = static_cast<double>(imageBytes) * iterations / wall;
    state.counters["MB_per_s"] = bytesPerSecond / kMegabyte;
    if (bandwidth > 0) state.counters["link_fraction"] = bytesPerSecond / static_cast<double>(bandwidth);
    state.counters["writer_cpu_ms_per_MB"] = threadCpu * 1000 / megabytes;
    state.counters["process_cpu_ms_per_MB"] = processCpu * 1000 / megabytes;
    state.counters["rewritten_blocks"] = static_cast<double>(rewrites) / iterations;
    state.SetBytesProcessed(static_cast<int64_t>(imageBytes) * state.iterations());
    link.Port().Close();
    sim.Detach();
    std::filesystem::remove(path);
}

BENCHMARK(BM_WriteImage)
    ->ArgNames({"bytes_per_s", "MB", "latency_ms"})
    ->Args({1000000, 4, 2})  // a full-speed USB link to a card that takes its time
    ->Args({4000000, 4, 2})
    ->Args({0, 8, 0})  // no limit: the writer's own pace
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
