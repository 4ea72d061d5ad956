/*
 * Tests the station's DIAG commands against a virtual card running its normal firmware, each test
 * on a fresh CardFixture whose link is already open on the in-process port. A test runs a command,
 * then checks several things: its result, the error text after a failure, the bytes the card
 * received (Received), the number of requests the card counted (Requests) and the state the
 * firmware keeps. Answer and Ignore replace the card's reply to one command code, and the
 * firmware's own fields (silent items, crossed reads, layouts) shape the rest. Silence or
 * ShortTimeouts come before any wait for an answer that never arrives.
 */
#include <cstring>
#include <functional>
#include <string>

#include "CardFixture.h"
#include "platform/ByteOrder.h"

namespace {

// The reason text that follows "Since " whenever the card does not answer.
const std::string kNoAnswer = "Port Cannot Receive Desired Data from the Phone";

using DiagCore = CardFixture;

// Slot k starts at byte 1 + 31·k and is read up to its NUL, e.g. slot 8 at byte 249. Byte 0 is not
// part of any slot.
std::string Slot(const uint8_t* block, size_t k) { return reinterpret_cast<const char*>(block + 1 + 31 * k); }

// A 0x39 reply whose frame is exactly raw bytes long, its text the alphabet over and over.
std::vector<uint8_t> VersionReplyOfRawLength(size_t raw) {
    // The packet is the code, letters up to raw-4 bytes, then one last letter. The frame
    // BuildFrame makes can vary in length with the content, so up to 26 last letters are tried
    // until the frame is exactly raw bytes.
    for (int last = 'a'; last <= 'z'; ++last) {
        std::vector<uint8_t> packet{0x39};
        while (packet.size() < raw - 4) packet.push_back(static_cast<uint8_t>('A' + (packet.size() - 1) % 26));
        packet.push_back(static_cast<uint8_t>(last));
        if (frame::BuildFrame(packet.data(), packet.size(), false).size() == raw) return packet;
    }
    // Reached only when no last letter gives the wanted length; the empty packet then makes the
    // test's later checks fail as well.
    ADD_FAILURE() << "no reply of " << raw << " raw bytes";
    return {};
}

// After Silence the card stays mute for the rest of the test. The failed read sets the output to
// all ones instead of leaving the earlier value.
TEST_F(DiagCore, EsnAndItsFailureText) {
    uint32_t esn = 0;
    ASSERT_TRUE(link_.GetEsn(esn)) << link_.GetErrorText();
    EXPECT_EQ(esn, 0x80A1B2C3u);

    Silence();
    EXPECT_FALSE(link_.GetEsn(esn));
    EXPECT_EQ(esn, 0xFFFFFFFFu);
    EXPECT_EQ(link_.GetErrorText(), "Cannot Get the ESN Number of the Phone, Since " + kNoAnswer);
}

// The request must be 133 bytes: code 0x26, item number LE16 at 1, the caller's 128 bytes from 3
// (so 0x5A shows at 3), and status 0 as LE16 at 131.
TEST_F(DiagCore, NvReadSendsTheCallersBytesAndDeliversTheItem) {
    uint8_t data[128] = {0x5A};  // the restore's read check sends the first data byte along
    int16_t status = 99;
    ASSERT_TRUE(link_.NvRead(22, data, status)) << link_.GetErrorText();
    EXPECT_EQ(status, 0);
    auto expected = Firmware().nv.Value(22);
    ASSERT_TRUE(expected);
    EXPECT_EQ(0, std::memcmp(data, expected->data(), 128));

    auto sent = Received().back();
    ASSERT_EQ(sent.size(), 133u);
    EXPECT_EQ(sent[0], 0x26);
    EXPECT_EQ(GetLe16(&sent[1]), 22);
    EXPECT_EQ(sent[3], 0x5A);
    EXPECT_EQ(GetLe16(&sent[131]), 0);
}

// An inactive item is answered with status 5 after one request. A silent item costs three requests
// and reports status -1, and its text spells "NVItem" differently. In both cases the 0xAA buffer
// is zeroed. silentNvItems is cleared each pass so the first case sees no silent item.
TEST_F(DiagCore, NvReadInactiveItemAndNoAnswerGiveTheirOwnTexts) {
    struct Case {
        bool silent;
        int16_t status;
        const char* text;
        uint32_t requests;
    } cases[] = {
        {false, 5, "cannot read #7 NV Item, since Variable was not active", 1},
        {true, -1, "cannot read #7 NVItem, since Port Cannot Receive Desired Data from the Phone", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Firmware().silentNvItems.clear();
        if (c.silent) {
            ShortTimeouts();
            Firmware().silentNvItems.insert(7);
        }
        uint32_t before = Requests();
        uint8_t data[128];
        std::memset(data, 0xAA, sizeof data);
        int16_t status = 0;
        EXPECT_FALSE(link_.NvRead(7, data, status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(link_.GetErrorText(), c.text);
        EXPECT_EQ(Requests() - before, c.requests);
        for (uint8_t b : data) ASSERT_EQ(b, 0);
    }
}

// Another program on the port (or a late answer) makes the card's reply answer another
// request: that attempt fails and the exchange's next try asks again; nothing of the
// foreign reply is ever delivered as the requested item.
TEST_F(DiagCore, NvReadTakesOnlyTheReplyForItsOwnItem) {
    // crossedNvReads[22] = {550, n} makes the card answer n reads of item 22 with item 550. With 1
    // the second try succeeds (2 requests), with 2 the third (3). With -1 all three tries are
    // crossed, so status is -1 and the data is zeroed.
    const auto item22 = Firmware().nv.Value(22);
    ASSERT_TRUE(item22);
    struct Case {
        int crossedReads;
        bool read;
        uint32_t requests;
    } cases[] = {{1, true, 2}, {2, true, 3}, {-1, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crossedReads);
        if (!c.read) ShortTimeouts();
        Firmware().crossedNvReads[22] = {550, c.crossedReads};
        const uint32_t before = Requests();
        uint8_t data[128] = {};
        int16_t status = 99;
        EXPECT_EQ(link_.NvRead(22, data, status), c.read);
        EXPECT_EQ(Requests() - before, c.requests);
        if (c.read) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(0, std::memcmp(data, item22->data(), 128));
        } else {
            EXPECT_EQ(status, -1);
            for (uint8_t b : data) ASSERT_EQ(b, 0);
            EXPECT_EQ(link_.GetErrorText(),
                      "cannot read #22 NVItem, since The Received Data from the Phone answers another request");
        }
    }
}

// Every core reply that echoes its request is checked against it: the NV item of a
// write, the mode of a mode change, the sub-command of the modem status poll.
TEST_F(DiagCore, RepliesEchoingAnotherRequestFail) {
    // Item 39 is the LE16 0x0027 in bytes 1 and 2. Each reply echoes a field other than the one
    // requested, and Answer replaces the previous case's intercept.
    ShortTimeouts();
    std::vector<uint8_t> nvWrite(133, 0);
    nvWrite[0] = 0x27;
    nvWrite[1] = 0x27;  // item 39, not the 20457 asked for; status 0
    struct Case {
        uint8_t code;
        std::vector<uint8_t> reply;
        std::function<bool()> command;
    } cases[] = {
        {0x27, nvWrite,
         [&] {
             uint8_t data[128] = {};
             int16_t status = 0;
             return link_.NvWrite(20457, data, status);
         }},
        {0x29, Bytes({0x29, 0x02, 0x00}), [&] { return link_.SetOffline(); }},
        {0x4B, Bytes({0x4B, 0x04, 0x0F, 0x00, 0x00, 0x00}), [&] { return link_.ModemStatusQuery(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Answer(c.code, c.reply);
        EXPECT_FALSE(c.command());
        EXPECT_NE(link_.GetErrorText().find("answers another request"), std::string::npos) << link_.GetErrorText();
    }
}

// SetSpcCode accepts any six digits and SendSpc succeeds even with a wrong code, so only the next
// NvWrite shows the card still locked. The stored item must equal all 128 bytes written, 0x7E and
// 0x7D included. Item 1 is refused with status 7.
TEST_F(DiagCore, NvWriteNeedsTheSpcAndHonoursReadOnlyItems) {
    uint8_t data[128] = {1, 2, 3, 0x7E, 0x7D};
    int16_t status = 0;
    EXPECT_FALSE(link_.NvWrite(20457, data, status));
    EXPECT_EQ(status, -1);
    EXPECT_EQ(link_.GetErrorText(),
              "Cannot write #20457 NVItem, Since the correct SPC has not yet been entered to unlock service "
              "programming");

    // A wrong code leaves the card locked; the configured one opens it.
    ASSERT_TRUE(link_.SetSpcCode("123456"));
    EXPECT_TRUE(link_.SendSpc());
    EXPECT_FALSE(link_.NvWrite(20457, data, status));
    ASSERT_TRUE(link_.SetSpcCode("482915"));
    EXPECT_TRUE(link_.SendSpc());
    ASSERT_TRUE(link_.NvWrite(20457, data, status)) << link_.GetErrorText();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(0, std::memcmp(Firmware().nv.Value(20457)->data(), data, 128));

    EXPECT_FALSE(link_.NvWrite(1, data, status));
    EXPECT_EQ(status, 7);
    EXPECT_EQ(link_.GetErrorText(), "Cannot Write #1 NVItem, Since Parameter is write-protected and thus read only");
}

TEST_F(DiagCore, SpcCodeMustBeSixDigits) {
    // Empty, five, seven, non-digit and space-led codes are all refused.
    for (const char* bad : {"", "12345", "1234567", "12a456", " 12345"}) EXPECT_FALSE(link_.SetSpcCode(bad)) << bad;
    EXPECT_TRUE(link_.SendSpc());
    // After those refusals SendSpc still sends the fixture's configured code. The literal is split
    // in two because "\x41482915" would be read as one hex escape.
    auto sent = Received().back();
    EXPECT_EQ(std::string(sent.begin(), sent.end()),
              "\x41"
              "482915");
}

// Successful reads never clear the block: a slot the current layout does not reach keeps what an
// earlier read wrote. That is why slot 8 still shows the layout-3 value after the versions change,
// and why block[0] stays 0xEE.
TEST_F(DiagCore, VersionStringsInEachLayout) {
    uint8_t block[303];
    std::memset(block, 0xEE, sizeof block);
    Firmware().versionLayout = 3;
    ASSERT_TRUE(link_.GetVersionStrings(block)) << link_.GetErrorText();
    EXPECT_EQ(block[0], 0xEE);  // never written
    for (size_t k = 0; k < 9; ++k) EXPECT_EQ(Slot(block, k), Firmware().versions[k]) << k;

    // Fewer fields: the slots a layout does not reach keep what the record held.
    Firmware().versions = {"A0", "B1-long-inner-version-name-xyz", "C2", "D3", "E4", "F5", "G6", "H7", "I8"};
    struct Case {
        int layout;
        size_t filled;
    } cases[] = {{2, 8}, {1, 4}, {0, 4}};
    const std::string previous8 = "KESTREL_B104V02";
    // Cases run in the order 2, 1, 0, filling 8, 4 and 4 slots. Slot filled-1 is the last slot
    // each layout writes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        Firmware().versionLayout = c.layout;
        ASSERT_TRUE(link_.GetVersionStrings(block)) << link_.GetErrorText();
        EXPECT_EQ(Slot(block, 0), "A0");
        // 22 characters in the shortest layout, 30 in the others.
        EXPECT_EQ(Slot(block, 1), c.layout == 0 ? "B1-long-inner-version-" : "B1-long-inner-version-name-xyz");
        EXPECT_EQ(Slot(block, c.filled - 1), Firmware().versions[c.filled - 1]);
        EXPECT_EQ(Slot(block, 8), previous8);
    }
}

// Only the framed length chooses the layout: 130 raw bytes gives 22-character fields ("A" to "V"),
// 131 gives 30 characters, the alphabet wrapping to "ABCD".
TEST_F(DiagCore, VersionLayoutFollowsTheRawReplyLength) {
    uint8_t block[303] = {};
    Answer(0x39, VersionReplyOfRawLength(130));
    ASSERT_TRUE(link_.GetVersionStrings(block)) << link_.GetErrorText();
    EXPECT_EQ(link_.RawReplyLength(), 130);
    EXPECT_EQ(Slot(block, 0), "ABCDEFGHIJKLMNOPQRSTUV");

    Answer(0x39, VersionReplyOfRawLength(131));
    ASSERT_TRUE(link_.GetVersionStrings(block)) << link_.GetErrorText();
    EXPECT_EQ(link_.RawReplyLength(), 131);
    EXPECT_EQ(Slot(block, 0), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD");
}

// A reply shorter than the layout fills only the slots it reaches. The build text starts 12 bytes
// into the 0x7C reply, so this one yields "Hi" and bytes 2 to 255 become zero.
TEST_F(DiagCore, ShortRepliesFillOnlyWhatTheyHold) {
    uint8_t block[303] = {};
    ASSERT_TRUE(link_.GetVersionStrings(block));
    Answer(0x39, Bytes({0x39, 'S', 'h', 'o', 'r', 't'}));
    ASSERT_TRUE(link_.GetVersionStrings(block)) << link_.GetErrorText();
    EXPECT_EQ(Slot(block, 0), "Short");
    EXPECT_EQ(Slot(block, 1), Firmware().versions[1]);  // beyond the reply: as before

    uint8_t text[256];
    ASSERT_TRUE(link_.GetBuildText(text)) << link_.GetErrorText();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), Firmware().buildText);
    Answer(0x7C, Bytes({0x7C, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 'H', 'i'}));
    ASSERT_TRUE(link_.GetBuildText(text)) << link_.GetErrorText();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text)), "Hi");
    for (size_t i = 2; i < 256; ++i) ASSERT_EQ(text[i], 0) << i;

    // An NV reply without its status field is not taken for a good read.
    Answer(0x26, Bytes({0x26, 22, 0}));
    uint8_t data[128];
    int16_t status = 0;
    EXPECT_FALSE(link_.NvRead(22, data, status));
    EXPECT_EQ(link_.GetErrorText(), "cannot read #22 NVItem, since The Received Data from the Phone is Too Short");
}

// Unlike a short successful reply, a failed read zeroes every byte of its output, here overwriting
// the 0xEE fill.
TEST_F(DiagCore, FailedVersionReadsClearTheirOutputs) {
    Silence();
    uint8_t block[303];
    std::memset(block, 0xEE, sizeof block);
    EXPECT_FALSE(link_.GetVersionStrings(block));
    EXPECT_EQ(link_.GetErrorText(), "Cannot get 9 software version from the mobile, Since " + kNoAnswer);
    for (uint8_t b : block) ASSERT_EQ(b, 0);
    uint8_t text[256];
    std::memset(text, 0xEE, sizeof text);
    EXPECT_FALSE(link_.GetBuildText(text));
    EXPECT_EQ(link_.GetErrorText(), "Cannot get software version from the mobile, Since " + kNoAnswer);
    for (uint8_t b : text) ASSERT_EQ(b, 0);
}

// Tracing the item: byte 0 is skipped, byte 1 (0x3A) gives only its high nibble 3, and each later
// byte gives its low nibble then its high nibble, so 0x21 becomes 1, 2. That makes 1 + 7 × 2 = 15
// digits.
TEST_F(DiagCore, ReadImeiUnpacksTheNibbles) {
    const uint8_t item[9] = {0x08, 0x3A, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43};
    Firmware().nv.Set(550, item);
    uint8_t digits[15];
    ASSERT_TRUE(link_.ReadImei(digits)) << link_.GetErrorText();
    const uint8_t expected[15] = {3, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4};
    EXPECT_EQ(0, std::memcmp(digits, expected, 15));

    Firmware().SetImei("356789012345678");
    ASSERT_TRUE(link_.ReadImei(digits));
    std::string text;
    for (uint8_t d : digits) text += static_cast<char>('0' + d);
    EXPECT_EQ(text, "356789012345678");

    ShortTimeouts();
    Firmware().silentNvItems.insert(550);
    EXPECT_FALSE(link_.ReadImei(digits));
    for (uint8_t d : digits) ASSERT_EQ(d, 0);
}

TEST_F(DiagCore, CheckCommunicationFallsBackOnTheTextProbe) {
    // Counts the ESN requests (code 0x01) received since the test began, not just those of the
    // last call.
    auto esnRequests = [this] {
        int n = 0;
        for (auto& p : Received()) n += !p.empty() && p[0] == 0x01;
        return n;
    };
    // With ESN requests dropped, CheckCommunication falls back on the text probe, which the normal
    // firmware answers.
    Ignore(0x01);
    EXPECT_TRUE(link_.CheckCommunication());
    EXPECT_EQ(esnRequests(), 1);  // the probe answered: no second ESN request

    // The Downloader answers no text probe, so the failed check asks for the ESN twice (1 + 2 = 3
    // in all), and its text wraps the ESN failure text.
    Card().personality = VirtualCard::Personality::Downloader;  // answers no text probe
    EXPECT_FALSE(link_.CheckCommunication());
    EXPECT_EQ(esnRequests(), 3);
    EXPECT_EQ(link_.GetErrorText(),
              "Cannot communicate with the mobile, Since Cannot Get the ESN Number of the Phone, "
              "Since " +
                  kNoAnswer);
}

TEST_F(DiagCore, TextProbeAcceptsALowerCaseEcho) {
    // The echo is accepted in either case, and only a silent card fails the probe.
    EXPECT_TRUE(link_.ProbeDiagMode());
    Firmware().textEchoLowerCase = true;
    EXPECT_TRUE(link_.ProbeDiagMode());
    Silence();
    EXPECT_FALSE(link_.ProbeDiagMode());
}

// Requests counts from the start of the test: 1 for the answered probe, then 3 tries once silent,
// so 4.
TEST_F(DiagCore, StatusProbeTriesThreeTimes) {
    EXPECT_TRUE(link_.StatusProbe());
    EXPECT_EQ(Requests(), 1u);
    Silence();
    EXPECT_FALSE(link_.StatusProbe());
    EXPECT_EQ(Requests(), 4u);
}

// onEvent records only Reset and SwitchedToDownloader here, one per call. A reset also relocks
// service programming, undoing the SendSpc just before it.
TEST_F(DiagCore, ModeChangesResetAndSwitchToTheDownloader) {
    std::vector<VirtualCard::Event> events;
    Card().onEvent = [&](VirtualCard::Event e) { events.push_back(e); };

    ASSERT_TRUE(link_.SetOffline()) << link_.GetErrorText();
    EXPECT_TRUE(Firmware().offline);
    ASSERT_TRUE(link_.SetMode4()) << link_.GetErrorText();
    EXPECT_FALSE(Firmware().offline);
    EXPECT_EQ(Firmware().lastModeChange, 4);
    ASSERT_TRUE(link_.SendSpc());
    ASSERT_TRUE(link_.ResetCard()) << link_.GetErrorText();
    EXPECT_FALSE(Firmware().spcUnlocked);  // a reset locks service programming again
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], VirtualCard::Event::Reset);

    ASSERT_TRUE(link_.SwitchToDownloader()) << link_.GetErrorText();
    EXPECT_EQ(Card().personality, VirtualCard::Personality::Downloader);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], VirtualCard::Event::SwitchedToDownloader);

    Silence();
    // A failed SetMode4 reports the same text as putting the card offline.
    EXPECT_FALSE(link_.SetMode4());
    EXPECT_EQ(link_.GetErrorText(), "Cannot Put the Phone Offline, Since " + kNoAnswer);
    EXPECT_FALSE(link_.ResetCard());
    EXPECT_EQ(link_.GetErrorText(), "Cannot Reset the Phone, Since " + kNoAnswer);
    EXPECT_FALSE(link_.SwitchToDownloader());
    EXPECT_EQ(link_.GetErrorText(), "Cannot Switch to Downloader, Since " + kNoAnswer);
}

}  // namespace
