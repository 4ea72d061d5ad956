/*
 * Tests the fixed-size binary settings image and the document that loads and saves it. The image
 * tests cover byte offsets, the serialize and parse round trip, parsing of short or random data,
 * and rejection of damaged images by SettingsImageProblem. ParseSettings fills a StoredSettings
 * the caller passes in, so any field beyond the data's end keeps the value it had. The document
 * tests run CMultiCDMADownLoadDoc against a TempDir that is both program and system folder, and
 * read its messages back from a ScriptedFront.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
    // ASSERT rather than EXPECT because every offset below indexes into the image; 57772 is the
    // 4-byte language word, 8 line blocks of 7220 bytes ending at 57764, then two 32-bit words.
    ASSERT_EQ(image.size(), 57772u);
    EXPECT_EQ(GetLe32(&image[0]), 1u);
    // The second line block starts right after the language word, at 4 + 7220 = 7224.
    const uint8_t* line2 = &image[4 + 7220];
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2)), settings.lines[1].firmwareDir);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2 + 0x0408)), settings.lines[1].partitionImagePath);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2 + 0x110C)), settings.lines[1].cefsAppsImagePath);
    // Changed gives line index 1 DIAG port 10 + 1 = 11 and DATA port 21; the baud rate keeps its
    // default 115200.
    EXPECT_EQ(GetLe32(line2 + 0x1924), 11u);
    EXPECT_EQ(GetLe32(line2 + 0x1928), 21u);
    EXPECT_EQ(GetLe32(line2 + 0x192C), 115200u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(line2 + 0x1930)), "/srv/default.nvm");
    // The two words after the last line block, where Changed set both switches to 0.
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
        // The preset is the opposite language, so the check can only pass if the parse really
        // writes the field.
        settings.language = c.language == Language::Chinese ? Language::English : Language::Chinese;
        ParseSettings(image.data(), image.size(), settings);
        EXPECT_EQ(settings.language, c.language) << c.stored;
        // Writing normalises the language to 0 or 1, so a stored 0xFFFFFFFF comes back as 1.
        EXPECT_EQ(GetLe32(SerializeSettings(settings).data()), c.language == Language::Chinese ? 1u : 0u) << c.stored;
    }
}

TEST(SettingsFile, ShortFilesKeepTheDefaultsBeyondTheirEnd) {
    const StoredSettings defaults = DefaultStoredSettings();
    std::vector<uint8_t> image = SerializeSettings(Changed());

    StoredSettings four = defaults;
    // Four bytes hold only the language word, so Chinese comes from Changed and every other field
    // keeps its default.
    ParseSettings(image.data(), 4, four);
    StoredSettings expected = defaults;
    expected.language = Language::Chinese;
    EXPECT_EQ(four, expected);

    // A file that ends inside a text takes the bytes it reaches.
    StoredSettings partial = defaults;
    // Fourteen bytes reach ten bytes into the first line's firmware folder, giving "/srv/firmw",
    // while the DIAG port keeps its default 1.
    ParseSettings(image.data(), 4 + 10, partial);
    EXPECT_EQ(partial.lines[0].firmwareDir, "/srv/firmw");
    EXPECT_EQ(partial.lines[0].diagPort, 1);

    // And inside a number: the bytes it reaches replace the low bytes.
    std::vector<uint8_t> ports = image;
    PutLe32(&ports[4 + 0x1924], 0x00000203);
    StoredSettings half = defaults;
    // The data ends after the first byte of the DIAG port, the low byte 0x03 of the little-endian
    // 0x203, which replaces the low byte of the default 1 to give 3.
    ParseSettings(ports.data(), 4 + 0x1924 + 1, half);
    EXPECT_EQ(half.lines[0].diagPort, 3);
}

// Garbage of every length loads without reading outside the data: each length is
// parsed from the end of the allocation, so one byte too far is outside it (ASan
// checks). A text that fills its buffer without a NUL ends at the buffer's end.
TEST(SettingsFile, GarbageOfEveryLength) {
    std::mt19937 random(4417);
    std::vector<uint8_t> garbage(kSettingsFileSize);
    // Roughly one byte in eight is zero and the rest are non-zero, so texts end at scattered NULs.
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(random() % 8 == 0 ? 0 : random() % 255 + 1);
    StoredSettings settings = DefaultStoredSettings();
    for (size_t length = 0; length <= kSettingsFileSize; ++length) {
        // The slice is taken from the end of the buffer, so any read past its length leaves the
        // allocation.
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
    // Every byte of noNul is non-zero, so with the full length each text fills its whole field.
    EXPECT_EQ(settings.lines[7].partitionImagePath.size(), 1536u);
    EXPECT_EQ(settings.lines[7].defaultNvPath.size(), 772u);
    EXPECT_EQ(SerializeSettings(settings).size(), 57772u);  // written back NUL-terminated
}

TEST(SettingsFile, OverlongTextIsCutWithoutSplittingACharacter) {
    StoredSettings settings = DefaultStoredSettings();
    // The three-byte character does not fit the one byte left, so it is dropped as a whole and
    // only the 254 'a' remain.
    settings.lines[0].nvDir = std::string(254, 'a') + "发";  // 254 + 3 bytes, room for 255
    std::vector<uint8_t> image = SerializeSettings(settings);
    StoredSettings back = DefaultStoredSettings();
    ParseSettings(image.data(), image.size(), back);
    EXPECT_EQ(back.lines[0].nvDir, std::string(254, 'a'));
    // The capacity counts the terminating NUL, which is why 256 leaves room for 255 text bytes.
    EXPECT_EQ(TextFieldCapacity(&LineSettings::nvDir), 256u);
    EXPECT_EQ(TextFieldCapacity(&LineSettings::partitionImagePath), 1536u);
}

TEST(NvBackupPath, OneSeparatorBetweenDirectoryAndName) {
    // A separator is added only when the folder lacks a trailing one, and an empty folder gives
    // the bare file name.
    EXPECT_EQ(NvBackupPathFor("/e/nv", 1), "/e/nv/Channel1.nvm");
    EXPECT_EQ(NvBackupPathFor("/d/tool/", 3), "/d/tool/Channel3.nvm");
    EXPECT_EQ(NvBackupPathFor("", 8), "Channel8.nvm");
}

class DocumentTest : public ::testing::Test {
protected:
    // Program and system folders are the same temp dir, so the settings file, the station config
    // and the default loader path all resolve inside it.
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
    // The temp dir starts empty, so no settings file exists and exactly one first-run message
    // appears.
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
    // With no station config in the folder, these are the station config's defaults, the same
    // values StationConfigTest expects.
    EXPECT_EQ(doc.RecordPassword(), "9482");
    EXPECT_EQ(doc.SpcCode(), "482915");
}

TEST_F(DocumentTest, WrittenFileReadsBackEqualExceptTheStartUpNvDir) {
    StoredSettings changed = Changed();
    {
        CMultiCDMADownLoadDoc doc(Paths(), front);
        doc.OnNewDocument();
        doc.SetStored(changed);
        // Setting the NV folder also derives each line's backup path, here /e/nv plus Channel1.nvm
        // for the first line.
        doc.SetNvDir("/e/nv");
        EXPECT_EQ(doc.Settings(0).nvBackupPath, "/e/nv/Channel1.nvm");
        EXPECT_TRUE(doc.OnCloseDocument());
    }
    EXPECT_EQ(std::filesystem::file_size(dir / "WCDMA_DL_Setting.cfg"), 57772u);

    front.Clear();
    CMultiCDMADownLoadDoc doc(Paths(), front);
    doc.OnNewDocument();
    // The second load finds the saved file, so no first-run message or any other call reaches the
    // front.
    EXPECT_TRUE(front.Calls().empty());
    // The start-up overrides replace the NV folder, backup path and default loader path of every
    // line with paths in the temp dir; the loop copies those three into the expected settings, so
    // every other field must survive the file unchanged.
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
    // The first run writes from defaults and each later run reads the previous file, so every run
    // must write it back byte for byte.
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

// A file the station could not have written is damage: each case is refused as a whole.
TEST(SettingsFile, DamagedImagesAreRefused) {
    const std::vector<uint8_t> valid = SerializeSettings(Changed());
    ASSERT_EQ(SettingsImageProblem(valid.data(), valid.size()), "");
    // Start of the third line block, since line blocks follow one another from
    // kLineSettingsOffset.
    const size_t line3 = kLineSettingsOffset + 2 * kLineSettingsSize;
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* problem;
    } cases[] = {
        {"four bytes", [](auto& image) { image.resize(4); }, "4 bytes, not 57772"},
        {"one byte more", [](auto& image) { image.push_back(0); }, "57773 bytes, not 57772"},
        {"empty", [](auto& image) { image.clear(); }, "0 bytes, not 57772"},
        {"language 2", [](auto& image) { PutLe32(&image[0], 2); }, "language 2, not 0 or 1"},
        {"action log switch", [](auto& image) { PutLe32(&image[kActionLogSwitchOffset], 0xFFFFFFFF); },
         "action log switch 4294967295, not 0 or 1"},
        {"release loader switch", [](auto& image) { PutLe32(&image[kUseReleaseLoaderOffset], 7); },
         "release loader switch 7, not 0 or 1"},
        {"text without end", [&](auto& image) { std::fill_n(&image[line3 + 0x1414], 256, 'x'); },
         "line 3: the text at offset 0x1414 has no end"},
        {"DIAG port", [&](auto& image) { PutLe32(&image[line3 + 0x1924], 256); },
         "line 3: DIAG port 256 out of range 0 to 255"},
        {"DATA port", [&](auto& image) { PutLe32(&image[line3 + 0x1928], 0xFFFFFFFF); },
         "line 3: DATA port -1 out of range 0 to 255"},
        {"baud rate", [&](auto& image) { PutLe32(&image[line3 + 0x192C], 4000001); },
         "line 3: baud rate 4000001 out of range 0 to 4000000"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> image = valid;
        c.damage(image);
        EXPECT_EQ(SettingsImageProblem(image.data(), image.size()), c.problem) << c.name;
    }
    // Random bytes, which used to switch the texts to Chinese, are damage.
    std::mt19937 random(4417);
    std::vector<uint8_t> noise(kSettingsFileSize);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    // With every byte random, the image almost never passes all of the checks above.
    EXPECT_NE(SettingsImageProblem(noise.data(), noise.size()), "");
}

// Whatever the document holds, the station writes a file it loads again.
TEST(SettingsFile, WhatTheStationWritesIsAlwaysValid) {
    // Every out-of-range value is corrected on write: both switches read back as 1, the ports as
    // 0, the negative baud rate as 115200, and the 5000-byte path is cut to its field.
    StoredSettings odd = Changed();
    odd.useReleaseLoader = -5;
    odd.actionLogSwitch = 2;
    odd.lines[4].diagPort = 4096;
    odd.lines[4].dataPort = -1;
    odd.lines[4].baudRate = -115200;
    odd.lines[5].partitionImagePath = std::string(5000, 'p');
    const std::vector<uint8_t> image = SerializeSettings(odd);
    EXPECT_EQ(SettingsImageProblem(image.data(), image.size()), "");
    StoredSettings back = DefaultStoredSettings();
    ParseSettings(image.data(), image.size(), back);
    EXPECT_EQ(back.useReleaseLoader, 1);
    EXPECT_EQ(back.actionLogSwitch, 1);
    EXPECT_EQ(back.lines[4].diagPort, 0);
    EXPECT_EQ(back.lines[4].dataPort, 0);
    EXPECT_EQ(back.lines[4].baudRate, 115200);
    // A line next to the damaged ones comes through untouched.
    EXPECT_EQ(back.lines[3], odd.lines[3]);
}

// A damaged file: a warning that names it and where it was kept, the defaults, and the
// file moved aside; an earlier damaged file is never replaced.
TEST_F(DocumentTest, DamagedFileIsSetAsideWithAWarningAndTheDefaultsUsed) {
    const std::string path = dir / "WCDMA_DL_Setting.cfg";
    // Each pass leaves the earlier copies in place, so the kept name moves on from .bad to .bad.1
    // to .bad.2.
    for (const std::string& kept : {path + ".bad", path + ".bad.1", path + ".bad.2"}) {
        // The content names its own copy, so each kept file can be told apart; its size is 4 plus
        // the path length, never 57772, which the message reports.
        const std::string damaged = std::string("\x01\x00\x00\x00", 4) + kept;  // a language, then noise
        WriteFile(path, damaged);
        front.Clear();
        CMultiCDMADownLoadDoc doc(Paths(), front);
        EXPECT_TRUE(doc.OnNewDocument());
        ASSERT_EQ(front.MessageTexts().size(), 1u);
        EXPECT_EQ(front.MessageTexts()[0], "The settings file " + path + " is damaged (" +
                                               std::to_string(damaged.size()) + " bytes, not 57772). It was kept as " +
                                               kept + " and the default settings are used.");
        EXPECT_EQ(doc.language, Language::English);
        EXPECT_EQ(doc.Settings(0).diagPort, 1);
        // The damaged file is moved, not copied, so nothing is left at the original path until the
        // save.
        EXPECT_FALSE(Exists(path));
        EXPECT_EQ(ReadFile(kept), damaged);
        // The file written at the end is a valid one, beside the damaged copies.
        EXPECT_TRUE(doc.OnCloseDocument());
        EXPECT_EQ(SettingsFileLanguage(path), Language::English);
    }
    // The first copy still holds the first pass's content, so later passes did not overwrite it.
    EXPECT_EQ(ReadFile(path + ".bad"), std::string("\x01\x00\x00\x00", 4) + path + ".bad");
}

TEST_F(DocumentTest, LanguageOfTheSettingsFileForEarlyMessages) {
    const std::string path = dir / "WCDMA_DL_Setting.cfg";
    EXPECT_EQ(SettingsFileLanguage(path), Language::English);  // missing
    StoredSettings chinese = DefaultStoredSettings();
    chinese.language = Language::Chinese;
    ASSERT_TRUE(SaveSettingsFile(path, chinese));
    EXPECT_EQ(SettingsFileLanguage(path), Language::Chinese);
    // A four-byte file is damaged, so the language falls back to English even though its first
    // word reads 1.
    WriteFile(path, std::string("\x01\x00\x00\x00", 4));
    EXPECT_EQ(SettingsFileLanguage(path), Language::English);  // damaged
    EXPECT_TRUE(Exists(path));                                 // and left where it is
}

// A station config that does not parse keeps the station from starting; the message
// names the file and the line.
TEST_F(DocumentTest, BrokenStationConfigIsAnError) {
    // The binding names line9, outside line1 to line8, on the file's second line.
    WriteFile(dir / "MultiCDMADownLoad.ini", "[lineBindings]\nline9=1-1.3\n");
    CMultiCDMADownLoadDoc doc(Paths(), front);
    EXPECT_FALSE(doc.OnNewDocument());
    ASSERT_EQ(front.MessageTexts().size(), 2u);  // the first-run message, then the error
    EXPECT_EQ(front.MessageTexts()[1], "The station config is wrong: " + (dir / "MultiCDMADownLoad.ini") +
                                           ":2: line binding \"line9\": the lines are line1 to line8. The station "
                                           "does not start.");
}

TEST_F(DocumentTest, UnreadableAndUnwritableFilesAreReported) {
    // A folder in place of the settings file makes both the read and the later save fail.
    std::filesystem::create_directory(dir / "WCDMA_DL_Setting.cfg");
    CMultiCDMADownLoadDoc doc(Paths(), front);
    // The open failure is only reported; loading still succeeds with the default settings.
    EXPECT_TRUE(doc.OnNewDocument());
    ASSERT_EQ(front.MessageTexts().size(), 1u);
    EXPECT_EQ(front.MessageTexts()[0].rfind("Cannot open the settings file " + (dir / "WCDMA_DL_Setting.cfg"), 0), 0u);
    EXPECT_EQ(doc.Settings(0).diagPort, 1);

    EXPECT_FALSE(doc.OnCloseDocument());
    ASSERT_EQ(front.MessageTexts().size(), 2u);
    EXPECT_EQ(front.MessageTexts()[1].rfind("Cannot save the settings file ", 0), 0u);
    // The failed save leaves the folder where it was.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "WCDMA_DL_Setting.cfg"));
}

}  // namespace
