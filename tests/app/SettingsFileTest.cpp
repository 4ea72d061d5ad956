#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "app/MultiCDMADownLoadDoc.h"
#include "app/ScriptedFront.h"
#include "app/SettingsFile.h"
#include "platform/ByteOrder.h"
#include "tests/records/TestFiles.h"

namespace {

// Settings that differ from the defaults in every kind of field.
StoredSettings Changed() {
    StoredSettings settings = DefaultStoredSettings();
    settings.language = Language::Chinese;
    settings.useReleaseLoader = 0;
    settings.actionLogSwitch = 0;
    for (int i = 0; i < kLineCount; ++i) {
        LineSettings& line = settings.lines[static_cast<size_t>(i)];
        line.firmwareDir = "/srv/firmware/发布 " + std::to_string(i);
        line.releaseLoaderPath = line.firmwareDir + "/armprg.bin";
        line.partitionImagePath = line.firmwareDir + "/partition.mbn";
        line.amssImagePath = line.firmwareDir + "/amss.mbn";
        line.efsImagePath = line.firmwareDir + "/cefs.mbn";
        line.cefsAppsImagePath = line.firmwareDir + "/cefs_apps.mbn";
        line.efsFileDir = "efs";
        line.customLoaderPath = "/tmp/loader.bin";
        line.defaultNvPath = "/srv/default.nvm";
        line.diagPort = 10 + i;
        line.dataPort = 20 + i;
    }
    return settings;
}

TEST(SettingsFile, LayoutByOffset) {
    StoredSettings settings = Changed();
    std::vector<uint8_t> image = SerializeSettings(settings);
    ASSERT_EQ(image.size(), 57772u);
    EXPECT_EQ(GetLe32(&image[0]), 1u);
    const uint8_t* line2 = &image[4 + 7220];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2)), settings.lines[1].firmwareDir);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2 + 0x0408)), settings.lines[1].partitionImagePath);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2 + 0x110C)), settings.lines[1].cefsAppsImagePath);
    EXPECT_EQ(GetLe32(line2 + 0x1924), 11u);
    EXPECT_EQ(GetLe32(line2 + 0x1928), 21u);
    EXPECT_EQ(GetLe32(line2 + 0x192C), 115200u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2 + 0x1930)), "/srv/default.nvm");
    EXPECT_EQ(GetLe32(&image[57764]), 0u);
    EXPECT_EQ(GetLe32(&image[57768]), 0u);

    StoredSettings back = DefaultStoredSettings();
    ParseSettings(image.data(), image.size(), back);
    EXPECT_EQ(back, settings);
}

// The language field is 0 for English and anything else for Chinese; the station writes
// 0 or 1.
TEST(SettingsFile, LanguageFieldZeroIsEnglishAnyOtherValueChinese) {
    const struct {
        uint32_t stored;
        Language language;
    } cases[] = {
        {0, Language::English},          {1, Language::Chinese},     {2, Language::Chinese},
        {0xFFFFFFFF, Language::Chinese}, {0x100, Language::Chinese},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = SerializeSettings(DefaultStoredSettings());
        PutLe32(&image[0], c.stored);
        StoredSettings settings = DefaultStoredSettings();
        settings.language = c.language == Language::Chinese ? Language::English : Language::Chinese;
        ParseSettings(image.data(), image.size(), settings);
        EXPECT_EQ(settings.language, c.language) << c.stored;
        EXPECT_EQ(GetLe32(SerializeSettings(settings).data()), c.language == Language::Chinese ? 1u : 0u) << c.stored;
    }
}

TEST(SettingsFile, ShortFilesKeepTheDefaultsBeyondTheirEnd) {
    const StoredSettings defaults = DefaultStoredSettings();
    std::vector<uint8_t> image = SerializeSettings(Changed());

    StoredSettings four = defaults;
    ParseSettings(image.data(), 4, four);
    StoredSettings expected = defaults;
    expected.language = Language::Chinese;
    EXPECT_EQ(four, expected);

    // A file that ends inside a text takes the bytes it reaches.
    StoredSettings partial = defaults;
    ParseSettings(image.data(), 4 + 10, partial);
    EXPECT_EQ(partial.lines[0].firmwareDir, "/srv/firmw");
    EXPECT_EQ(partial.lines[0].diagPort, 1);

    // And inside a number: the bytes it reaches replace the low bytes.
    std::vector<uint8_t> ports = image;
    PutLe32(&ports[4 + 0x1924], 0x00000203);
    StoredSettings half = defaults;
    ParseSettings(ports.data(), 4 + 0x1924 + 1, half);
    EXPECT_EQ(half.lines[0].diagPort, 3);
}

// Garbage of every length loads without reading outside the data: each length is
// parsed from the end of the allocation, so one byte too far is outside it (ASan
// checks). A text that fills its buffer without a NUL ends at the buffer's end.
TEST(SettingsFile, GarbageOfEveryLength) {
    std::mt19937 random(4417);
    std::vector<uint8_t> garbage(kSettingsFileSize);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random() % 8 == 0 ? 0 : random() % 255 + 1);
    StoredSettings settings = DefaultStoredSettings();
    for (size_t length = 0; length <= kSettingsFileSize; ++length) {
        ParseSettings(garbage.data() + (kSettingsFileSize - length), length, settings);
    }

    std::vector<uint8_t> noNul(kSettingsFileSize);
    for (uint8_t& b : noNul) b = static_cast<uint8_t>(random() % 255 + 1);
    for (size_t length :
         {size_t(4 + 515), size_t(4 + 516), size_t(4 + 517), kSettingsFileSize - 1, kSettingsFileSize}) {
        std::vector<uint8_t> data(noNul.begin(), noNul.begin() + static_cast<std::ptrdiff_t>(length));
        settings = DefaultStoredSettings();
        ParseSettings(data.data(), data.size(), settings);
        EXPECT_EQ(settings.lines[0].firmwareDir.size(), std::min<size_t>(length - 4, 516)) << length;
    }
    EXPECT_EQ(settings.lines[7].partitionImagePath.size(), 1536u);
    EXPECT_EQ(settings.lines[7].defaultNvPath.size(), 772u);
    EXPECT_EQ(SerializeSettings(settings).size(), 57772u);  // written back NUL-terminated
}

TEST(SettingsFile, OverlongTextIsCutWithoutSplittingACharacter) {
    StoredSettings settings = DefaultStoredSettings();
    settings.lines[0].nvDir = std::string(254, 'a') + "发";  // 254 + 3 bytes, room for 255
    std::vector<uint8_t> image = SerializeSettings(settings);
    StoredSettings back = DefaultStoredSettings();
    ParseSettings(image.data(), image.size(), back);
    EXPECT_EQ(back.lines[0].nvDir, std::string(254, 'a'));
    EXPECT_EQ(TextFieldCapacity(&LineSettings::nvDir), 256u);
    EXPECT_EQ(TextFieldCapacity(&LineSettings::partitionImagePath), 1536u);
}

TEST(NvBackupPath, OneSeparatorBetweenDirectoryAndName) {
    EXPECT_EQ(NvBackupPathFor("/e/nv", 1), "/e/nv/Channel1.nvm");
    EXPECT_EQ(NvBackupPathFor("/d/tool/", 3), "/d/tool/Channel3.nvm");
    EXPECT_EQ(NvBackupPathFor("", 8), "Channel8.nvm");
}

class DocumentTest : public ::testing::Test {
protected:
    AppPaths Paths() {
        AppPaths paths;
        paths.programDir = dir.Path();
        paths.systemDir = dir.Path();
        return paths;
    }
    TempDir dir;
    ScriptedFront front;
};

TEST_F(DocumentTest, FirstRunShowsTheMessageOnceAndUsesTheDefaults) {
    CMultiCDMADownLoadDoc doc(Paths(), front);
    EXPECT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(front.Messages().size(), 1u);
    EXPECT_EQ(front.Messages()[0].text, "First Run, please configure the parament.");
    EXPECT_EQ(front.Messages()[0].caption, "Kestrel_DC_4417_4417AV1.00.00");
    EXPECT_EQ(front.Messages()[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(doc.Settings(0).diagPort, 1);
    EXPECT_EQ(doc.Line(0).phoneText, "No Phone");
    EXPECT_EQ(doc.Line(0).cardPresence, 1);
    for (int i = 1; i < kLineCount; ++i) {
        EXPECT_EQ(doc.Line(i).phoneText, "NULL");
        EXPECT_EQ(doc.Line(i).cardPresence, 0);
        EXPECT_EQ(doc.Settings(i).baudRate, 115200);
    }
    EXPECT_EQ(doc.Settings(2).defaultLoaderPath, dir / "armprg.bin");
    EXPECT_EQ(doc.language, Language::English);
    EXPECT_TRUE(doc.useReleaseLoader);
    EXPECT_TRUE(doc.actionLogSwitch);
    EXPECT_EQ(doc.options.nvHandling, NvHandling::RfAndImei);
    EXPECT_EQ(doc.RecordPassword(), "9482");
    EXPECT_EQ(doc.SpcCode(), "482915");
}

TEST_F(DocumentTest, WrittenFileReadsBackEqualExceptTheStartUpNvDir) {
    StoredSettings changed = Changed();
    {
        CMultiCDMADownLoadDoc doc(Paths(), front);
        doc.OnNewDocument();
        doc.SetStored(changed);
        doc.SetNvDir("/e/nv");
        EXPECT_EQ(doc.Settings(0).nvBackupPath, "/e/nv/Channel1.nvm");
        EXPECT_TRUE(doc.OnCloseDocument());
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "WCDMA_DL_Setting.cfg"), 57772u);

    front.Clear();
    CMultiCDMADownLoadDoc doc(Paths(), front);
    doc.OnNewDocument();
    EXPECT_TRUE(front.Calls().empty());
    doc.ApplyStartUpOverrides();
    StoredSettings back = doc.Stored();
    for (int i = 0; i < kLineCount; ++i) {
        LineSettings& line = back.lines[static_cast<size_t>(i)];
        EXPECT_EQ(line.nvDir, dir.Path() + "/");
        EXPECT_EQ(line.nvBackupPath, dir / ("Channel" + std::to_string(i + 1) + ".nvm"));
        EXPECT_EQ(line.defaultLoaderPath, dir / "armprg.bin");
        LineSettings& expected = changed.lines[static_cast<size_t>(i)];
        expected.nvDir = line.nvDir;
        expected.nvBackupPath = line.nvBackupPath;
        expected.defaultLoaderPath = line.defaultLoaderPath;
    }
    EXPECT_EQ(back, changed);
    EXPECT_EQ(doc.Line(0).phoneText, "No Phone");  // line 1 has DIAG port 10
}

TEST_F(DocumentTest, TwoRunsWithoutChangeWriteIdenticalFiles) {
    std::string runs[3];
    for (std::string& run : runs) {
        CMultiCDMADownLoadDoc doc(Paths(), front);
        doc.OnNewDocument();
        doc.ApplyStartUpOverrides();
        ASSERT_TRUE(doc.OnCloseDocument());
        run = ReadFile(dir / "WCDMA_DL_Setting.cfg");
    }
    EXPECT_EQ(runs[0].size(), 57772u);
    EXPECT_EQ(runs[1], runs[0]);
    EXPECT_EQ(runs[2], runs[0]);
}

TEST_F(DocumentTest, FourByteFileSetsOnlyTheLanguage) {
    WriteFile(dir / "WCDMA_DL_Setting.cfg", std::string("\x01\x00\x00\x00", 4));
    CMultiCDMADownLoadDoc doc(Paths(), front);
    doc.OnNewDocument();
    EXPECT_TRUE(front.Calls().empty());
    EXPECT_EQ(doc.language, Language::Chinese);
    StoredSettings expected = DefaultStoredSettings();
    expected.language = Language::Chinese;
    StoredSettings loaded = doc.Stored();
    for (LineSettings& line : loaded.lines) line.defaultLoaderPath.clear(), line.nvBackupPath.clear();
    EXPECT_EQ(loaded, expected);
}

TEST_F(DocumentTest, UnreadableAndUnwritableFilesAreReported) {
    std::filesystem::create_directory(dir / "WCDMA_DL_Setting.cfg");
    CMultiCDMADownLoadDoc doc(Paths(), front);
    EXPECT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(front.MessageTexts().size(), 1u);
    EXPECT_EQ(front.MessageTexts()[0].rfind("Cannot open the settings file " + (dir / "WCDMA_DL_Setting.cfg"), 0), 0u);
    EXPECT_EQ(doc.Settings(0).diagPort, 1);

    EXPECT_FALSE(doc.OnCloseDocument());
    ASSERT_EQ(front.MessageTexts().size(), 2u);
    EXPECT_EQ(front.MessageTexts()[1].rfind("Cannot save the settings file ", 0), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "WCDMA_DL_Setting.cfg"));
}

}  // namespace
