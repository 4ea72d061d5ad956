#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "commands/DiagCommands.h"
#include "nv/NvBackupFile.h"
#include "nv/NvJobHost.h"
#include "platform/AtomicFile.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/CardOutput.h"
#include "sim/SimCard.h"

namespace nv_test {

// The line's view as the NV steps see it: everything they report, in order.
class RecordingHost : public NvJobHost {
public:
    struct Message {
        std::string text;
        bool stamped;
    };
    std::vector<Message> messages;
    std::vector<int> progress;
    std::vector<std::string> log;
    std::vector<uint32_t> downloadChecks;
    Language language = Language::English;
    // The restore's questions across IMEIs, and the operator's answer to them.
    std::vector<std::string> questions;
    bool acceptOtherImei = false;

    void ShowLineMessage(int, const std::string& text, bool stamped) override { messages.push_back({text, stamped}); }
    void SetLineProgress(int, int value) override { progress.push_back(value); }
    void AppendLineLog(int, const std::string& text) override { log.push_back(text); }
    bool RunDownloadCheck(int, uint32_t pauseMs) override {
        downloadChecks.push_back(pauseMs);
        return true;
    }
    Language TextLanguage() const override { return language; }
    bool ConfirmOtherImeiRestore(int, const std::string& question) override {
        questions.push_back(question);
        return acceptOtherImei;
    }

    bool Shown(const std::string& text) const {
        return std::any_of(messages.begin(), messages.end(), [&](const Message& m) { return m.text == text; });
    }
    bool ShownContaining(const std::string& part) const {
        return std::any_of(messages.begin(), messages.end(),
                           [&](const Message& m) { return m.text.find(part) != std::string::npos; });
    }
    std::string LastText() const { return messages.empty() ? std::string() : messages.back().text; }
};

// One line: a virtual card on its own DIAG port, the line's link and its view. Every
// DIAG packet the card receives is noted (the card still answers it).
class CardLine {
public:
    explicit CardLine(int port) {
        sim.AttachInProcess(port, 0);
        sim.Card().intercept = [this](const std::vector<uint8_t>& packet, CardOutput& out) {
            std::lock_guard lock(packetsMutex_);
            packets_.push_back(packet);
            times_.push_back(Clock::NowMs());
            return script && script(packet, out);
        };
        opened = link.Port().Open(port, 115200, 8, 1);
    }
    ~CardLine() {
        link.Port().Close();
        sim.Detach();
    }

    // Runs f on the card's firmware under the card's lock.
    template <typename F>
    auto WithCard(F f) {
        std::lock_guard lock(sim.Card().mutex);
        return f(sim.Card().normal);
    }

    std::vector<std::vector<uint8_t>> Packets() {
        std::lock_guard lock(packetsMutex_);
        return packets_;
    }
    void ForgetPackets() {
        std::lock_guard lock(packetsMutex_);
        packets_.clear();
        times_.clear();
    }
    // NV packets (0x26 read, 0x27 write) for an item.
    int NvPacketsFor(uint8_t code, uint16_t item) { return static_cast<int>(NvPacketTimes(code, item).size()); }
    // When the card received each of them (clock ms).
    std::vector<uint32_t> NvPacketTimes(uint8_t code, uint16_t item) {
        std::lock_guard lock(packetsMutex_);
        std::vector<uint32_t> times;
        for (size_t i = 0; i < packets_.size(); ++i) {
            const auto& p = packets_[i];
            if (p.size() >= 3 && p[0] == code && GetLe16(&p[1]) == item) times.push_back(times_[i]);
        }
        return times;
    }
    // EFS2 packets (0x4B, subsystem 0x13) of one command: 2 open, 3 close, 4 read, 5 write.
    std::vector<std::vector<uint8_t>> EfsPackets(uint16_t command) {
        std::vector<std::vector<uint8_t>> found;
        for (const auto& p : Packets())
            if (p.size() >= 4 && p[0] == 0x4B && p[1] == 0x13 && GetLe16(&p[2]) == command) found.push_back(p);
        return found;
    }
    int PacketsWithCode(uint8_t code) {
        int count = 0;
        for (const auto& p : Packets()) count += !p.empty() && p[0] == code;
        return count;
    }

    // Answers in the card's place when it returns true (runs under the card's lock);
    // set before the step under test starts.
    std::function<bool(const std::vector<uint8_t>& packet, CardOutput& out)> script;

    SimCard sim;
    DiagCommands link;
    RecordingHost host;
    bool opened = false;

private:
    std::mutex packetsMutex_;
    std::vector<std::vector<uint8_t>> packets_;
    std::vector<uint32_t> times_;
};

// A fresh directory that goes away with the test.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "mcdl-nv-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern + "/" : std::string();
    }
    ~TempDir() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

inline std::string FileBytes(const std::string& path) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes)) return "<missing>";
    return bytes;
}

inline std::vector<nv_file::NvRecord> FileRecords(const std::string& path) {
    std::string bytes = FileBytes(path);
    std::vector<nv_file::NvRecord> records;
    nv_file::ParseRecords({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, records);
    return records;
}

inline void WriteNvFile(const std::string& path, const std::vector<nv_file::NvRecord>& records) {
    std::string bytes;
    for (const auto& record : records) nv_file::AppendRecord(record, bytes);
    ASSERT_TRUE(WriteFileAtomically(path, bytes)) << path;
}

inline nv_file::NvRecord Record(uint16_t item, std::vector<uint8_t> data, int16_t status = 0) {
    nv_file::NvRecord record;
    record.item = item;
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 128), record.data.begin());
    record.status = status;
    return record;
}

inline std::string AsString(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Speeds up every pause and time-out of the steps for the test's lifetime.
class FastClock {
public:
    explicit FastClock(double scale = 0.02) { Clock::SetScale(scale); }
    ~FastClock() { Clock::SetScale(1.0); }
};

}  // namespace nv_test
