#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "link/SerialPort.h"

// Sends one AT command on a card's modem (DATA) port and picks the answer line out
// of the echo and the final result code.
class AtChannel {
public:
    virtual ~AtChannel() = default;

    SerialPort& Port() { return port_; }

    // The line's stop request (nullptr: none). Once raised, a command is still written
    // but its answer is not waited for and no further try is made.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }

    // Stores ms when it is at most 5000, otherwise 5000.
    void SetTimeout(uint32_t ms) { timeoutMs_ = ms <= kMaxTimeoutMs ? ms : kMaxTimeoutMs; }
    // Stores n when 1 <= n <= 9; otherwise false and the old value stays.
    bool SetTries(int n);
    uint32_t Timeout() const { return timeoutMs_; }
    int Tries() const { return tries_; }

    // True when an answer came and its answer line is not "error" (any case).
    bool Command(const std::string& text, std::string& answerLine);
    bool SendCommand(const std::string& text);
    bool GetRevision(std::string& version);
    int GetDiagSetting();
    bool SetDiagSetting(int value);

    const std::string& CommandText() const { return commandText_; }
    const std::string& AnswerText() const { return answerText_; }

    // The text between the first two CR LF pairs; false when there are not two.
    static bool ExtractAnswerLine(const std::string& answer, std::string& line);

    static constexpr uint32_t kMaxTimeoutMs = 5000;

private:
    bool StopRequested() const { return stop_ != nullptr && stop_->load(); }

    SerialPort port_;
    const std::atomic<bool>* stop_ = nullptr;
    std::string commandText_;
    std::string answerText_;
    uint32_t timeoutMs_ = 5000;
    int tries_ = 3;
};
