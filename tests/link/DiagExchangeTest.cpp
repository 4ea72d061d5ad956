#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <regex>
#include <thread>
#include <vector>

#include "link/DiagLinkCore.h"
#include "link/FrameCodec.h"
#include "link/LinkTexts.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "sim/CardOutput.h"
#include "sim/SimCard.h"

namespace {

constexpr int kDiagPort = 31;
// Time-out for exchanges the card answers: they end as soon as the answer is in, so a
// long one costs nothing and keeps the tests steady on a loaded machine.
constexpr uint32_t kAnswerMs = 5000;

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// A link with a plain packet (the command record's bytes) and a burst handler that
// counts what it was handed, so the exchange and the codec can be watched alone.
class CountingLink : public DiagLinkCore {
public:
    int burstPackets = 0;
    std::vector<std::vector<uint8_t>> packets;

protected:
    void BeginBurst() override { burstPackets = 0; }
    bool HandleBurstPacket(const uint8_t* packet, size_t length) override {
        ++burstPackets;
        packets.emplace_back(packet, packet + length);
        return !(length > 0 && packet[0] == 0x0D);  // 0x0D: an error report
    }
};

class DiagExchange : public ::testing::Test {
protected:
    void SetUp() override {
        Clock::SetScale(0.05);
        sim_.AttachInProcess(kDiagPort, 0);
        ASSERT_TRUE(link_.Port().Open(kDiagPort, 115200, 8, 1));
    }
    void TearDown() override {
        link_.Port().Close();
        sim_.Detach();
        Clock::SetScale(1.0);
    }
    void Command(std::vector<uint8_t> packet, int32_t mode = DiagLinkCore::kModeDiag) {
        link_.ResetRequest();
        link_.SetMode(mode);
        std::copy(packet.begin(), packet.end(), link_.CommandRecord().begin());
        link_.SetCommandLength(packet.size());
    }
    // The card answers every packet with these raw bytes.
    void CardAnswersRaw(std::vector<uint8_t> bytes) {
        sim_.Card().intercept = [bytes](const std::vector<uint8_t>&, CardOutput& out) {
            out.Raw(bytes);
            return true;
        };
    }
    uint32_t Requests() { return sim_.Card().diagFaults.requestsSeen.load(); }
    // The card counts requests on its own thread: the count once it has reached n, or
    // what it is after two seconds.
    uint32_t RequestsOnceAt(uint32_t n) {
        for (int i = 0; i < 2000 && Requests() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Requests();
    }

    SimCard sim_;
    CountingLink link_;
};

TEST_F(DiagExchange, EsnRoundTrip) {
    sim_.Card().normal.esn = 0x12345678;
    Command({0x01});
    ASSERT_TRUE(link_.Exchange(1, kAnswerMs)) << link_.GetErrorText();
    EXPECT_EQ(link_.ReplyLength(), 7);  // code, ESN, FCS
    EXPECT_EQ(GetLe32(link_.ReplyArea() + 1), 0x12345678u);
    EXPECT_EQ(link_.ReplyRecord()[0], 0x01);
    EXPECT_EQ(link_.RawReplyLength(), 8);  // as read, with the closing flag
}

TEST_F(DiagExchange, TriesAndTimeouts) {
    sim_.Card().diagFaults.ignoreNext = 1;
    Command({0x01});
    EXPECT_TRUE(link_.Exchange(3, kAnswerMs));
    EXPECT_EQ(Requests(), 2u);

    sim_.Card().diagFaults.silent = true;
    Command({0x01});
    const uint32_t start = Clock::NowMs();
    EXPECT_FALSE(link_.Exchange(3, 300));
    const uint32_t took = Clock::Since(start);
    EXPECT_EQ(Requests(), 5u);
    EXPECT_EQ(link_.GetErrorText(), link_text::kCannotReceive);
    // Each attempt waited out its time-out (the upper bound is only slack for a busy machine).
    EXPECT_GE(took, 3u * 300);
    EXPECT_LT(took, 3u * 300 + 40000);
}

TEST_F(DiagExchange, CommandFailureWrapsTheReason) {
    sim_.Card().diagFaults.silent = true;
    Command({0x26, 0x26, 0x02});
    EXPECT_FALSE(link_.Exchange(1, 200));
    link_.WrapErrorText("cannot read #%d NVItem, since %s", 550);
    EXPECT_EQ(link_.GetErrorText(), "cannot read #550 NVItem, since Port Cannot Receive Desired Data from the Phone");
    // The next command's reset keeps the reason until something overwrites it.
    link_.ResetRequest();
    EXPECT_EQ(link_.GetErrorText(), "cannot read #550 NVItem, since Port Cannot Receive Desired Data from the Phone");
}

TEST_F(DiagExchange, DiagErrorPacketsAreNamedWithoutFcsCheck) {
    const struct {
        uint8_t code;
        const char* text;
    } cases[] = {
        {0x13, "Bad command"},
        {0x14, "The Request packet has invalid or inconsistent parameters"},
        {0x15, "The Request packet has an invalid length"},
        {0x18, "the DMSS isn't in a particular mode"},
        {0x42, "the correct SPC has not yet been entered to unlock service programming"},
        {0x47, "the correct Security Password has not yet been entered to unlock the phone"},
        {0x99, "unknow reason"},
    };
    for (const auto& c : cases) {
        CardAnswersRaw({c.code, 0xDE, 0xAD, 0x7E});  // FCS deliberately wrong
        Command({0x01});
        EXPECT_FALSE(link_.Exchange(1, kAnswerMs));
        EXPECT_EQ(link_.GetErrorText(), c.text) << std::hex << int(c.code);
    }
    // The real card's own answer to an unknown command.
    sim_.Card().intercept = nullptr;
    Command({0x55});
    EXPECT_FALSE(link_.Exchange(1, kAnswerMs));
    EXPECT_EQ(link_.GetErrorText(), "Bad command");
}

TEST_F(DiagExchange, BrokenRepliesFailWithTheirTexts) {
    std::vector<uint8_t> esnReply = {0x01, 0x11, 0x22, 0x33, 0x44};
    auto good = frame::BuildFrame(esnReply.data(), esnReply.size(), false);

    auto noEnd = good;
    noEnd.pop_back();
    CardAnswersRaw(noEnd);
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(1, kAnswerMs));
    EXPECT_EQ(link_.GetErrorText(), link_text::kNoEndFlag);

    auto badCrc = good;
    badCrc[2] ^= 0x01;
    CardAnswersRaw(badCrc);
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(1, kAnswerMs));
    EXPECT_EQ(link_.GetErrorText(), link_text::kWrongCrc);

    // A reply cut short by the card fails the same way as one without its flag.
    sim_.Card().intercept = nullptr;
    sim_.Card().diagFaults.partialBytes = 4;
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(1, kAnswerMs));
    EXPECT_EQ(link_.GetErrorText(), link_text::kNoEndFlag);
}

TEST_F(DiagExchange, GarbageAndOversizedRepliesNeverOverrunTheReplyArea) {
    sim_.Card().diagFaults.garbageBefore = true;
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(2, kAnswerMs));
    EXPECT_EQ(link_.GetErrorText(), "Bad command");  // the noise starts with 0x13

    sim_.Card().diagFaults.garbageBefore = false;
    std::vector<uint8_t> huge(3000, 0x01);
    CardAnswersRaw(huge);
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(2, kAnswerMs));
    EXPECT_EQ(link_.GetErrorText(), link_text::kTooLarge);

    // The oversized answer is discarded by the next request's write.
    sim_.Card().intercept = nullptr;
    Command({0x01});
    EXPECT_TRUE(link_.Exchange(1, kAnswerMs)) << link_.GetErrorText();

    // A flood still coming when the reply area is full is read to its end, so none of it
    // arrives after the next request and spoils that one's answer.
    CardAnswersRaw(huge);
    sim_.Card().diagFaults.trickleMs = 1;
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(1, 60000));
    const std::string floodError = link_.GetErrorText();
    sim_.Card().diagFaults.trickleMs = 0;
    sim_.Card().intercept = nullptr;
    Command({0x01});
    const bool answered = link_.Exchange(1, kAnswerMs);
    // The flood counts as ended once no byte came for the quiet time (10 ms); only when
    // the card kept its bytes closer than that is "read to its end" the whole flood. A
    // loaded machine can hold the card back longer: then the flood ends as a reply
    // without its flag.
    if (sim_.Card().diagFaults.longestTrickleGapUs.load() < 8000) {
        EXPECT_EQ(floodError, link_text::kTooLarge);
        EXPECT_TRUE(answered) << link_.GetErrorText();
    } else {
        EXPECT_TRUE(floodError == link_text::kTooLarge || floodError == link_text::kNoEndFlag) << floodError;
    }
    EXPECT_EQ(RequestsOnceAt(7), 2u + 2u + 1u + 1u + 1u);
}

TEST_F(DiagExchange, RawModeSendsEveryTryAndFailsIfAnyTryFailed) {
    std::vector<uint8_t> probe = {0x0C};
    sim_.Card().intercept = [](const std::vector<uint8_t>& p, CardOutput& out) {
        out.Packet({p[0], 0x00}, false);
        return true;
    };
    link_.ResetRequest();
    link_.SetMode(DiagLinkCore::kModeRawDiag);
    ASSERT_TRUE(link_.SetRawRequest(probe.data(), probe.size()));
    EXPECT_TRUE(link_.Exchange(2, kAnswerMs));
    EXPECT_EQ(Requests(), 2u);  // answered the first time, sent again anyway

    sim_.Card().diagFaults.ignoreNext = 1;
    link_.ResetRequest();
    link_.SetMode(DiagLinkCore::kModeRawDiag);
    ASSERT_TRUE(link_.SetRawRequest(probe.data(), probe.size()));
    EXPECT_FALSE(link_.Exchange(2, kAnswerMs));
    EXPECT_EQ(Requests(), 4u);
    EXPECT_EQ(link_.ReplyArea()[0], 0x0C);  // the last attempt's answer stays readable
}

TEST_F(DiagExchange, DownloadRepliesMayLackTheLeadingFlag) {
    std::vector<uint8_t> ack = {0x02};
    auto framed = frame::BuildFrame(ack.data(), ack.size(), true);
    CardAnswersRaw(std::vector<uint8_t>(framed.begin() + 1, framed.end()));
    Command({0x05}, DiagLinkCore::kModeDmss);
    EXPECT_TRUE(link_.Exchange(1, kAnswerMs)) << link_.GetErrorText();
    EXPECT_EQ(link_.ReplyArea()[0], 0x02);
    EXPECT_EQ(link_.RequestArea()[0], 0x7E);  // requests carry the opening flag
}

TEST_F(DiagExchange, BurstSplitsFramesAndNotesTheTime) {
    auto frameOf = [](std::vector<uint8_t> p) { return frame::BuildFrame(p.data(), p.size(), true); };
    std::vector<uint8_t> burst;
    for (uint8_t i = 0; i < 3; ++i) {
        auto f = frameOf({0x08, i, 0, 0, 0});
        burst.insert(burst.end(), f.begin(), f.end());
    }
    CardAnswersRaw(burst);
    Command({0x11}, DiagLinkCore::kModeStream);
    EXPECT_TRUE(link_.ExchangeBurst(kAnswerMs)) << link_.GetErrorText();
    EXPECT_EQ(link_.burstPackets, 3);
    EXPECT_TRUE(std::regex_match(link_.GetErrorText(), std::regex("time is [0-9]+\\(ms\\)")));

    // Two frames sharing one flag: the second is lost.
    auto a = frameOf({0x08, 1, 0, 0, 0});
    auto b = frameOf({0x08, 2, 0, 0, 0});
    std::vector<uint8_t> shared(a.begin(), a.end());
    shared.insert(shared.end(), b.begin() + 1, b.end());
    CardAnswersRaw(shared);
    Command({0x11}, DiagLinkCore::kModeStream);
    EXPECT_TRUE(link_.ExchangeBurst(kAnswerMs));
    EXPECT_EQ(link_.burstPackets, 1);

    // One corrupt frame: the burst fails, the good frames around it still count.
    auto bad = frameOf({0x08, 9, 0, 0, 0});
    bad[3] ^= 0x40;
    std::vector<uint8_t> mixed;
    for (auto* f : {&a, &bad, &b}) mixed.insert(mixed.end(), f->begin(), f->end());
    CardAnswersRaw(mixed);
    Command({0x11}, DiagLinkCore::kModeStream);
    EXPECT_FALSE(link_.ExchangeBurst(kAnswerMs));
    EXPECT_EQ(link_.burstPackets, 2);
    EXPECT_EQ(link_.GetErrorText(), link_text::kBurstCrc);

    // An error report among them fails the burst too.
    auto report = frameOf({0x0D, 0x06, 0, 0, 0});
    std::vector<uint8_t> withReport(a.begin(), a.end());
    withReport.insert(withReport.end(), report.begin(), report.end());
    CardAnswersRaw(withReport);
    Command({0x11}, DiagLinkCore::kModeStream);
    EXPECT_FALSE(link_.ExchangeBurst(kAnswerMs));
}

TEST_F(DiagExchange, SilentBurstAndPulledCard) {
    sim_.Card().diagFaults.silent = true;
    Command({0x11}, DiagLinkCore::kModeStream);
    const uint32_t start = Clock::NowMs();
    EXPECT_FALSE(link_.ExchangeBurst(200));
    EXPECT_GE(Clock::Since(start), 200u);
    EXPECT_EQ(link_.GetErrorText(), link_text::kCannotReceive);

    sim_.Card().diagFaults.silent = false;
    sim_.DiagLine()->Unplug();
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(2, 200));
    EXPECT_EQ(link_.GetErrorText(), link_text::kCannotSend);
    link_.BuildStreamWriteFrame(reinterpret_cast<const uint8_t*>("x"), 0, 1);
    EXPECT_FALSE(link_.SendFrame());

    // Closed, the card back under the same number: the link works again.
    link_.Port().Close();
    sim_.AttachInProcess(kDiagPort, 0);
    ASSERT_TRUE(link_.Port().Open(kDiagPort, 115200, 8, 1));
    Command({0x01});
    EXPECT_TRUE(link_.Exchange(1, kAnswerMs)) << link_.GetErrorText();
}

TEST_F(DiagExchange, GrowingReplyIsReadAtTheTimeout) {
    // The card keeps sending noise: the exchange reads what came by its time-out.
    std::thread noise;
    sim_.Card().intercept = [this, &noise](const std::vector<uint8_t>&, CardOutput& out) {
        out.Raw(std::vector<uint8_t>{0x01});
        noise = std::thread([line = sim_.DiagLine()] {
            for (int i = 0; i < 400; ++i) {
                uint8_t b = 0x01;
                line->CardWrite(&b, 1);
                Clock::Sleep(5);
            }
        });
        return true;
    };
    Command({0x01});
    EXPECT_FALSE(link_.Exchange(1, 1000));
    EXPECT_EQ(link_.GetErrorText(), link_text::kNoEndFlag);
    // The card finishes its noise before it is detached, however slow the machine.
    if (noise.joinable()) noise.join();
}

// Replies that come unevenly. Each exchange gets one try; the ones whose time-out is long
// must end by the reply's own end (its closing flag, or the pause after a reply without
// one), not by the time-out.
TEST_F(DiagExchange, RepliesThatArriveUnevenly) {
    const std::vector<uint8_t> esn = {0x01, 0x11, 0x22, 0x33, 0x44};
    const auto whole = frame::BuildFrame(esn.data(), esn.size(), false);  // 8 bytes
    const std::vector<uint8_t> unclosed(whole.begin(), whole.end() - 1);
    std::vector<uint8_t> twoReplies = whole;
    twoReplies.insert(twoReplies.end(), whole.begin(), whole.end());
    std::vector<uint8_t> longPacket(200, 0x5A);
    longPacket[0] = 0x01;
    const auto longReply = frame::BuildFrame(longPacket.data(), longPacket.size(), false);
    constexpr uint32_t kLong = 60000;
    const struct {
        const char* name;
        std::vector<uint8_t> answer;
        uint32_t trickleMs;
        uint32_t timeoutMs;
        const char* error;   // nullptr: the exchange succeeds
        uint16_t rawLength;  // bytes handed to the unframing; 0: fewer than the answer
    } cases[] = {
        {"trickled byte by byte", whole, 1, kLong, nullptr, 8},
        {"without its closing flag: ends after the pause", unclosed, 0, kLong, link_text::kNoEndFlag, 7},
        {"two replies in one read: unframed together", twoReplies, 0, kLong, link_text::kWrongCrc, 16},
        // Last: the card is still trickling when the exchange gives up.
        {"trickling past the time-out: what came is read", longReply, 9, 300, link_text::kNoEndFlag, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardAnswersRaw(c.answer);
        sim_.Card().diagFaults.trickleMs = c.trickleMs;
        sim_.Card().diagFaults.requestsSeen = 0;
        Command({0x01});
        const uint32_t start = Clock::NowMs();
        const bool ok = link_.Exchange(1, c.timeoutMs);
        const uint32_t took = Clock::Since(start);
        EXPECT_EQ(Requests(), 1u);
        if (c.error == nullptr) {
            EXPECT_TRUE(ok) << link_.GetErrorText();
            EXPECT_EQ(GetLe32(link_.ReplyArea() + 1), 0x44332211u);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(link_.GetErrorText(), c.error);
        }
        if (c.rawLength > 0) {
            EXPECT_EQ(link_.RawReplyLength(), c.rawLength);
        } else {
            EXPECT_GT(link_.RawReplyLength(), 0);
            EXPECT_LT(link_.RawReplyLength(), c.answer.size());
        }
        if (c.timeoutMs == kLong) EXPECT_LT(took, kLong / 2);
    }
    sim_.Card().diagFaults.trickleMs = 0;
}

// An answered exchange ends with its reply, not after a pause of the port. On a clock
// slowed down tenfold, many exchanges together take less than half of the one pause each
// that polling the port cost (30 ms for NV items, 8 + 5 ms for a burst).
TEST_F(DiagExchange, AnsweredExchangesEndWithTheirReply) {
    Clock::SetScale(10.0);
    sim_.Card().intercept = [](const std::vector<uint8_t>& packet, CardOutput& out) {
        out.Packet(packet, packet[0] != 0x26);  // echoed; the stream request with its leading flag
        return true;
    };
    constexpr uint32_t kExchanges = 50;
    std::vector<uint8_t> nvRead(133, 0);
    nvRead[0] = 0x26;
    nvRead[1] = 0x26;
    nvRead[2] = 0x02;
    uint32_t start = Clock::NowMs();
    for (uint32_t i = 0; i < kExchanges; ++i) {
        Command(nvRead);
        ASSERT_TRUE(link_.Exchange(1, kAnswerMs)) << link_.GetErrorText();
    }
    EXPECT_LT(Clock::Since(start), kExchanges * 30 / 2);

    start = Clock::NowMs();
    for (uint32_t i = 0; i < kExchanges; ++i) {
        Command({0x11}, DiagLinkCore::kModeStream);
        ASSERT_TRUE(link_.ExchangeBurst(kAnswerMs)) << link_.GetErrorText();
        ASSERT_EQ(link_.burstPackets, 1);
    }
    EXPECT_LT(Clock::Since(start), kExchanges * 13 / 2);
    EXPECT_EQ(Requests(), 2 * kExchanges);
}

// A card pulled while the station waits for its answer: the wait lasts its time-out as on
// a silent card, and sleeps through it instead of asking the gone port again and again.
TEST_F(DiagExchange, PulledCardIsWaitedOutWithoutSpinning) {
    constexpr uint32_t kWaitMs = 10000;  // half a real second at this scale
    const struct {
        const char* name;
        std::function<bool()> exchange;
    } cases[] = {
        {"exchange",
         [&] {
             Command({0x01});
             return link_.Exchange(1, kWaitMs);
         }},
        {"burst exchange",
         [&] {
             Command({0x11}, DiagLinkCore::kModeStream);
             return link_.ExchangeBurst(kWaitMs);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim_.Card().diagFaults.requestsSeen = 0;
        sim_.Card().diagFaults.pullAfter = 1;
        const double cpuBefore = ThreadCpuMs();
        const uint32_t start = Clock::NowMs();
        EXPECT_FALSE(c.exchange());
        EXPECT_GE(Clock::Since(start), kWaitMs);
        EXPECT_LT(ThreadCpuMs() - cpuBefore, Clock::ToRealMs(kWaitMs) / 4);
        EXPECT_EQ(link_.GetErrorText(), link_text::kCannotReceive);
        EXPECT_EQ(Requests(), 1u);

        link_.Port().Close();
        sim_.Card().diagFaults.pullAfter = -1;
        sim_.AttachInProcess(kDiagPort, 0);
        ASSERT_TRUE(link_.Port().Open(kDiagPort, 115200, 8, 1));
    }
}

}  // namespace
