// The frame codec against memcpy of the same bytes: building and unframing a 1024-byte
// streaming write and a 128-byte NV reply. Every figure is in bytes/s of packet data, so
// codec / memcpy of the same size is the share of memory speed the codec reaches.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "link/FrameCodec.h"

namespace {

constexpr size_t kStreamBlock = 1024;
constexpr size_t kNvReply = 128;

std::vector<uint8_t> PacketData(size_t size) {
    std::vector<uint8_t> data(size);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 16);  // about 1 byte in 128 needs escaping
    }
    return data;
}

void SetBytes(benchmark::State& state, size_t size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// What the link does with a reply: unescape between the flags, then check the FCS.
bool Unframe(const std::vector<uint8_t>& frame, size_t skip, std::vector<uint8_t>& packet) {
    packet.clear();
    frame::UnescapeInto(frame.data() + skip, frame.size() - skip - 1, packet);
    return frame::CheckFcs(packet.data(), packet.size());
}

void BM_BuildStreamWrite1024(benchmark::State& state) {
    auto data = PacketData(kStreamBlock);
    uint32_t address = 0;
    for (auto _ : state) {
        auto frame = frame::BuildStreamWriteFrame(data.data(), address, data.size());
        benchmark::DoNotOptimize(frame.data());
        address += kStreamBlock;
    }
    SetBytes(state, kStreamBlock);
}
BENCHMARK(BM_BuildStreamWrite1024);

void BM_UnframeStreamWrite1024(benchmark::State& state) {
    auto data = PacketData(kStreamBlock);
    auto frame = frame::BuildStreamWriteFrame(data.data(), 0x100000, data.size());
    std::vector<uint8_t> packet;
    packet.reserve(frame.size());
    for (auto _ : state) {
        bool ok = Unframe(frame, 1, packet);
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state, kStreamBlock);
}
BENCHMARK(BM_UnframeStreamWrite1024);

void BM_BuildNvReply128(benchmark::State& state) {
    auto packet = PacketData(kNvReply);
    for (auto _ : state) {
        auto frame = frame::BuildFrame(packet.data(), packet.size(), false);
        benchmark::DoNotOptimize(frame.data());
    }
    SetBytes(state, kNvReply);
}
BENCHMARK(BM_BuildNvReply128);

void BM_UnframeNvReply128(benchmark::State& state) {
    auto packet = PacketData(kNvReply);
    auto frame = frame::BuildFrame(packet.data(), packet.size(), false);
    std::vector<uint8_t> out;
    out.reserve(frame.size());
    for (auto _ : state) {
        bool ok = Unframe(frame, 0, out);
        benchmark::DoNotOptimize(ok);
    }
    SetBytes(state, kNvReply);
}
BENCHMARK(BM_UnframeNvReply128);

// The yardstick: the same number of bytes copied into a buffer that already exists.
void BM_Memcpy(benchmark::State& state) {
    const auto size = static_cast<size_t>(state.range(0));
    auto data = PacketData(size);
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        std::memcpy(out.data(), data.data(), size);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    SetBytes(state, size);
}
BENCHMARK(BM_Memcpy)->Arg(kStreamBlock)->Arg(kNvReply);

}  // namespace
