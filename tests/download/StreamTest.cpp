#include <gtest/gtest.h>

#include <cstring>

#include "download/StreamPackets.h"
#include "link/FrameCodec.h"
#include "platform/ByteOrder.h"
#include "platform/DeviceNamespace.h"
#include "tests/download/DownloadFixture.h"

namespace {

TEST(StreamPackets, HelloIsExactly36Bytes) {
    std::vector<uint8_t> expected{0x01};
    const char* magic = "QCOM fast download protocol host";
    expected.insert(expected.end(), magic, magic + 32);
    expected.insert(expected.end(), {0x02, 0x02, 0x03});
    EXPECT_EQ(stream::HelloPacket(), expected);
    EXPECT_EQ(stream::HelloPacket().size(), 36u);
}

TEST(StreamPackets, OpenMultiImageCarriesDataByType) {
    const uint8_t data[] = {0xAA, 0xBB};
    EXPECT_EQ(stream::OpenMultiImagePacket(5, nullptr, 0), Bytes({0x1B, 0x05}));
    for (int type : {4, 5, 8, 10, 12, 18})
        EXPECT_EQ(stream::OpenMultiImagePacket(uint8_t(type), data, 2), Bytes({0x1B, type, 0xAA, 0xBB}));
    for (int type : {1, 2, 3, 9, 11})
        EXPECT_EQ(stream::OpenMultiImagePacket(uint8_t(type), data, 2), Bytes({0x1B, type}));
}

TEST(StreamPackets, ErrorCodes) {
    struct Case {
        uint32_t code;
        const char* text;
    } cases[] = {{15, "Command out of sequence"},
                 {6, "Illegal reason"},
                 {2, "Invalid destination address"},
                 {18, "Out of space"},
                 {0, "Illegal reason"},
                 {0x01000010, "Illegal reason"}};
    for (const Case& c : cases) {
        uint8_t reply[5] = {0x0D};
        PutLe32(reply + 1, c.code);
        uint8_t record[536] = {};
        std::string error;
        bool overrideFlag = false;
        EXPECT_FALSE(stream::ParseReply(reply, sizeof reply, record, sizeof record, error, overrideFlag));
        EXPECT_EQ(error, c.text) << c.code;
        EXPECT_EQ(GetLe32(record + 1), c.code) << "the code is kept at offset 1";
        auto item = stream::ClassifyBurstPacket(reply, sizeof reply);
        EXPECT_EQ(item.kind, stream::BurstItem::Kind::Error);
        EXPECT_EQ(item.value, c.code);
    }
}

TEST(StreamPackets, RepliesOfASingleExchange) {
    struct Case {
        std::vector<uint8_t> reply;
        bool ok;
        bool setsOverride;
    } cases[] = {
        {{0x02}, true, false},       {{0x1C, 0x00}, true, false}, {{0x08, 0, 0, 0, 0}, true, false},
        {{0x1A, 0x00}, true, false}, {{0x1A, 0x01}, false, true}, {{0x1A, 0x02}, false, false},
        {{0x1A}, false, false},      {{0x03}, false, false},      {{0x1B}, false, false},
    };
    for (const Case& c : cases) {
        uint8_t record[536] = {};
        std::string error;
        bool overrideFlag = false;
        EXPECT_EQ(stream::ParseReply(c.reply.data(), c.reply.size(), record, sizeof record, error, overrideFlag), c.ok)
            << int(c.reply[0]);
        EXPECT_EQ(overrideFlag, c.setsOverride) << int(c.reply[0]);
        if (!c.ok) {
            EXPECT_FALSE(error.empty()) << "a failure always names a reason";
        }
    }
}

class Stream : public DownloadFixture {
protected:
    void SetUp() override { SetUpCard(VirtualCard::Personality::Loader, 0.05); }
};

TEST_F(Stream, ConversationPackets) {
    RecordPackets();
    ASSERT_TRUE(link_.StreamHello()) << link_.GetErrorText();
    ASSERT_TRUE(link_.StreamNop()) << link_.GetErrorText();
    ASSERT_TRUE(link_.StreamSecurityMode(1)) << link_.GetErrorText();
    EXPECT_EQ(link_.GetErrorText().rfind("time is ", 0), 0u) << "the burst leaves its timing note";
    ASSERT_TRUE(link_.StreamOpenMultiImage(5, nullptr, 0)) << link_.GetErrorText();
    const uint8_t data[] = {0x7E, 0x7D, 0x00};
    ASSERT_TRUE(link_.StreamWriteWait(data, 0x400, 3)) << link_.GetErrorText();
    ASSERT_EQ(link_.AckCount(), 1u);
    EXPECT_EQ(link_.AckTable()[0], 0x400u);
    ASSERT_TRUE(link_.StreamClose()) << link_.GetErrorText();
    auto packets = Packets();
    ASSERT_EQ(packets.size(), 6u);
    EXPECT_EQ(packets[0], stream::HelloPacket());
    EXPECT_EQ(packets[1], Bytes({0x09, 0x11}));
    EXPECT_EQ(packets[2], Bytes({0x17, 0x01}));
    EXPECT_EQ(packets[3], Bytes({0x1B, 0x05}));
    EXPECT_EQ(packets[4], Bytes({0x07, 0x00, 0x04, 0x00, 0x00, 0x7E, 0x7D, 0x00}));
    EXPECT_EQ(packets[5], Bytes({0x15}));
    WithCard([&](VirtualCard& card) {
        EXPECT_EQ(card.flash.images[5].bytes.Read(0x400, 3), Bytes({0x7E, 0x7D, 0x00}));
        EXPECT_TRUE(card.flash.images[5].closed);
    });
}

TEST_F(Stream, PartitionTableSentAgainWithOverride) {
    Card().flash.partitionTable = {1, 2, 3};
    const std::vector<uint8_t> table = Pattern(300);
    link_.SetPartitionOverride(false);
    ASSERT_TRUE(link_.StreamPartitionTable(table.data(), table.size())) << link_.GetErrorText();
    EXPECT_TRUE(link_.PartitionOverride());
    WithCard([&](VirtualCard& card) {
        // Three tries of the first frame (built without override), then the second round with it.
        EXPECT_EQ(card.loader.partitionOverrides, Bytes({0, 0, 0, 1}));
        EXPECT_EQ(card.flash.partitionTable, table);
    });
}

TEST_F(Stream, PartitionTableRefusedTwice) {
    Card().loader.faults.partitionStatusOnes = 100;
    const std::vector<uint8_t> table = Pattern(100);
    link_.SetPartitionOverride(true);
    EXPECT_FALSE(link_.StreamPartitionTable(table.data(), table.size()));
    EXPECT_EQ(Requests(), 6u);
    EXPECT_EQ(link_.GetErrorText(), "Cannot download partition, Since the partition table was answered with status 1");
}

TEST_F(Stream, ExtraDataOver1024BytesIsRefusedBeforeSending) {
    const std::vector<uint8_t> big = Pattern(1025);
    link_.SetPartitionOverride(true);
    EXPECT_FALSE(link_.StreamPartitionTable(big.data(), big.size()));
    EXPECT_EQ(link_.GetErrorText(), "Cannot download partition, Since 1025 bytes of data exceed the 1024-byte limit");
    EXPECT_FALSE(link_.StreamOpenMultiImage(5, big.data(), big.size()));
    EXPECT_EQ(link_.GetErrorText(), "Cannot open multi-image, Since 1025 bytes of data exceed the 1024-byte limit");
    EXPECT_FALSE(link_.StreamWriteWait(big.data(), 0, 1025));
    EXPECT_FALSE(link_.StreamWrite(big.data(), 0, 1025));
    EXPECT_EQ(Requests(), 0u);
    // Exactly 1024 bytes fit.
    RecordPackets();
    ASSERT_TRUE(link_.StreamPartitionTable(big.data(), 1024)) << link_.GetErrorText();
    ASSERT_EQ(Packets().size(), 1u);
    EXPECT_EQ(Packets()[0].size(), 2u + 1024u);
}

TEST_F(Stream, RefusedOpenNamesTheReason) {
    for (uint32_t code : {15u, 6u}) {
        Card().loader.faults.refuseOpens = 3;
        Card().loader.faults.refuseOpenCode = code;
        EXPECT_FALSE(link_.StreamOpenMultiImage(17, nullptr, 0));
        EXPECT_EQ(link_.GetErrorText(), std::string("Cannot open multi-image, Since ") +
                                            (code == 15 ? "Command out of sequence" : "Illegal reason"));
    }
    EXPECT_EQ(Requests(), 6u);
    // Refused twice, accepted at the third of the exchange's three tries.
    Card().loader.faults.refuseOpens = 2;
    EXPECT_TRUE(link_.StreamOpenMultiImage(17, nullptr, 0)) << link_.GetErrorText();
}

TEST_F(Stream, RefusedCloseFailsTheBurst) {
    Card().loader.faults.refuseClose = true;
    EXPECT_FALSE(link_.StreamClose());
    EXPECT_EQ(link_.GetErrorText(), "Close did not succeed");
}

// A late acknowledgement of another block is no answer to the waited write nor to the
// close: the write is sent again until its own answer comes, the close fails.
TEST_F(Stream, WaitedWriteAndCloseNeedTheirOwnAnswer) {
    ASSERT_TRUE(link_.StreamOpenMultiImage(5, nullptr, 0)) << link_.GetErrorText();
    Card().loader.faults.swallowWrites = {{0x400, 1}};
    Card().loader.faults.lateAckInstead = 0;
    const uint8_t data[] = {1, 2, 3};
    ASSERT_TRUE(link_.StreamWriteWait(data, 0x400, 3)) << link_.GetErrorText();
    WithCard([&](VirtualCard& card) {
        EXPECT_EQ(card.loader.writeAddresses, (std::vector<uint32_t>{0x400, 0x400}));
        EXPECT_EQ(card.flash.images[5].bytes.Read(0x400, 3), Bytes({1, 2, 3}));
    });

    Card().loader.faults.swallowCloses = 1;
    EXPECT_FALSE(link_.StreamClose());
    EXPECT_EQ(link_.GetErrorText(), "Port Cannot Receive Desired Data from the Phone");
    WithCard([&](VirtualCard& card) { EXPECT_FALSE(card.flash.images[5].closed); });
    EXPECT_TRUE(link_.StreamClose()) << link_.GetErrorText();
    WithCard([&](VirtualCard& card) { EXPECT_TRUE(card.flash.images[5].closed); });
}

TEST_F(Stream, WriteWaitMakesFiveAttemptsOnASilentCard) {
    Clock::SetScale(0.01);
    Card().diagFaults.silent = true;
    const uint8_t data[] = {1, 2, 3};
    EXPECT_FALSE(link_.StreamWriteWait(data, 0, 3));
    EXPECT_EQ(Requests(), 5u);
    EXPECT_EQ(link_.GetErrorText(),
              "Write a Block of Data to Memory Failed, Since Port Cannot Receive Desired Data from the Phone");
}

TEST_F(Stream, ResetReturnsTheCardToItsFirmware) {
    EXPECT_TRUE(link_.StreamReset()) << link_.GetErrorText();
    WithCard([&](VirtualCard& card) {
        EXPECT_EQ(card.personality, VirtualCard::Personality::Normal);
        EXPECT_EQ(events_, std::vector<VirtualCard::Event>{VirtualCard::Event::Reset});
    });
}

// One poll can bring far more than 64 acknowledgements; none of them is lost.
TEST(StreamPoll, MoreThan64AcknowledgementsInOnePoll) {
    Clock::SetScale(0.05);
    constexpr int kPort = 42;
    auto line = InProcessLine::Create();
    DeviceNamespace::Bind(kPort, line);
    DiagLink link;
    ASSERT_TRUE(link.Port().Open(kPort, 115200, 8, 1));
    std::vector<uint8_t> burst;
    for (uint32_t i = 0; i < 200; ++i) {
        uint8_t packet[5] = {0x08};
        PutLe32(packet + 1, i * 1024);
        auto f = frame::BuildFrame(packet, 5, true);
        burst.insert(burst.end(), f.begin(), f.end());
    }
    ASSERT_LE(burst.size(), 2048u);
    line->CardWrite(burst.data(), burst.size());
    EXPECT_TRUE(link.PollReplies());
    ASSERT_EQ(link.AckCount(), 200u);
    for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(link.AckTable()[i], i * 1024);
    // Nothing waiting: no acknowledgements, no failure.
    EXPECT_TRUE(link.PollReplies());
    EXPECT_EQ(link.AckCount(), 0u);
    link.Port().Close();
    DeviceNamespace::Unbind(kPort);
    Clock::SetScale(1.0);
}

}  // namespace
