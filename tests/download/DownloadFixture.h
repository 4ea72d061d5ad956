#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "download/DiagLink.h"
#include "platform/Clock.h"
#include "sim/CardOutput.h"
#include "sim/SimCard.h"

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}

// A line's link wired in-process to a virtual card, with the clock sped up, a
// scratch directory for image files, and helpers to look into the card.
class DownloadFixture : public ::testing::Test {
protected:
    static constexpr int kDiagPort = 41;

    void SetUpCard(VirtualCard::Personality personality, double clockScale) {
        Clock::SetScale(clockScale);
        sim_.Card().personality = personality;
        sim_.AttachInProcess(kDiagPort, 0);
        // Fixed in-process ports: the card does not re-enumerate, so its events are ours to watch.
        {
            std::lock_guard<std::recursive_mutex> lock(sim_.Card().mutex);
            sim_.Card().onEvent = [this](VirtualCard::Event event) { events_.push_back(event); };
        }
        ASSERT_TRUE(link_.Port().Open(kDiagPort, 115200, 8, 1));
        dir_ =
            std::filesystem::temp_directory_path() / ("mcdl-download-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        link_.Port().Close();
        sim_.Detach();
        Clock::SetScale(1.0);
        if (!dir_.empty()) std::filesystem::remove_all(dir_);
    }

    VirtualCard& Card() { return sim_.Card(); }
    uint32_t Requests() { return sim_.Card().diagFaults.requestsSeen.load(); }
    // After a write that gave up without waiting for answers, the card may still be
    // taking in what was sent: wait until its request count has been still a while.
    uint32_t SettledRequests() {
        uint32_t last = Requests();
        for (int still = 0, rounds = 0; still < 5 && rounds < 400; ++rounds) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            uint32_t now = Requests();
            still = now == last ? still + 1 : 0;
            last = now;
        }
        return last;
    }
    // Reads card state under the card's lock (its port thread may still be running).
    template <typename F>
    auto WithCard(F f) {
        std::lock_guard<std::recursive_mutex> lock(sim_.Card().mutex);
        return f(sim_.Card());
    }
    // Every intact packet the card receives, in order (the card still answers it).
    void RecordPackets() {
        sim_.Card().intercept = [this](const std::vector<uint8_t>& packet, CardOutput&) {
            std::lock_guard<std::mutex> lock(packetsMutex_);
            packets_.push_back(packet);
            return false;
        };
    }
    std::vector<std::vector<uint8_t>> Packets() {
        std::lock_guard<std::mutex> lock(packetsMutex_);
        return packets_;
    }

    // Bytes of every value, 0x7E and 0x7D included, in an order fixed by the seed.
    static std::vector<uint8_t> Pattern(size_t length, unsigned seed = 1) {
        std::mt19937 gen(seed);
        std::vector<uint8_t> bytes(length);
        for (auto& b : bytes) b = static_cast<uint8_t>(gen());
        return bytes;
    }
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = (dir_ / name).string();
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    SimCard sim_;
    DiagLink link_;
    std::vector<VirtualCard::Event> events_;
    std::filesystem::path dir_;
    std::mutex packetsMutex_;
    std::vector<std::vector<uint8_t>> packets_;
};
