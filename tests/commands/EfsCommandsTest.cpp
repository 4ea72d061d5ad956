#include <algorithm>
#include <cstring>
#include <string>

#include "CardFixture.h"
#include "platform/ByteOrder.h"

namespace {

using EfsCommands = CardFixture;

const std::string kRfFile = "/nv/item_files/rfnv/00020457";  // 1300 bytes on a fresh card

TEST_F(EfsCommands, OpenPacketFollowsTheVariant) {
    const std::string path = "/nv/item_files/rf012";
    ASSERT_EQ(path.size(), 20u);
    Firmware().efs.files[path] = {1, 2, 3};
    struct Case {
        int variant;
        std::vector<uint8_t> head;
    } cases[] = {
        {1, Bytes({0x4B, 0x13, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x24, 0x01, 0x00, 0x00})},
        {2, Bytes({0x4B, 0x13, 0x02, 0x00, 0x41, 0x02, 0x00, 0x00, 0xB6, 0x01, 0x00, 0x00})},
        {0, Bytes({0x4B, 0x3E, 0x02, 0x00, 0x41, 0x02, 0x00, 0x00, 0xB6, 0x01, 0x00, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        link_.SetEfsVariant(c.variant);
        ASSERT_TRUE(link_.EfsOpen(path));
        auto sent = Received().back();
        ASSERT_EQ(sent.size(), 4u + 4 + 4 + 21);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 12), c.head);
        EXPECT_EQ(std::string(sent.begin() + 12, sent.end() - 1), path);
        EXPECT_EQ(sent.back(), 0);
        EXPECT_TRUE(link_.EfsClose());
    }
}

TEST_F(EfsCommands, PathLongerThan127CharactersIsRefusedBeforeSending) {
    link_.SetEfsVariant(2);
    const std::string longest = "/" + std::string(126, 'p');
    EXPECT_TRUE(link_.EfsOpen(longest)) << link_.GetErrorText();
    EXPECT_TRUE(Firmware().efs.files.count(longest));

    const uint32_t before = Requests();
    const std::string tooLong = longest + "x";
    EXPECT_FALSE(link_.EfsOpen(tooLong));
    EXPECT_EQ(Requests(), before);
    EXPECT_EQ(link_.GetErrorText(), "the card file path \"" + tooLong + "\" is longer than 127 characters");
    EXPECT_EQ(link_.Mode(), DiagLinkCore::kModeDiag);
}

TEST_F(EfsCommands, FileOf1300BytesIsReadAs512And512And276) {
    const std::vector<uint8_t> content = Firmware().efs.files[kRfFile];
    ASSERT_EQ(content.size(), 1300u);
    // The file holds both bytes the framing escapes.
    ASSERT_NE(std::find(content.begin(), content.end(), 0x7D), content.end());
    ASSERT_NE(std::find(content.begin(), content.end(), 0x7E), content.end());

    link_.SetEfsVariant(1);
    ASSERT_TRUE(link_.EfsOpen(kRfFile));
    uint32_t size = 0;
    ASSERT_TRUE(link_.EfsFileSize(size));
    ASSERT_EQ(size, 1300u);
    std::vector<uint8_t> got;
    std::vector<uint32_t> counts;
    uint8_t block[512];
    while (got.size() < size) {
        uint32_t n = 0;
        const uint32_t offset = static_cast<uint32_t>(got.size());
        ASSERT_TRUE(link_.EfsRead(std::min<uint32_t>(512, size - offset), offset, n, block)) << link_.GetErrorText();
        auto sent = Received().back();
        EXPECT_EQ(GetLe32(&sent[8]), std::min<uint32_t>(512, size - offset));  // count asked
        EXPECT_EQ(GetLe32(&sent[12]), offset);
        counts.push_back(n);
        got.insert(got.end(), block, block + n);
    }
    EXPECT_EQ(counts, (std::vector<uint32_t>{512, 512, 276}));
    EXPECT_EQ(got, content);
    EXPECT_TRUE(link_.EfsClose());
    EXPECT_FALSE(Firmware().efs.IsOpen());
}

TEST_F(EfsCommands, ReadErrorNumberFailsAndCopiesNothing) {
    link_.SetEfsVariant(1);
    ASSERT_TRUE(link_.EfsOpen(kRfFile));
    Firmware().efs.readError = 2;
    uint8_t block[512];
    std::memset(block, 0xAA, sizeof block);
    uint32_t got = 99;
    EXPECT_FALSE(link_.EfsRead(512, 0, got, block));
    EXPECT_EQ(got, 0u);
    for (uint8_t b : block) ASSERT_EQ(b, 0xAA);
    EXPECT_EQ(link_.Mode(), DiagLinkCore::kModeDiag);
}

TEST_F(EfsCommands, MissingFileAndFailedExchanges) {
    link_.SetEfsVariant(1);
    EXPECT_FALSE(link_.EfsOpen("/nv/item_files/rfnv/none"));  // the card reports "no such file"
    EXPECT_TRUE(link_.EfsRefusedByCard());
    EXPECT_EQ(link_.Mode(), DiagLinkCore::kModeDiag);

    // A failed exchange leaves an empty error text, except for a write.
    ASSERT_TRUE(link_.EfsOpen(kRfFile));
    Silence();
    uint32_t size = 77;
    link_.SetErrorText("earlier");
    EXPECT_FALSE(link_.EfsFileSize(size));
    EXPECT_EQ(link_.GetErrorText(), "");
    // No answer at all is the link's failure, not the card's refusal.
    EXPECT_FALSE(link_.EfsOpen(kRfFile));
    EXPECT_FALSE(link_.EfsRefusedByCard());
    EXPECT_EQ(link_.Mode(), DiagLinkCore::kModeDiag);
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_FALSE(link_.EfsWrite(0, data));
    EXPECT_EQ(link_.GetErrorText(),
              "Write file sequence block operation failed, Since Port Cannot Receive Desired Data from the Phone");
}

// Read and write replies echo their file offset: the answer for another block fails
// the command instead of landing at the wrong place.
TEST_F(EfsCommands, BlockOfAnotherOffsetIsNotTaken) {
    sim_.Card().intercept = [this](const std::vector<uint8_t>& packet, CardOutput& out) {
        const bool read = packet.size() >= 16 && packet[0] == 0x4B && GetLe16(&packet[2]) == 4;
        const bool write = packet.size() >= 12 && packet[0] == 0x4B && GetLe16(&packet[2]) == 5;
        if (!read && !write) return false;
        std::vector<uint8_t> other = packet;
        PutLe32(&other[read ? 12 : 8], 0);  // the card answers for offset 0
        out.Packet(Firmware().efs.Handle(other), false);
        return true;
    };
    link_.SetEfsVariant(1);
    ASSERT_TRUE(link_.EfsOpen(kRfFile));
    uint8_t block[512];
    uint32_t got = 0;
    ASSERT_TRUE(link_.EfsRead(512, 0, got, block)) << link_.GetErrorText();
    EXPECT_FALSE(link_.EfsRead(512, 512, got, block));
    EXPECT_EQ(got, 0u);
    EXPECT_EQ(link_.GetErrorText(), "The Received Data from the Phone answers another request");
    EXPECT_FALSE(link_.EfsRefusedByCard());
    EXPECT_TRUE(link_.EfsClose());

    link_.SetEfsVariant(2);
    ASSERT_TRUE(link_.EfsOpen("/nv/item_files/rfnv/00020471"));
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_TRUE(link_.EfsWrite(0, data)) << link_.GetErrorText();
    EXPECT_FALSE(link_.EfsWrite(512, data));
}

TEST_F(EfsCommands, WriteBlocksReachTheCardFile) {
    std::vector<uint8_t> content(1100);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(0x7C + i % 4);  // 7C 7D 7E 7F
    const std::string path = "/nv/item_files/rfnv/00020471";
    link_.SetEfsVariant(2);
    ASSERT_TRUE(link_.EfsOpen(path));
    uint32_t size = 1;
    ASSERT_TRUE(link_.EfsFileSize(size));
    EXPECT_EQ(size, 0u);  // opened with truncation
    for (size_t offset = 0; offset < content.size(); offset += 512) {
        size_t length = std::min<size_t>(512, content.size() - offset);
        ASSERT_TRUE(link_.EfsWrite(static_cast<uint32_t>(offset), {content.data() + offset, length}))
            << link_.GetErrorText();
    }
    EXPECT_TRUE(link_.EfsClose());
    EXPECT_EQ(Firmware().efs.files[path], content);

    // A block of more than 512 bytes is refused before sending, and a block the
    // card only partly takes does not pass for written.
    const uint32_t before = Requests();
    EXPECT_FALSE(link_.EfsWrite(0, content));
    EXPECT_EQ(Requests(), before);
    ASSERT_TRUE(link_.EfsOpen(path));
    Firmware().efs.writeLimit = 100;
    EXPECT_FALSE(link_.EfsWrite(0, {content.data(), 512}));
    // The card keeps a written file only once it is closed: a refused close fails.
    Firmware().efs.closeError = 28;
    EXPECT_FALSE(link_.EfsClose());
    EXPECT_EQ(link_.GetErrorText(), "the Phone reports file system error 28");
}

TEST_F(EfsCommands, FirmwareWithoutEfsIsNoSuccess) {
    // A card that does not know the command answers "bad command" with the request.
    sim_.Card().intercept = [](const std::vector<uint8_t>& packet, CardOutput& out) {
        std::vector<uint8_t> reply{0x13};
        reply.insert(reply.end(), packet.begin(), packet.end());
        out.Packet(reply, false);
        return true;
    };
    link_.SetEfsVariant(2);
    EXPECT_FALSE(link_.EfsOpen(kRfFile));
    EXPECT_EQ(link_.GetErrorText(), "Bad command");
    EXPECT_TRUE(link_.EfsRefusedByCard());
    const uint8_t data[3] = {1, 2, 3};
    EXPECT_FALSE(link_.EfsWrite(0, data));
}

}  // namespace
