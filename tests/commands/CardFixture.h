#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "commands/DiagCommands.h"
#include "link/FrameCodec.h"
#include "platform/Clock.h"
#include "sim/CardOutput.h"
#include "sim/SimCard.h"

// A virtual card running its normal firmware on an in-process DIAG port, and the
// station's link opened on it. Every packet the card receives is recorded.
// Time runs at half speed, so a 300 ms answer time-out still leaves the card 150 real
// ms on a loaded machine; waits for answers that never come run at a fiftieth.
class CardFixture : public ::testing::Test {
protected:
    static constexpr int kDiagPort = 41;

    void SetUp() override {
        Clock::SetScale(0.5);
        sim_.AttachInProcess(kDiagPort, 0);
        Record();
        ASSERT_TRUE(link_.Port().Open(kDiagPort, 115200, 8, 1));
    }
    void TearDown() override {
        link_.Port().Close();
        sim_.Detach();
        Clock::SetScale(1.0);
    }

    VirtualCard& Card() { return sim_.Card(); }
    // The packets the card has received so far (taken under the card's lock).
    std::vector<std::vector<uint8_t>> Received() {
        std::lock_guard<std::recursive_mutex> lock(sim_.Card().mutex);
        return received_;
    }
    NormalFirmware& Firmware() { return sim_.Card().normal; }
    uint32_t Requests() { return sim_.Card().diagFaults.requestsSeen.load(); }
    // From here on nothing waits for an answer: the time-outs may run fast.
    void ShortTimeouts() { Clock::SetScale(0.02); }
    void Silence() {
        ShortTimeouts();
        sim_.Card().diagFaults.silent = true;
    }

    // Records the packets; the firmware answers them.
    void Record() {
        sim_.Card().intercept = [this](const std::vector<uint8_t>& packet, CardOutput&) {
            received_.push_back(packet);
            return false;
        };
    }
    // Packets whose first byte is code are answered with the given packet instead;
    // the others reach the firmware.
    void Answer(uint8_t code, std::vector<uint8_t> reply) {
        sim_.Card().intercept = [this, code, reply](const std::vector<uint8_t>& packet, CardOutput& out) {
            received_.push_back(packet);
            if (packet.empty() || packet[0] != code) return false;
            out.Packet(reply, false);
            return true;
        };
    }
    // Packets whose first byte is code go unanswered.
    void Ignore(uint8_t code) {
        sim_.Card().intercept = [this, code](const std::vector<uint8_t>& packet, CardOutput&) {
            received_.push_back(packet);
            return !packet.empty() && packet[0] == code;
        };
    }

    SimCard sim_;
    DiagCommands link_;
    std::vector<std::vector<uint8_t>> received_;
};

inline std::vector<uint8_t> Bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> v;
    for (int b : list) v.push_back(static_cast<uint8_t>(b));
    return v;
}
