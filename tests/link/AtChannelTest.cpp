/*
 * Checks the AT command channel in three ways: answer-line extraction as a pure function, the
 * bounds on its timeout and try count, and commands sent to a simulated card attached in process
 * over a pair of ports. The card fixture scales the clock down for each test and restores it
 * afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "link/AtChannel.h"
#include "platform/Clock.h"
#include "sim/SimCard.h"

namespace {

// The answer line is the text after a CRLF and before the next CRLF; the lone CR from the echo is
// skipped, and an answer without a closing CRLF yields nothing.
TEST(AtAnswerLine, Extraction) {
    const struct {
        const char* answer;
        bool found;
        const char* line;
    } cases[] = {
        {"\r\nOK\r\n", true, "OK"},
        {"AT\r\r\nOK\r\n", true, "OK"},  // echo on: a lone CR is passed over
        {"AT+GMR\r\r\nREV 1.2 X\r\n\r\nOK\r\n", true, "REV 1.2 X"},
        {"\r\nOK", false, ""},  // no closing pair
        {"OK\r", false, ""},
        {"\r\n\r\n", true, ""},
    };
    for (const auto& c : cases) {
        std::string line;
        EXPECT_EQ(AtChannel::ExtractAnswerLine(c.answer, line), c.found) << c.answer;
        // The extracted line is compared only when one was found.
        if (c.found) EXPECT_EQ(line, c.line);
    }
}

TEST(AtChannelSettings, TimeoutAndTriesBounds) {
    AtChannel at;
    EXPECT_EQ(at.Timeout(), 5000u);
    EXPECT_EQ(at.Tries(), 3);
    at.SetTimeout(8000);
    // A timeout of 8000 is ignored and the value stays at 5000, while 1000 is accepted.
    EXPECT_EQ(at.Timeout(), 5000u);
    at.SetTimeout(1000);
    EXPECT_EQ(at.Timeout(), 1000u);
    // Tries of 0 and 10 are refused and leave the count at 3, while 9 is accepted.
    EXPECT_FALSE(at.SetTries(0));
    EXPECT_FALSE(at.SetTries(10));
    EXPECT_EQ(at.Tries(), 3);
    EXPECT_TRUE(at.SetTries(9));
    EXPECT_EQ(at.Tries(), 9);
}

class AtChannelCard : public ::testing::Test {
protected:
    void SetUp() override {
        // Scales the clock by 0.05 for the card's timing; TearDown sets it back to 1.0 so that
        // later tests run unscaled.
        Clock::SetScale(0.05);
        // The card is attached on ports 41 and 42, and the channel opens 42.
        sim_.AttachInProcess(41, 42);
        ASSERT_TRUE(at_.Port().Open(42, 115200, 8, 1));
        at_.SetTimeout(1000);
        // Two tries give the silent-card test its expected count of two requests.
        at_.SetTries(2);
    }
    void TearDown() override {
        at_.Port().Close();
        sim_.Detach();
        Clock::SetScale(1.0);
    }
    SimCard sim_;
    AtChannel at_;
};

TEST_F(AtChannelCard, RevisionAndErrors) {
    sim_.Card().normal.revision = "M6280-REV9";
    std::string version;
    EXPECT_TRUE(at_.GetRevision(version));
    EXPECT_EQ(version, "M6280-REV9");
    // The command that was sent is AT+GMR ending in a carriage return.
    EXPECT_EQ(at_.CommandText(), "AT+GMR\r");

    std::string line;
    EXPECT_FALSE(at_.Command("AT+NOSUCH", line));
    EXPECT_EQ(line, "ERROR");
}

TEST_F(AtChannelCard, RevisionWordNeedsATrailingBlank) {
    sim_.Card().normal.revision = "ONLYWORD";
    // The card answers "+GMR: ONLYWORD 1 [...]", so the word is followed by a blank.
    std::string version;
    EXPECT_TRUE(at_.GetRevision(version));
    EXPECT_EQ(version, "ONLYWORD");
}

TEST_F(AtChannelCard, SilentCardUsesEveryTry) {
    sim_.Card().dataFaults.silent = true;
    std::string line = "unchanged";
    // Every try goes unanswered, so the call fails and leaves the output line untouched.
    EXPECT_FALSE(at_.Command("AT+GMR", line));
    EXPECT_EQ(line, "unchanged");
    // The card reads on its own thread: give it time to count the last try.
    for (int i = 0; i < 2000 && sim_.Card().dataFaults.requestsSeen.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(sim_.Card().dataFaults.requestsSeen.load(), 2u);
}

}  // namespace
