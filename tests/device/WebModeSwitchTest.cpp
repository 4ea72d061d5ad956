// The web mode switch against the virtual card's web interface on loopback: the exact
// request bytes, the mode texts, the factory switch, empty entries, and a card that
// accepts and never answers.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "RegistryFixture.h"
#include "device/PortDiscovery.h"
#include "device/WebModeSwitch.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "platform/RegistryTree.h"
#include "platform/TcpSocket.h"
#include "sim/CardWebServer.h"
#include "sim/SimCard.h"

namespace {

// These are the fixed header lines each post carries between the request line and Content-Length.
// The expected requests splice them in verbatim, so any change to their text or order breaks the
// byte comparison.
const std::string kHeadLines =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, "
    "application/vnd.ms-powerpoint, */*\r\n"
    "Accept-Language: en-us\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0\r\n";

// Each test starts a fresh virtual card on a loopback port the system picks. Only entry 0 of the
// four addresses is set, the ARP flush is only recorded, and the trace lines are captured.
class WebModeSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        // The scaled clock makes the module's Clock-based timeouts pass in a fraction of real
        // time, and CardThatAcceptsAndNeverAnswersTimesOut relies on this.
        Clock::SetScale(0.05);
        std::string error;
        ASSERT_TRUE(card_.Start("127.0.0.1:0", error)) << error;
        options_.flushArp = [this](const std::string& address) { flushed_.push_back(address); };
        addresses_ = {card_.Address(), "", "", ""};
        SetDebugOutputSink([this](const std::string& text) { debug_.push_back(text); });
    }
    // The sink's lambda captures this, so it has to be cleared before the fixture goes away.
    void TearDown() override { SetDebugOutputSink(nullptr); }

    CardWebServer card_;
    WebModeOptions options_;
    std::vector<std::string> addresses_;
    std::vector<std::string> flushed_;
    std::vector<std::string> debug_;
};

// One query and one factory switch make exactly two posts. The Content-Length values are the body
// lengths: the CURRENT_MODE body is 9 + 11 + 1 + 10 + 12 + 1 + 12 = 56 bytes, and with the
// 7-letter FACTORY in place of the 12-letter CURRENT_MODE the second body is 51. Host carries the
// address without its port.
TEST_F(WebModeSwitch, RequestsCarryTheExactBytes) {
    WebModeLine line;
    ASSERT_TRUE(QueryWebMode(addresses_, 0, line, options_));
    ASSERT_TRUE(SwitchWebModeToFactory(addresses_, line, options_));
    std::vector<std::string> requests = card_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], "POST /goform/goform_process HTTP/1.0\r\n" + kHeadLines +
                               "Content-Length: 56\r\n"
                               "Host: 127.0.0.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "\r\n"
                               "goformId=MODE_SWITCH&switchCmd=CURRENT_MODE&is_persist=0");
    EXPECT_EQ(requests[1], "POST /goform/goform_process HTTP/1.0\r\n" + kHeadLines +
                               "Content-Length: 51\r\n"
                               "Host: 127.0.0.1\r\n"
                               "Content-Type: application/x-www-form-urlencoded\r\n"
                               "\r\n"
                               "goformId=MODE_SWITCH&switchCmd=FACTORY&is_persist=0");
    // An ARP flush for the card's own address before each post, and the trace lines.
    EXPECT_EQ(flushed_, std::vector<std::string>({card_.Address(), card_.Address()}));
    // The query and the switch use different trace prefixes, and each receive line carries the
    // answer body, here CURRENT_MODE:1 and FACTORY:ok.
    EXPECT_EQ(debug_, std::vector<std::string>({
                          "Tools Current mode Send: goformId=MODE_SWITCH&switchCmd=CURRENT_MODE&is_persist=0",
                          "Tools Current mode receive: CURRENT_MODE:1",
                          "Tools Send: goformId=MODE_SWITCH&switchCmd=FACTORY&is_persist=0",
                          "Tools receive: FACTORY:ok",
                      }));
}

// SplitHttpUrl upper-cases the scheme and the host but keeps the path's case, takes the port after
// the colon, and gives "/" when there is no path.
TEST_F(WebModeSwitch, HostNameWithPortSendsTheUpperCaseHostWithoutPort) {
    HttpUrlParts parts = SplitHttpUrl("http://card.home:8080/goform/goform_process");
    EXPECT_EQ(parts.scheme, "HTTP");
    EXPECT_EQ(parts.host, "CARD.HOME");
    EXPECT_EQ(parts.port, 8080);
    EXPECT_EQ(parts.path, "/goform/goform_process");
    EXPECT_EQ(SplitHttpUrl("http://10.0.0.1").path, "/");
    EXPECT_EQ(SplitHttpUrl("http://10.0.0.1/Go/Form").path, "/Go/Form");

    // 0x7f.0.0.1 is the loopback address in a form with letters that resolves without
    // any name service, so the upper-casing shows in the request.
    const std::string withLetters = "0x7f.0.0.1:" + card_.Address().substr(card_.Address().find(':') + 1);
    WebModeLine line;
    ASSERT_TRUE(QueryWebMode({withLetters, "", "", ""}, 0, line, options_));
    ASSERT_EQ(card_.Requests().size(), 1u);
    EXPECT_NE(card_.Requests()[0].find("\r\nHost: 0X7F.0.0.1\r\n"), std::string::npos) << card_.Requests()[0];
    EXPECT_EQ(line.webModeText, "Work mode");

    std::string request, head, body;
    // A scheme other than http is refused before any connection is made, so the count stays at the
    // one from the query.
    EXPECT_FALSE(HttpPostForm("ftp://" + card_.Address() + "/", "x", request, head, body));
    EXPECT_EQ(card_.ConnectionCount(), 1u);
}

// Mode 1 gives Work, 2 Debug and 0 TXR Download. Any other value gives Unknown unless the line has
// already switched to factory, in which case it gives TXR Download. A query never changes
// factorySwitched.
TEST_F(WebModeSwitch, ModeTextsFollowTheAnswer) {
    struct {
        int mode;
        bool factorySwitched;
        const char* text;
    } cases[] = {
        {1, false, "Work mode"},         {2, false, "Debug mode"},
        {0, false, "TXR Download mode"}, {7, false, "Unknown"},  // neither marker
        {7, true, "TXR Download mode"},                          // neither marker after an earlier FACTORY:ok
        {1, true, "Work mode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The virtual card answers CURRENT_MODE with whatever value this holds.
        card_.mode = c.mode;
        WebModeLine line;
        line.factorySwitched = c.factorySwitched;
        EXPECT_TRUE(QueryWebMode(addresses_, 0, line, options_));
        EXPECT_EQ(line.webModeText, c.text);
        EXPECT_EQ(line.factorySwitched, c.factorySwitched);
    }
}

// Only FACTORY:ok in the body counts, even under a 500 status line. It sets factorySwitched, and
// the text becomes TXR Download mode.
TEST_F(WebModeSwitch, FactoryOkCountsWhateverTheStatusLineSays) {
    card_.SetStatusLine("HTTP/1.0 500 Internal Server Error");
    WebModeLine line;
    ASSERT_TRUE(QueryWebMode(addresses_, 0, line, options_));
    EXPECT_EQ(line.webModeText, "Work mode");
    EXPECT_TRUE(SwitchWebModeToFactory(addresses_, line, options_));
    EXPECT_TRUE(line.factorySwitched);
    EXPECT_EQ(line.webModeText, "TXR Download mode");
}

// Entries 2 and 3 are empty strings, while 4 and -1 lie outside the four entries. Each returns
// false with no flush, trace or connection and leaves the mode text as it was, unlike a failed
// post, which sets "Unknown".
TEST_F(WebModeSwitch, EmptyEntriesSendNothing) {
    WebModeLine line;
    line.webModeText = "Work mode";
    for (int entry : {2, 3, 4, -1}) {
        EXPECT_FALSE(QueryWebMode(addresses_, entry, line, options_));
        EXPECT_EQ(line.webModeText, "Work mode");
    }
    EXPECT_TRUE(flushed_.empty());
    EXPECT_TRUE(debug_.empty());
    EXPECT_EQ(card_.ConnectionCount(), 0u);
}

// The switch goes to the address the line recorded when it was queried, entry 1 here, not to entry
// 0 of the list.
TEST_F(WebModeSwitch, FactorySwitchUsesTheLinesOwnQueriedAddress) {
    CardWebServer other;
    std::string error;
    ASSERT_TRUE(other.Start("127.0.0.1:0", error)) << error;
    const std::vector<std::string> addresses = {card_.Address(), other.Address(), "", ""};
    WebModeLine lineOne, lineTwo;
    // Line 2 finds its card at entry 1; line 1 then queries entry 0.
    ASSERT_TRUE(QueryWebMode(addresses, 1, lineTwo, options_));
    ASSERT_TRUE(QueryWebMode(addresses, 0, lineOne, options_));
    SwitchWebModeToFactory(addresses, lineTwo, options_);
    // The factory switch leaves the card in mode 0.
    EXPECT_EQ(other.mode.load(), 0);  // line 2's card switched
    EXPECT_EQ(card_.mode.load(), 1);  // line 1's card untouched
    EXPECT_TRUE(lineTwo.factorySwitched);
    EXPECT_FALSE(lineOne.factorySwitched);
}

// The query fails and sets the text to Unknown. The switch still returns true, so only
// factorySwitched shows that no answer came. The query and the switch each make one connection.
TEST_F(WebModeSwitch, CardThatAcceptsAndNeverAnswersTimesOut) {
    card_.neverAnswer = true;
    WebModeLine line;
    line.webModeText = "Work mode";
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(QueryWebMode(addresses_, 0, line, options_));
    EXPECT_EQ(line.webModeText, "Unknown");
    EXPECT_TRUE(SwitchWebModeToFactory(addresses_, line, options_));
    EXPECT_FALSE(line.factorySwitched);
    EXPECT_EQ(line.webModeText, "Unknown");
    EXPECT_EQ(card_.ConnectionCount(), 2u);
    // Two posts of 10 s each under the test clock: well under a minute of real time.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

// With nothing listening the connection is refused. The query then sets Unknown, but a failed
// switch leaves an already switched line's flag and text as they were.
TEST_F(WebModeSwitch, ClosedPortAndSilentCloseFailThePost) {
    TcpSocket listener;
    std::string error;
    ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error));
    const std::string address = "127.0.0.1:" + std::to_string(listener.LocalPort());
    listener.Close();  // nothing listens there any more
    WebModeLine line;
    EXPECT_FALSE(QueryWebMode({address, "", "", ""}, 0, line, options_));
    EXPECT_EQ(line.webModeText, "Unknown");
    line.factorySwitched = true;
    line.webModeText = "TXR Download mode";
    EXPECT_TRUE(SwitchWebModeToFactory({address}, line, options_));
    EXPECT_TRUE(line.factorySwitched);
    EXPECT_EQ(line.webModeText, "TXR Download mode");

    // A peer that accepts and closes without a byte of answer has not answered.
    TcpSocket closer;
    ASSERT_TRUE(closer.Listen("127.0.0.1", 0, error));
    // The server reads until the body's end appears and then returns, so the accepted socket is
    // dropped without sending a byte. The receive deadline is an absolute Clock time.
    std::thread server([&] {
        TcpSocket client = closer.Accept(5000);
        std::string request;
        char buffer[512];
        long n;
        while (request.find("is_persist=0") == std::string::npos &&
               (n = client.Receive(buffer, sizeof buffer, Clock::NowMs64() + 20000)) > 0)
            request.append(buffer, static_cast<size_t>(n));
    });
    WebModeLine other;
    EXPECT_FALSE(QueryWebMode({"127.0.0.1:" + std::to_string(closer.LocalPort())}, 0, other, options_));
    EXPECT_EQ(other.webModeText, "Unknown");
    server.join();
}

// The head ends at its first empty line, whether the answer comes in one piece or a
// byte at a time; the rest is the body (a mode text only counts there).
TEST_F(WebModeSwitch, AnswerSplitsIntoHeadAndBodyAtTheFirstEmptyLine) {
    struct Case {
        std::string answer;
        size_t piece;
        std::string head, body;
    };
    // The first case has a second empty line inside the body, and only the first one splits. The
    // header holds CURRENT_MODE:1 while the body says 3. The 1-byte case sends with 1 ms gaps, a
    // bare "\n\n" also ends the head, and an answer with no empty line is all head with an empty
    // body.
    const std::vector<Case> cases = {
        {"HTTP/1.0 200 OK\r\nX: CURRENT_MODE:1\r\n\r\nCURRENT_MODE:3\r\n\r\nend", 4096,
         "HTTP/1.0 200 OK\r\nX: CURRENT_MODE:1\r\n\r\n", "CURRENT_MODE:3\r\n\r\nend"},
        {"HTTP/1.0 200 OK\r\nX: CURRENT_MODE:1\r\n\r\nCURRENT_MODE:3", 1,
         "HTTP/1.0 200 OK\r\nX: CURRENT_MODE:1\r\n\r\n", "CURRENT_MODE:3"},
        {"HTTP/1.0 200 OK\n\nok", 4096, "HTTP/1.0 200 OK\n\n", "ok"},
        {"HTTP/1.0 200 OK\r\n", 4096, "HTTP/1.0 200 OK\r\n", ""},
    };
    for (const Case& c : cases) {
        TcpSocket listener;
        std::string error;
        ASSERT_TRUE(listener.Listen("127.0.0.1", 0, error)) << error;
        std::thread server([&] {
            TcpSocket client = listener.Accept(5000);
            std::string request;
            char buffer[512];
            long n;
            // "\r\n\r\nq" is the head's end followed by the one-byte body "q", so the answer is
            // only sent once the whole request is in.
            while (request.find("\r\n\r\nq") == std::string::npos &&
                   (n = client.Receive(buffer, sizeof buffer, Clock::NowMs64() + 20000)) > 0)
                request.append(buffer, static_cast<size_t>(n));
            // The answer goes out in pieces of c.piece bytes; then the thread ends and the
            // accepted socket goes out of scope.
            for (size_t at = 0; at < c.answer.size(); at += c.piece) {
                const std::string piece = c.answer.substr(at, c.piece);
                client.SendAll(piece.data(), piece.size(), Clock::NowMs64() + 20000);
                if (c.piece == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        std::string request, head, body;
        EXPECT_TRUE(
            HttpPostForm("http://127.0.0.1:" + std::to_string(listener.LocalPort()) + "/", "q", request, head, body));
        server.join();
        EXPECT_EQ(head, c.head) << c.answer;
        EXPECT_EQ(body, c.body) << c.answer;
    }
}

// PlugAsWebCard first shows the card only through its web address, so no ports are listed under
// "net-1" until the factory switch. The card reappears 1000 Clock ms after the switch, and the
// loop polls for up to 30000.
TEST(WebCard, FactorySwitchBringsTheSerialPorts) {
    Clock::SetScale(0.05);
    TempDir dir;
    SimCardBus bus;
    bus.registryRoot = dir / "registry";
    bus.location = "net-1";
    bus.reappearDelayMs = 1000;
    SimCard sim;
    std::string error;
    ASSERT_TRUE(sim.PlugAsWebCard(bus, "127.0.0.1:0", error)) << error;
    RegistryTree tree(bus.registryRoot);
    int32_t diag = 0, data = 0;
    EXPECT_FALSE(FindLinePorts(tree, "net-1", diag, data));

    WebModeOptions options;
    // This hook does nothing; there is no ARP cache to flush here.
    options.flushArp = [](const std::string&) {};
    const std::vector<std::string> addresses = {sim.WebAddress(), "", "", ""};
    WebModeLine line;
    ASSERT_TRUE(QueryWebMode(addresses, 0, line, options));
    ASSERT_EQ(line.webModeText, "Work mode");
    SwitchWebModeToFactory(addresses, line, options);
    uint32_t start = Clock::NowMs();
    // The DIAG port is listed before the modem port: wait until both are there.
    while ((!FindLinePorts(tree, "net-1", diag, data) || data == 0) && Clock::Since(start) < 30000) Clock::Sleep(100);
    // The ports found are the ones the simulated card registered.
    EXPECT_EQ(diag, sim.DiagPort());
    EXPECT_EQ(data, sim.DataPort());
    EXPECT_NE(diag, 0);
    // Queried again after the switch, the card answers mode 0.
    ASSERT_TRUE(QueryWebMode(addresses, 0, line, options));
    EXPECT_EQ(line.webModeText, "TXR Download mode");
}

}  // namespace
