// The virtual card's sense of time: a reply latency per program that is pipelined like
// a real card's, and a bandwidth limit on its link, in-process and over a pty. Bounds
// that a loaded machine cannot break: answers never come earlier than the card's
// latency or the link allow; the one upper bound has several latencies of slack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "link/FrameCodec.h"
#include "link/SerialPort.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"
#include "sim/SimCard.h"

namespace {

constexpr int kPort = 61;
constexpr double kScale = 0.1;

struct Reply {
    std::vector<uint8_t> packet;
    uint32_t atMs;  // clock ms when the station had it whole
};

std::vector<uint8_t> NvRead(uint16_t item) {
    std::vector<uint8_t> packet(133, 0);
    packet[0] = 0x26;
    PutLe16(&packet[1], item);
    return packet;
}

class CardTiming : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetScale(kScale); }
    void TearDown() override {
        port_.Close();
        sim_.Detach();
        DeviceNamespace::SetPortDir("");
        Clock::SetScale(1.0);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

    void AttachInProcess() {
        sim_.AttachInProcess(kPort, 0);
        ASSERT_TRUE(port_.Open(kPort, 115200, 8, 1));
    }
    void SetPersonality(VirtualCard::Personality personality) {
        std::lock_guard<std::recursive_mutex> lock(sim_.Card().mutex);
        sim_.Card().personality = personality;
    }

    // Sends the packets framed, in one write; returns the clock ms it was sent at.
    uint32_t SendBurst(const std::vector<std::vector<uint8_t>>& packets) {
        std::vector<uint8_t> bytes;
        for (const auto& p : packets) {
            auto frame = frame::BuildFrame(p.data(), p.size(), false);
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        const uint32_t sentAt = Clock::NowMs();
        EXPECT_EQ(port_.Write(bytes.data(), static_cast<int>(bytes.size())), static_cast<int>(bytes.size()));
        return sentAt;
    }

    // Reads until count intact replies have come or limitMs clock ms have passed.
    std::vector<Reply> ReadReplies(size_t count, uint32_t limitMs) {
        std::vector<Reply> replies;
        std::vector<uint8_t> pending;
        const uint32_t start = Clock::NowMs();
        while (replies.size() < count && Clock::Since(start) < limitMs) {
            uint8_t buffer[512];
            const int got = port_.Read(buffer, sizeof buffer);
            if (got <= 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            replyBytes_ += static_cast<size_t>(got);
            for (int i = 0; i < got; ++i) {
                if (buffer[i] != frame::kFlag) {
                    pending.push_back(buffer[i]);
                    continue;
                }
                std::vector<uint8_t> packet;
                frame::UnescapeInto(pending.data(), pending.size(), packet);
                pending.clear();
                if (packet.size() < 3 || !frame::CheckFcs(packet.data(), packet.size())) continue;
                packet.resize(packet.size() - 2);
                replies.push_back({packet, Clock::NowMs()});
            }
        }
        return replies;
    }

    SimCard sim_;
    SerialPort port_;
    std::filesystem::path dir_ =
        std::filesystem::temp_directory_path() / ("mcdl-cardtiming-" + std::to_string(getpid()));
    size_t replyBytes_ = 0;
};

// Ten requests at once: each answer comes a latency after its request, not after the
// previous answer, and they come in the order asked.
TEST_F(CardTiming, ABurstIsAnsweredInOrderAboutOneLatencyLater) {
    constexpr uint32_t kLatency = 2000;
    sim_.SetReplyLatencyMs(kLatency);
    AttachInProcess();
    std::vector<std::vector<uint8_t>> requests;
    for (uint16_t item = 1; item <= 10; ++item) requests.push_back(NvRead(item));

    const uint32_t sentAt = SendBurst(requests);
    const auto replies = ReadReplies(requests.size(), 12 * kLatency);

    ASSERT_EQ(replies.size(), requests.size());
    for (size_t i = 0; i < replies.size(); ++i) {
        ASSERT_EQ(replies[i].packet.size(), 133u);
        EXPECT_EQ(GetLe16(&replies[i].packet[1]), i + 1) << "answer " << i;
    }
    EXPECT_GE(replies.front().atMs - sentAt, kLatency);
    EXPECT_LT(replies.back().atMs - sentAt, 5 * kLatency) << "one after another would take 10 latencies";
}

// Each program answers after its own latency: with three different ones, any mix-up
// makes one of them answer too early.
TEST_F(CardTiming, EachProgramAnswersAfterItsOwnLatency) {
    struct Case {
        VirtualCard::Personality personality;
        std::vector<uint8_t> request;
        uint8_t replyCode;
        uint32_t latencyMs;
    };
    const Case cases[] = {
        {VirtualCard::Personality::Normal, {0x01}, 0x01, 600},               // ESN
        {VirtualCard::Personality::Downloader, {0x06}, 0x02, 1200},          // NOP, ACK
        {VirtualCard::Personality::Loader, {0x09, 1, 2, 3, 4}, 0x0A, 1800},  // NOP
    };
    for (const Case& c : cases) sim_.SetReplyLatencyMs(c.personality, c.latencyMs);
    AttachInProcess();
    for (const Case& c : cases) {
        SetPersonality(c.personality);
        const uint32_t sentAt = SendBurst({c.request});
        const auto replies = ReadReplies(1, 10 * c.latencyMs);
        ASSERT_EQ(replies.size(), 1u) << c.latencyMs;
        EXPECT_EQ(replies[0].packet[0], c.replyCode);
        EXPECT_GE(replies[0].atMs - sentAt, c.latencyMs);
    }
}

// The switch to the downloader answered by the slow firmware, then a request the
// quick downloader answers: its answer leaves after the firmware's, never before.
TEST_F(CardTiming, AnswersQueuedBeforeAProgramChangeLeaveFirst) {
    constexpr uint32_t kLatency = 2000;
    sim_.SetReplyLatencyMs(VirtualCard::Personality::Normal, kLatency);
    AttachInProcess();
    const uint32_t sentAt = SendBurst({{0x01}, {0x3A}, {0x06}});
    const auto replies = ReadReplies(3, 10 * kLatency);
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].packet[0], 0x01);
    EXPECT_EQ(replies[1].packet[0], 0x3A);
    EXPECT_EQ(replies[2].packet[0], 0x02);
    EXPECT_GE(replies[2].atMs - sentAt, kLatency);
}

// The card's link carries no more than its bandwidth, on a re-attached in-process line
// and over a pty: the answers cannot all be in before their bytes had time to cross.
TEST_F(CardTiming, LinkBandwidthPacesTheAnswersOnBothHosts) {
    constexpr uint64_t kBytesPerSecond = 20000;
    for (const bool pty : {false, true}) {
        SCOPED_TRACE(pty ? "pty" : "in-process");
        replyBytes_ = 0;
        sim_.SetLinkBandwidth(kBytesPerSecond);
        if (pty) {
            std::string error;
            ASSERT_TRUE(sim_.AttachPty(dir_.string(), kPort, 0, error)) << error;
            DeviceNamespace::SetPortDir(dir_.string());
            ASSERT_TRUE(port_.Open(kPort, 115200, 8, 1)) << port_.LastOpenError();
        } else {
            // The limit is the card's: it stays when the card's ports come again.
            sim_.AttachInProcess(kPort, 0);
            sim_.Detach();
            AttachInProcess();
        }
        std::vector<std::vector<uint8_t>> requests;
        for (uint16_t item = 1; item <= 10; ++item) requests.push_back(NvRead(item));

        const auto sentAt = std::chrono::steady_clock::now();
        SendBurst(requests);
        const auto replies = ReadReplies(requests.size(), 100000);
        const auto took = std::chrono::steady_clock::now() - sentAt;

        ASSERT_EQ(replies.size(), requests.size());
        EXPECT_GE(took, std::chrono::microseconds(replyBytes_ * 1000000 / kBytesPerSecond)) << replyBytes_;
        port_.Close();
        sim_.Detach();
    }
}

}  // namespace
