/*
 * Sends AT commands on the DATA port and picks one answer line out of the reply. GetRevision,
 * GetDiagSetting and the setters all go through Command, which keeps the last command and raw
 * answer.
 */
#include "link/AtChannel.h"

#include <strings.h>

#include "platform/Clock.h"
#include "platform/TextFormat.h"
#include "platform/Timeout.h"

bool AtChannel::SetTries(int n) {
    if (n < 1 || n > 9) return false;
    tries_ = n;
    return true;
}

bool AtChannel::ExtractAnswerLine(const std::string& answer, std::string& line) {
    size_t first = answer.find("\r\n");
    if (first == std::string::npos) return false;
    size_t begin = first + 2;
    size_t second = answer.find("\r\n", begin);
    if (second == std::string::npos) return false;
    line = answer.substr(begin, second - begin);
    return true;
}

bool AtChannel::Command(const std::string& text, std::string& answerLine) {
    commandText_ = text + "\r";
    const auto* bytes = reinterpret_cast<const uint8_t*>(commandText_.data());
    const int length = static_cast<int>(commandText_.size());
    bool answered = false;
    for (int attempt = 0; attempt < tries_ && !answered; ++attempt) {
        if (attempt > 0 && StopRequested()) return false;
        // A short write skips to the next try without waiting.
        if (port_.Write(bytes, length) < length) continue;
        const ::Timeout timeout(timeoutMs_);
        int first = 0;
        // The answer counts as complete once two byte counts taken 20 ms apart agree and are at
        // least 1. A timeout ends the wait, and a try with no bytes leads to the next write.
        for (;;) {
            if (StopRequested()) return false;
            Clock::Sleep(20);
            first = port_.BytesWaiting();
            Clock::Sleep(20);
            int second = port_.BytesWaiting();
            if (first >= 1 && second == first) break;
            if (timeout.Passed()) break;
        }
        answered = first >= 1;
    }
    if (!answered) return false;

    uint8_t buffer[256];
    int got = port_.Read(buffer, sizeof buffer);
    // A failed read (negative count) leaves the answer text empty, so the extraction below fails.
    answerText_.assign(reinterpret_cast<const char*>(buffer), got > 0 ? static_cast<size_t>(got) : 0);
    std::string line;
    if (!ExtractAnswerLine(answerText_, line)) return false;
    answerLine = line;
    return strcasecmp(line.c_str(), "error") != 0;
}

bool AtChannel::SendCommand(const std::string& text) {
    std::string ignored;
    return Command(text, ignored);
}

bool AtChannel::GetRevision(std::string& version) {
    std::string line;
    if (!Command("AT+GMR", line)) return false;
    // Takes the second blank-separated word: "X 1.2 Y" gives "1.2". "X 1.2" gives an empty version
    // but still returns true.
    size_t blank = line.find(' ');
    std::string rest = blank == std::string::npos ? line : line.substr(blank + 1);
    size_t next = rest.find(' ');
    version = next == std::string::npos ? std::string() : rest.substr(0, next);
    return true;
}

int AtChannel::GetDiagSetting() {
    std::string line;
    if (!Command("AT+XDIAG?", line)) return 0;
    // The setting is the single digit at index 8 of the answer line. Anything else, or no answer,
    // gives 0.
    if (line.size() <= 8) return 0;
    char c = line[8];
    return (c >= '0' && c <= '9') ? c - '0' : 0;
}

bool AtChannel::SetDiagSetting(int value) { return SendCommand(StringPrintf("AT+XDIAG=%d", value)); }
