// Time of an NV backup and an NV restore of the whole item list against the virtual card
// over an in-process link, at clock scale 1, with a reply latency on the card and a
// bandwidth limit on the link. Reports seconds and the seconds per item relative to the
// card's latency (1.0 would be a station that adds nothing to the card's own answer
// time). Figures are reported, never asserted.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/DiagCommands.h"
#include "nv/NvBackup.h"
#include "nv/NvBackupFile.h"
#include "nv/NvItemList.h"
#include "nv/NvJobHost.h"
#include "nv/NvRestore.h"
#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

constexpr int kDiagPort = 71;

// A line that shows nothing and whose download check always passes.
class QuietNvHost : public NvJobHost {
public:
    void ShowLineMessage(int, const std::string&, bool) override {}
    void SetLineProgress(int, int) override {}
    void AppendLineLog(int, const std::string&) override {}
    bool RunDownloadCheck(int, uint32_t) override { return true; }
    Language TextLanguage() const override { return Language::English; }
};

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mcdl-nvbench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~ScratchDir() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    bool Made() const { return !path_.empty(); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// One card on its own DIAG port with the card's timing, and the line's link to it.
struct CardOnLink {
    CardOnLink(uint32_t latencyMs, uint64_t bandwidth) {
        sim.AttachInProcess(kDiagPort, 0);
        sim.SetReplyLatencyMs(latencyMs);
        sim.SetLinkBandwidth(bandwidth);
        opened = link.Port().Open(kDiagPort, 115200, 8, 1);
    }
    ~CardOnLink() {
        link.Port().Close();
        sim.Detach();
    }
    SimCard sim;
    DiagCommands link;
    bool opened = false;
};

// The records of a backup that were read well: the items a restore writes and reads back.
size_t ItemsToWrite(const std::string& path) {
    std::string bytes;
    std::vector<nv_file::NvRecord> records;
    if (!ReadWholeFile(path, bytes) ||
        !nv_file::ParseRecords({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, records))
        return 0;
    return static_cast<size_t>(
        std::count_if(records.begin(), records.end(), [](const nv_file::NvRecord& r) { return r.status == 0; }));
}

template <typename Step>
double TimedSeconds(Step step, bool& ok) {
    const auto start = std::chrono::steady_clock::now();
    ok = step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(benchmark::State& state, const std::string& step, double seconds, uint32_t latencyMs) {
    const double msPerItem = seconds * 1000 / static_cast<double>(nv_items::kItemCount);
    state.counters[step + "_s"] = seconds;
    state.counters[step + "_ms_per_item"] = msPerItem;
    if (latencyMs > 0) state.counters[step + "_per_item_vs_latency"] = msPerItem / latencyMs;
}

// A backup of the card, then the restore of that backup into the same card, each timed
// on its own. Arguments: the card's reply latency in ms, the link's bytes per second.
void BM_NvBackupThenRestore(benchmark::State& state) {
    const auto latencyMs = static_cast<uint32_t>(state.range(0));
    Clock::SetScale(1.0);
    ScratchDir dir;
    CardOnLink card(latencyMs, static_cast<uint64_t>(state.range(1)));
    if (!dir.Made() || !card.opened) return state.SkipWithError("cannot set up the card or the scratch directory");
    QuietNvHost host;
    const std::string path = dir.File("Channel1.nvm");
    double backup = 0, restore = 0;
    size_t written = 0;
    for (auto _ : state) {
        bool ok = false;
        backup = TimedSeconds([&] { return NvBackup(host, card.link, 0, path); }, ok);
        if (!ok) return state.SkipWithError(("backup failed: " + card.link.GetErrorText()).c_str());
        written = ItemsToWrite(path);
        restore = TimedSeconds([&] { return NvRestore(host, card.link, 0, path, NvRestoreOptions{}); }, ok);
        if (!ok) return state.SkipWithError(("restore failed: " + card.link.GetErrorText()).c_str());
        state.SetIterationTime(backup + restore);
    }
    Report(state, "backup", backup, latencyMs);
    Report(state, "restore", restore, latencyMs);
    // Each item written is a write and a read-back: two answers of the card.
    state.counters["restore_items_written"] = static_cast<double>(written);
    if (latencyMs > 0 && written > 0)
        state.counters["restore_per_written_item_vs_latency"] =
            restore * 1000 / static_cast<double>(written) / latencyMs;
}

BENCHMARK(BM_NvBackupThenRestore)
    ->ArgNames({"latency_ms", "bytes_per_s"})
    ->Args({2, 1000000})
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
