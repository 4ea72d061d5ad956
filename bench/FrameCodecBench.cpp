// Building and unframing one 1024-byte streaming write frame, in MB/s of data.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/FrameCodec.h"

namespace {

std::vector<uint8_t> BlockData() {
    std::vector<uint8_t> data(1024);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);  // about 1 byte in 128 needs escaping
    }
    return data;
}

void BM_BuildStreamWriteFrame(benchmark::State& state) {
    auto data = BlockData();
    uint32_t address = 0;
    for (auto _ : state) {
        auto frame = frame::BuildStreamWriteFrame(data.data(), address, data.size());
        benchmark::DoNotOptimize(frame.data());
        address += 1024;
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_BuildStreamWriteFrame);

void BM_UnframeStreamWriteFrame(benchmark::State& state) {
    auto data = BlockData();
    auto frame = frame::BuildStreamWriteFrame(data.data(), 0x100000, data.size());
    std::vector<uint8_t> packet;
    packet.reserve(frame.size());
    for (auto _ : state) {
        packet.clear();
        frame::UnescapeInto(frame.data() + 1, frame.size() - 2, packet);
        bool ok = frame::CheckFcs(packet.data(), packet.size());
        benchmark::DoNotOptimize(ok);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024);
}
BENCHMARK(BM_UnframeStreamWriteFrame);

}  // namespace
