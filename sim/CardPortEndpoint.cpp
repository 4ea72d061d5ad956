#include "sim/CardPortEndpoint.h"

#include <string>

#include "platform/Clock.h"
#include "sim/CardOutput.h"
#include "sim/CardRequestReader.h"
#include "sim/VirtualCard.h"

CardPortEndpoint::CardPortEndpoint(VirtualCard& card, std::unique_ptr<CardTransport> transport, Kind kind)
    : card_(card), transport_(std::move(transport)), kind_(kind) {
    thread_ = std::jthread([this](std::stop_token stop) { Run(stop); });
}

CardPortEndpoint::~CardPortEndpoint() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

void CardPortEndpoint::Send(const std::vector<uint8_t>& answer) {
    PortFaults& faults = kind_ == Kind::Diag ? card_.diagFaults : card_.dataFaults;
    if (answer.empty()) return;
    if (faults.ignoreNext.load() > 0) {
        faults.ignoreNext.fetch_sub(1);
        return;
    }
    if (faults.silent.load()) return;
    const int answerOnly = faults.answerOnly.load();
    if (answerOnly >= 0 && faults.requestsSeen.load() > static_cast<uint32_t>(answerOnly)) return;
    if (uint32_t delay = faults.replyDelayMs.load()) Clock::Sleep(delay);
    std::vector<uint8_t> bytes;
    if (faults.garbageBefore.load()) bytes = {0x13, 0x55, 0xAA, 0x7D};
    bytes.insert(bytes.end(), answer.begin(), answer.end());
    int partial = faults.partialBytes.load();
    if (partial >= 0 && static_cast<size_t>(partial) < bytes.size()) bytes.resize(static_cast<size_t>(partial));
    const uint32_t trickle = faults.trickleMs.load();
    if (trickle == 0) {
        transport_->Write(bytes.data(), bytes.size());
        return;
    }
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) Clock::Sleep(trickle);
        transport_->Write(&bytes[i], 1);
    }
}

bool CardPortEndpoint::PulledAt(uint32_t requests, PortFaults& faults) {
    const int pullAfter = faults.pullAfter.load();
    if (pullAfter < 0 || requests < static_cast<uint32_t>(pullAfter)) return false;
    transport_->Pull();
    return true;
}

void CardPortEndpoint::Run(std::stop_token stop) {
    CardRequestReader reader;
    std::string line;
    uint8_t buffer[4096];
    PortFaults& faults = kind_ == Kind::Diag ? card_.diagFaults : card_.dataFaults;
    while (!stop.stop_requested()) {
        size_t got = transport_->Read(buffer, sizeof buffer, 20);
        if (got == 0) continue;
        if (kind_ == Kind::Diag) {
            reader.Feed(buffer, got);
            CardInput input;
            while (reader.Next(input)) {
                if (PulledAt(faults.requestsSeen.fetch_add(1) + 1, faults)) return;
                CardOutput out;
                card_.HandleDiagInput(input, out);
                Send(out.Bytes());
            }
        } else {
            for (size_t i = 0; i < got; ++i) {
                char c = static_cast<char>(buffer[i]);
                if (c == '\n') continue;
                if (c != '\r') {
                    if (line.size() < 1024) line.push_back(c);
                    continue;
                }
                if (PulledAt(faults.requestsSeen.fetch_add(1) + 1, faults)) return;
                std::string answer;
                card_.HandleAtLine(line, answer);
                line.clear();
                Send(std::vector<uint8_t>(answer.begin(), answer.end()));
            }
        }
    }
}
