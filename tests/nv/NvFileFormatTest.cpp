#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "nv/NvBackupFile.h"
#include "nv/NvDataText.h"
#include "nv/NvPaths.h"
#include "nv/NvTexts.h"

namespace {

std::array<uint8_t, 128> Data(std::initializer_list<uint8_t> bytes) {
    std::array<uint8_t, 128> data{};
    std::copy(bytes.begin(), bytes.end(), data.begin());
    return data;
}

}  // namespace

TEST(NvDataText, ZerosAndLineBreaks) {
    EXPECT_EQ(NvDataText(Data({})), "All_Zero");
    EXPECT_EQ(NvDataText(Data({0x01, 0x02})), "01 02 ");
    // Leading zeros count, trailing ones do not; hex digits upper case.
    EXPECT_EQ(NvDataText(Data({0x00, 0xAB, 0x00, 0x7f})), "00 AB 00 7F ");

    std::array<uint8_t, 128> sixteen{};
    std::string sixteenText;
    for (int i = 0; i < 16; ++i) {
        sixteen[i] = 0x11;
        sixteenText += "11 ";
    }
    EXPECT_EQ(NvDataText(sixteen), sixteenText);  // no line feed after the last byte written
    std::array<uint8_t, 128> seventeen = sixteen;
    seventeen[16] = 0x22;
    EXPECT_EQ(NvDataText(seventeen), sixteenText + "\n22 ");

    std::array<uint8_t, 128> full{};
    full.fill(0xFF);
    const std::string text = NvDataText(full);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);  // 8 rows of 16
    EXPECT_EQ(text.size(), 128u * 3 + 7);
}

TEST(NvStatusName, NamesEveryStatus) {
    EXPECT_STREQ(NvStatusName(0), "NV_DONE_S");
    EXPECT_STREQ(NvStatusName(4), "NV_FAIL_S");
    EXPECT_STREQ(NvStatusName(5), "NV_NOTACTIVE_S");
    EXPECT_STREQ(NvStatusName(7), "NV_READONLY_S");
    EXPECT_STREQ(NvStatusName(10), "NV_NOTALLOC_S");
    EXPECT_STREQ(NvStatusName(11), "Unknown status!");
    EXPECT_STREQ(NvStatusName(-2), "Unknown status!");
    EXPECT_STREQ(NvStatusName(-1), "NV_RWOPFAILED_S");
    EXPECT_STREQ(NvStatusName(0xFFFF), "NV_RWOPFAILED_S");
}

TEST(NvBackupFile, RecordLayoutIsLittleEndianWithZeroReservedFields) {
    nv_file::NvRecord record;
    record.item = 0x1234;
    record.data = Data({0xAA, 0xBB});
    record.data[127] = 0xCC;
    record.status = -1;
    std::string file;
    nv_file::AppendRecord(record, file);
    ASSERT_EQ(file.size(), 136u);
    const auto* b = reinterpret_cast<const uint8_t*>(file.data());
    EXPECT_EQ(b[0], 0x34);
    EXPECT_EQ(b[1], 0x12);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(b[4], 0xAA);
    EXPECT_EQ(b[5], 0xBB);
    EXPECT_EQ(b[131], 0xCC);
    EXPECT_EQ(b[132], 0xFF);
    EXPECT_EQ(b[133], 0xFF);
    EXPECT_EQ(b[134], 0);
    EXPECT_EQ(b[135], 0);

    std::vector<nv_file::NvRecord> records;
    ASSERT_TRUE(nv_file::ParseRecords({b, file.size()}, records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].item, 0x1234);
    EXPECT_EQ(records[0].status, -1);
    EXPECT_EQ(records[0].data, record.data);
}

TEST(NvBackupFile, RefusesALengthThatIsNotWholeRecords) {
    std::vector<uint8_t> bytes(136 * 3 - 1, 0);
    std::vector<nv_file::NvRecord> records(5);
    EXPECT_FALSE(nv_file::ParseRecords(bytes, records));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(nv_file::ParseRecords(std::span<const uint8_t>(), records));  // an empty file holds no record
    EXPECT_TRUE(records.empty());
}

TEST(NvBackupFile, ImeiOfTheFirstWellReadItem550) {
    nv_file::NvRecord inactive;
    inactive.item = 550;
    inactive.status = 5;
    nv_file::NvRecord imei;
    imei.item = 550;
    imei.data = Data({0x08, 0x3A, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43});
    EXPECT_FALSE(nv_file::BackupImei({inactive}).has_value());
    auto digits = nv_file::BackupImei({inactive, imei});
    ASSERT_TRUE(digits.has_value());
    EXPECT_EQ(nv_file::ImeiText(*digits), "312345678901234");
    EXPECT_TRUE(nv_file::IsValidImei(*digits));
    std::array<uint8_t, 15> zeros{};
    EXPECT_FALSE(nv_file::IsValidImei(zeros));
}

TEST(NvPaths, EachBackupHasItsOwnRfFolderAndArchive) {
    EXPECT_EQ(nv_paths::RfDirectoryFor("/nv/Channel1.nvm"), "/nv/Channel1_RF/");
    EXPECT_EQ(nv_paths::RfDirectoryFor("/nv/Channel2.nvm"), "/nv/Channel2_RF/");
    EXPECT_EQ(nv_paths::RfDirectoryFor("/nv/default"), "/nv/default_RF/");
    EXPECT_EQ(nv_paths::NvArchiveRoot("/nv/Channel3.nvm"), "/nv/NvArchive/");
    EXPECT_EQ(nv_paths::NvArchiveRoot("Channel3.nvm"), "./NvArchive/");
    EXPECT_EQ(nv_file::RfCardPath(nv_file::kRfFileNames[12]), "/nv/item_files/rfnv/00020471");
}
