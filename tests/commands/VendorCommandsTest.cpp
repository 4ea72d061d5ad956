#include <openssl/evp.h>

#include <cstring>
#include <string>

#include "CardFixture.h"

namespace {

const std::string kNoAnswer = "Port Cannot Receive Desired Data from the Phone";

using VendorCommands = CardFixture;

// The frame the station puts on the wire for a raw packet.
std::vector<uint8_t> Framed(std::vector<uint8_t> packet) {
    return frame::BuildFrame(packet.data(), packet.size(), false);
}

TEST_F(VendorCommands, DownloadSwitchPacketAndReplies) {
    ASSERT_TRUE(link_.SetDownloadSwitch(1));
    EXPECT_EQ(Firmware().downloadSwitch, 1);
    EXPECT_EQ(Received().back(), Bytes({0x4B, 0xAA, 0x00, 0x00, 0x01}));
    // The frame built for it: packet, FCS, closing flag and nothing else.
    auto frame = Framed(Bytes({0x4B, 0xAA, 0x00, 0x00, 0x01}));
    EXPECT_EQ(std::vector<uint8_t>(link_.RequestArea(), link_.RequestArea() + link_.RequestLength()), frame);

    EXPECT_TRUE(link_.QueryDownloadSwitch());
    EXPECT_EQ(Received().back(), Bytes({0x4B, 0xAA, 0x00, 0x00, 0x02}));
    EXPECT_EQ(Firmware().downloadSwitch, 1);  // a query changes nothing
    ASSERT_TRUE(link_.SetDownloadSwitch(0));
    EXPECT_EQ(Firmware().downloadSwitch, 0);

    Answer(0x4B, Bytes({0x4B, 0xAA, 0x00, 0x00, 0x01}));
    EXPECT_FALSE(link_.SetDownloadSwitch(1));
    // Firmware without the command answers "bad command".
    Record();
    Firmware().downloadSwitchSupported = false;
    EXPECT_FALSE(link_.QueryDownloadSwitch());
}

TEST_F(VendorCommands, AutorunSwitchAndAnEscapedStatusByte) {
    ASSERT_TRUE(link_.SetAutorun(0));
    EXPECT_EQ(Firmware().autorun, 0);
    ASSERT_TRUE(link_.SetAutorun(1));
    EXPECT_EQ(Firmware().autorun, 1);

    // Raw replies are read as they came: status 0x7D arrives as 7D 5D and reads 0x7D.
    Answer(0x4B, Bytes({0x4B, 0xA1, 0x00, 0x00, 0x7D}));
    EXPECT_FALSE(link_.SetAutorun(1));
    EXPECT_EQ(link_.ReplyArea()[4], 0x7D);
    EXPECT_EQ(link_.ReplyArea()[5], 0x5D);

    Silence();
    EXPECT_FALSE(link_.SetAutorun(1));
    EXPECT_EQ(link_.GetErrorText(), "Cannot Set Autorun , Since " + kNoAnswer);
}

TEST_F(VendorCommands, DownloadCheckVerdicts) {
    uint8_t record[128];
    for (int i = 0; i < 128; ++i) record[i] = static_cast<uint8_t>(i);
    struct Case {
        uint32_t verdict;
        bool pass;
        const char* text;
    } cases[] = {
        {0, true, "earlier text"},
        {1, false, "Cannot pass the download check, Since public key error"},
        {2, false, "Cannot pass the download check, Since main ver error"},
        {3, false, "Cannot pass the download check, Since compare ver error"},
        {7, false, "earlier text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.verdict);
        Firmware().downloadCheckVerdict = c.verdict;
        Firmware().downloadChecks = 0;
        link_.SetErrorText("earlier text");
        EXPECT_EQ(link_.DownloadCheck(record, 0xA3), c.pass);
        EXPECT_EQ(link_.GetErrorText(), c.text);
        EXPECT_EQ(Firmware().downloadChecks, 2);  // two tries in raw mode: always sent twice
        EXPECT_EQ(Firmware().lastCheckSub, 0xA3);
        EXPECT_EQ(0, std::memcmp(Firmware().lastCheckData.data(), record, 128));
    }

    // A reply for another sub-command is no verdict; the text stays.
    Answer(0x4B, Bytes({0x4B, 0x3C, 0x05, 0x00, 0, 0, 0, 0}));
    link_.SetErrorText("earlier text");
    EXPECT_FALSE(link_.DownloadCheck(record, 0xA3));
    EXPECT_EQ(link_.GetErrorText(), "earlier text");
}

TEST_F(VendorCommands, DownloadCheckAnsweredOnlyTheSecondTimeFails) {
    uint8_t record[128] = {};
    Clock::SetScale(0.1);  // the first of the two 2300 ms waits runs out
    Card().diagFaults.ignoreNext = 1;
    EXPECT_FALSE(link_.DownloadCheck(record, 0xA3));
    EXPECT_EQ(link_.GetErrorText(), "Cannot pass the download check, Since " + kNoAnswer);
    EXPECT_EQ(Firmware().downloadChecks, 2);
}

TEST_F(VendorCommands, ChallengeAnsweredWithItsMd5) {
    // Every byte the framing must escape, in the challenge itself.
    const std::array<uint8_t, 8> tricky = {0x7E, 0x01, 0x7D, 0x5E, 0x7D, 0x5D, 0x7E, 0x20};
    Firmware().nextChallenge = tricky;
    uint8_t challenge[8];
    ASSERT_TRUE(link_.GetChallenge(challenge)) << link_.GetErrorText();
    EXPECT_EQ(0, std::memcmp(challenge, tricky.data(), 8));

    uint8_t answer[16];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(challenge, 8, answer, &length, EVP_md5(), nullptr), 1);
    EXPECT_TRUE(link_.SendChallengeAnswer(answer));
    EXPECT_TRUE(Firmware().challengeAccepted);

    // The whole exchange, for a challenge with escapes and for random ones.
    Firmware().nextChallenge = tricky;
    EXPECT_TRUE(link_.AnswerChallenge());
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(link_.AnswerChallenge()) << i;

    ASSERT_TRUE(link_.GetChallenge(challenge));
    uint8_t wrong[16] = {};
    EXPECT_FALSE(link_.SendChallengeAnswer(wrong));
    EXPECT_FALSE(Firmware().challengeAccepted);
}

TEST_F(VendorCommands, ChallengeReplyOfAnotherKindGivesZeros) {
    Answer(0x4B, Bytes({0x4B, 0xA3, 0x07, 0x00, 1, 2, 3, 4, 5, 6, 7, 8}));
    uint8_t challenge[8];
    std::memset(challenge, 0xAA, sizeof challenge);
    EXPECT_FALSE(link_.GetChallenge(challenge));
    for (uint8_t b : challenge) EXPECT_EQ(b, 0);

    Answer(0x4B, Bytes({0x4B, 0xA3, 0x06, 0x00, 1, 2}));  // too short to hold a challenge
    std::memset(challenge, 0xAA, sizeof challenge);
    EXPECT_FALSE(link_.GetChallenge(challenge));
    for (uint8_t b : challenge) EXPECT_EQ(b, 0);

    Silence();
    EXPECT_FALSE(link_.GetChallenge(challenge));
    EXPECT_EQ(link_.GetErrorText(), "Cannot get value from the mobile, Since " + kNoAnswer);
    EXPECT_FALSE(link_.AnswerChallenge());
    EXPECT_EQ(Requests(), 6u);  // two scripted, one silent, three tries and no answer sent
}

TEST_F(VendorCommands, ModemStatusTurnsZeroOnceOffline) {
    EXPECT_FALSE(link_.ModemStatusQuery());
    EXPECT_EQ(Received().back(), Bytes({0x4B, 0x04, 0x0E, 0x00}));
    Firmware().modemStatusPollsToIdle = 2;
    ASSERT_TRUE(link_.SetOffline());
    EXPECT_FALSE(link_.ModemStatusQuery());
    EXPECT_FALSE(link_.ModemStatusQuery());
    EXPECT_TRUE(link_.ModemStatusQuery());
    EXPECT_EQ(link_.Mode(), DiagLinkCore::kModeDiag);

    // A reply without the status byte is not taken for status 0.
    Answer(0x4B, Bytes({0x4B, 0x04, 0x0E, 0x00}));
    EXPECT_FALSE(link_.ModemStatusQuery());
}

}  // namespace
