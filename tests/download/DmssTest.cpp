/*
 * Checks the DMSS packet builders and reply parsers directly, then runs DiagLink's DMSS commands
 * against a virtual card that starts as a downloader on a clock at 0.05 scale. The direct tests
 * pin byte layouts, NAK reason texts, the parameters block and loader splitting. The link tests
 * check the frames sent, the card's state and events, retry counts and the error texts that wrap
 * each failure.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "download/DmssPackets.h"
#include "download/DownloadTexts.h"
#include "link/FrameCodec.h"
#include "platform/ByteOrder.h"
#include "tests/download/DownloadFixture.h"

namespace {

// GO is 0x05 followed by two big-endian 16-bit values; a 32-bit write is 0x0F, a big-endian 32-bit
// address, a big-endian 16-bit length, then the data unescaped, since escaping happens only at the
// frame level.
TEST(DmssPackets, BigEndianFields) {
    EXPECT_EQ(dmss::GoPacket(0x0010, 0x0000), Bytes({0x05, 0x00, 0x10, 0x00, 0x00}));
    const uint8_t data[] = {0xAA, 0x7E, 0xBB};
    EXPECT_EQ(dmss::Write32Packet(0x00100000, data, 3),
              Bytes({0x0F, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0xAA, 0x7E, 0xBB}));
}

// A NAK is 0x03 followed by a big-endian 16-bit reason. Reasons 0, 13 and 0x0100 have no text, and
// in every case the earlier error text is overwritten, even with an empty one.
TEST(DmssPackets, NakReasons) {
    struct Case {
        unsigned reason;
        const char* text;
    } cases[] = {{1, "invalid frame check sequence"},
                 {5, "packet was too long for phone's buffer"},
                 {12, "invalid security code"},
                 {0, ""},
                 {13, ""},
                 {0x0100, ""}};
    for (const Case& c : cases) {
        // The reason is split high byte first, so 0x0100 becomes bytes 0x01, 0x00.
        const uint8_t reply[] = {0x03, uint8_t(c.reason >> 8), uint8_t(c.reason)};
        uint8_t record[536] = {};
        std::string error = "earlier";
        EXPECT_FALSE(dmss::ParseReply(reply, sizeof reply, record, sizeof record, error)) << c.reason;
        EXPECT_EQ(error, c.text) << c.reason;
    }
    // A NAK cut short reads its missing reason bytes as 0: no text, still a failure.
    const uint8_t shortNak[] = {0x03};
    uint8_t record[536] = {};
    std::string error = "earlier";
    EXPECT_FALSE(dmss::ParseReply(shortNak, 1, record, sizeof record, error));
    EXPECT_EQ(error, "");
}

// The block is pre-filled with 0xCC so that any byte the parser leaves untouched shows up. Size
// codes 1 to 6 map to sizes from 0x80000 to 0x800000, with codes 2 and 3 both giving 0x100000.
// Codes 0, 7 and 0xFF give size 0 and store code 0, while byte 9 keeps the raw code.
TEST(DmssPackets, ParametersBlock) {
    struct Case {
        uint8_t code;
        uint32_t size;
        uint8_t storedCode;
    } cases[] = {{0, 0, 0},        {1, 0x80000, 1},  {2, 0x100000, 2}, {3, 0x100000, 3}, {4, 0x200000, 4},
                 {5, 0x400000, 5}, {6, 0x800000, 6}, {7, 0, 0},        {0xFF, 0, 0}};
    for (const Case& c : cases) {
        const uint8_t reply[] = {0x08, 8, 2, 0x00, 0x00, 0x03, 0xF9, 0x1B, c.code, 35};
        uint8_t block[dmss::kParamsBlockSize];
        std::memset(block, 0xCC, sizeof block);
        dmss::FillParamsBlock(reply, sizeof reply, block);
        // The size is stored little-endian, unlike the big-endian fields of the reply.
        EXPECT_EQ(GetLe32(block + 12), c.size) << int(c.code);
        EXPECT_EQ(block[9], c.code);
        EXPECT_EQ(block[17], c.storedCode);
        EXPECT_EQ(block[16], 0) << "flash type above 34 is stored as 0";
        // Reply bytes 3 to 6 (00 00 03 F9) land in block bytes 4 to 7 in the same big-endian
        // order.
        EXPECT_EQ(GetBe32(block + 4), 0x3F9u) << "largest write block as received";
        EXPECT_EQ(block[8], 0x1B);
        EXPECT_STREQ(reinterpret_cast<const char*>(block + 18), "Unknown");
        EXPECT_STREQ(reinterpret_cast<const char*>(block + 82), "Unknown");
        EXPECT_EQ(block[3], 0);
        EXPECT_EQ(block[211], 0);
    }
}

// The loader goes out in pieces of at most 1017 (0x3F9) bytes. For example, 2035 bytes give pieces
// at 0x100000, 0x1003F9 and 0x1007F2 of 1017, 1017 and 1 bytes, and zero bytes still give one
// empty piece.
TEST(DmssPackets, LoaderSplit) {
    struct Case {
        size_t length;
        std::vector<std::pair<uint32_t, size_t>> pieces;
    } cases[] = {
        {2034, {{0x100000, 1017}, {0x1003F9, 1017}}},
        {2035, {{0x100000, 1017}, {0x1003F9, 1017}, {0x1007F2, 1}}},
        {1017, {{0x100000, 1017}}},
        {1018, {{0x100000, 1017}, {0x1003F9, 1}}},
        {0, {{0x100000, 0}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<uint32_t, size_t>> got;
        for (const auto& p : dmss::SplitLoader(c.length)) {
            EXPECT_EQ(p.address, dmss::kLoaderAddress + p.offset);
            got.emplace_back(p.address, p.length);
        }
        EXPECT_EQ(got, c.pieces) << c.length;
    }
}

class Dmss : public DownloadFixture {
protected:
    void SetUp() override { SetUpCard(VirtualCard::Personality::Downloader, 0.05); }
};

// Refused first because no loader is in RAM. After the loader is written, GO switches the card to
// its Loader personality with a single LoaderStarted event, and the streaming hello then succeeds.
TEST_F(Dmss, GoPacketAndLoaderStart) {
    RecordPackets();
    // GO with nothing loaded is refused: the downloader has nothing to run.
    EXPECT_FALSE(link_.DmssGo(0x0010, 0x0000));
    EXPECT_EQ(link_.GetErrorText(), "Cannot begin execution at an address, Since operation did not succeed");

    const std::vector<uint8_t> loader = Pattern(2034);
    ASSERT_TRUE(link_.DmssWriteLoader(loader.data(), loader.size())) << link_.GetErrorText();
    ASSERT_TRUE(link_.DmssGo(0x0010, 0x0000)) << link_.GetErrorText();
    EXPECT_EQ(Packets().back(), Bytes({0x05, 0x00, 0x10, 0x00, 0x00}));
    WithCard([&](VirtualCard& card) {
        EXPECT_EQ(card.personality, VirtualCard::Personality::Loader);
        EXPECT_EQ(events_, std::vector<VirtualCard::Event>{VirtualCard::Event::LoaderStarted});
    });
    EXPECT_TRUE(link_.StreamHello()) << link_.GetErrorText();
}

TEST_F(Dmss, WriteFrameEscapesFlagByte) {
    const uint8_t data[] = {0xAA, 0x7E, 0xBB};
    ASSERT_TRUE(link_.DmssWrite32(data, 0x00100000, 3)) << link_.GetErrorText();
    // The frame stays in the request area after the exchange.
    std::vector<uint8_t> frame(link_.RequestArea(), link_.RequestArea() + link_.RequestLength());
    const std::vector<uint8_t> packet = Bytes({0x0F, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0xAA, 0x7E, 0xBB});
    // The FCS covers the unescaped packet and is appended low byte first, passing through the same
    // escaping. The frame is a 0x7E flag, the packet with 0x7E escaped to 0x7D 0x5E, the escaped
    // FCS and a closing flag.
    const uint16_t fcs = frame::ComputeFcs(packet.data(), packet.size());
    std::vector<uint8_t> expected = Bytes({0x7E, 0x0F, 0x00, 0x10, 0x00, 0x00, 0x00, 0x03, 0xAA, 0x7D, 0x5E, 0xBB});
    const uint8_t fcsBytes[2] = {uint8_t(fcs), uint8_t(fcs >> 8)};
    frame::EscapeInto(fcsBytes, 2, expected);
    expected.push_back(0x7E);
    EXPECT_EQ(frame, expected);
    WithCard([&](VirtualCard& card) { EXPECT_EQ(card.downloader.ram.Read(0x00100000, 3), Bytes({0xAA, 0x7E, 0xBB})); });
}

// With every write refused for reason 12, one write makes three tries. The 3000-byte loader stops
// after its first piece's three tries, taking the request count from 3 to 6.
TEST_F(Dmss, RefusedWriteGivesReasonText) {
    Card().downloader.nakWritesReason = 12;
    const uint8_t data[] = {1, 2, 3};
    EXPECT_FALSE(link_.DmssWrite32(data, 0x00100000, 3));
    EXPECT_EQ(link_.GetErrorText(), "Write a Block of Data to Memory Failed, Since invalid security code");
    EXPECT_EQ(Requests(), 3u) << "three tries";
    // A loader write stops at the first refused piece.
    const std::vector<uint8_t> loader = Pattern(3000);
    EXPECT_FALSE(link_.DmssWriteLoader(loader.data(), loader.size()));
    EXPECT_EQ(Requests(), 6u);
}

TEST_F(Dmss, LoaderGoesOutIn1017BytePieces) {
    const std::vector<uint8_t> loader = Pattern(2034, 7);
    ASSERT_TRUE(link_.DmssWriteLoader(loader.data(), loader.size())) << link_.GetErrorText();
    WithCard([&](VirtualCard& card) {
        ASSERT_EQ(card.downloader.writes.size(), 2u);
        EXPECT_EQ(card.downloader.writes[0].address, 0x100000u);
        EXPECT_EQ(card.downloader.writes[0].length, 1017u);
        EXPECT_EQ(card.downloader.writes[1].address, 0x1003F9u);
        EXPECT_EQ(card.downloader.writes[1].length, 1017u);
        EXPECT_EQ(card.downloader.ram.Read(0x100000, loader.size()), loader);
    });
}

// Byte 0 holds the reply's command 0x08. Code 7 is kept raw in byte 9 but gives size 0 and stored
// code 0.
TEST_F(Dmss, ParametersFromTheCard) {
    Card().downloader.flashSizeCode = 7;
    uint8_t block[dmss::kParamsBlockSize];
    ASSERT_TRUE(link_.DmssParams(block)) << link_.GetErrorText();
    EXPECT_EQ(block[0], 0x08);
    EXPECT_EQ(block[9], 7);
    EXPECT_EQ(GetLe32(block + 12), 0u);
    EXPECT_EQ(block[17], 0);

    Card().downloader.flashSizeCode = 5;
    ASSERT_TRUE(link_.DmssParams(block));
    EXPECT_EQ(GetLe32(block + 12), 0x400000u);

    // A card that does not answer: three tries, the block zeroed, the reason wrapped.
    Card().diagFaults.silent = true;
    // Only the change is compared, because earlier exchanges in this test also counted as
    // requests.
    const uint32_t before = Requests();
    EXPECT_FALSE(link_.DmssParams(block));
    EXPECT_EQ(Requests() - before, 3u);
    EXPECT_EQ(link_.GetErrorText(),
              "Cannot Get flash Information, Since Port Cannot Receive Desired Data from the Phone");
    for (uint8_t b : block) ASSERT_EQ(b, 0);
}

// The intercepted answer is a well-formed packet that is not an acknowledgement, and it carries no
// reason. The failure therefore wraps whatever error text was current.
TEST_F(Dmss, NopNeedsAnAcknowledgement) {
    EXPECT_TRUE(link_.DmssNop()) << link_.GetErrorText();
    // Any other answer fails with the text that was current wrapped in the nop's format.
    Card().intercept = [](const std::vector<uint8_t>&, CardOutput& out) {
        out.Packet({0x13, 0x01, 0x02, 0x03, 0x04, 0x05}, true);
        return true;
    };
    link_.SetErrorText("earlier reason");
    EXPECT_FALSE(link_.DmssNop());
    EXPECT_EQ(link_.GetErrorText(), "Cannot Do No Operation, Since earlier reason");
}

// After the reset the card is back in its Normal personality with a single Reset event, while the
// link still reports the DMSS mode.
TEST_F(Dmss, ResetReturnsTheCardToItsFirmware) {
    EXPECT_TRUE(link_.DmssReset()) << link_.GetErrorText();
    WithCard([&](VirtualCard& card) {
        EXPECT_EQ(card.personality, VirtualCard::Personality::Normal);
        EXPECT_EQ(events_, std::vector<VirtualCard::Event>{VirtualCard::Event::Reset});
    });
    EXPECT_EQ(link_.Mode(), DiagLinkCore::kModeDmss);
}

}  // namespace
