// The download job end to end against virtual cards that re-enumerate like real ones:
// the flash compared with the release, the NV data kept, the records, the end texts.
#include <gtest/gtest.h>

#include <regex>

#include "DownloadJobFixture.h"
#include "job/DownloadJobTexts.h"
#include "nv/NvItemList.h"
#include "records/UpgradeCounters.h"

namespace {

constexpr uint8_t kNvWriteCode = 0x27;

struct ImageFile {
    const char* name;
    uint8_t type;
};

std::map<uint16_t, NvStore::Data> NvSnapshot(VirtualCard& card) {
    std::map<uint16_t, NvStore::Data> values;
    for (uint16_t item : nv_items::AllItems())
        if (auto v = card.normal.nv.Value(item)) values[item] = *v;
    return values;
}

}  // namespace

class DownloadJobTest : public DownloadJobFixture {
protected:
    // Every write of NV item 22 the card received, in order.
    void RecordItem22Writes(SimCard& card) {
        WithCard(card, [&](VirtualCard& c) {
            c.intercept = [this](const std::vector<uint8_t>& packet, CardOutput&) {
                if (packet.size() >= 3 + 128 && packet[0] == kNvWriteCode && packet[1] == 22 && packet[2] == 0) {
                    std::lock_guard<std::mutex> lock(writesMutex_);
                    item22Writes_.emplace_back(packet.begin() + 3, packet.begin() + 3 + 128);
                }
                return false;
            };
        });
    }
    std::vector<std::vector<uint8_t>> Item22Writes() {
        std::lock_guard<std::mutex> lock(writesMutex_);
        return item22Writes_;
    }
    // The flash holds the partition table and exactly these images, each whole.
    void ExpectFlashHolds(SimCard& card, int line, const std::vector<ImageFile>& images) {
        const std::string root = host_->Line(line).settings.firmwareDir;
        WithCard(card, [&](VirtualCard& c) {
            EXPECT_EQ(c.flash.partitionTable, ReadBytes(root + "/partition.mbn"));
            EXPECT_EQ(c.flash.images.size(), images.size());
            for (const ImageFile& image : images) {
                EXPECT_EQ(c.flash.Contents(image.type), ReadBytes(root + "/" + image.name)) << image.name;
                EXPECT_TRUE(c.flash.HasImage(image.type) && c.flash.images.at(image.type).closed) << image.name;
            }
        });
    }
    static const std::vector<ImageFile>& BaseImages() {
        static const std::vector<ImageFile> images = {{"dbl.mbn", 15}, {"fsbl.mbn", 17}, {"osbl.mbn", 16},
                                                      {"amss.mbn", 5}, {"dsp1.mbn", 13}, {"dsp2.mbn", 18}};
        return images;
    }
    static std::vector<ImageFile> With(std::vector<ImageFile> images, std::initializer_list<ImageFile> more) {
        images.insert(images.end(), more);
        return images;
    }

    std::mutex writesMutex_;
    std::vector<std::vector<uint8_t>> item22Writes_;
};

// The main road: NV handling 2, one efs.mbn.
TEST_F(DownloadJobTest, FullDownloadKeepsTheCardsDataAndRecordsTheUpgrade) {
    UseRelease(0);
    SimCard& card = PlugCard(0);
    ReadyLine(0);
    RecordItem22Writes(card);
    auto nvBefore = WithCard(card, [](VirtualCard& c) { return NvSnapshot(c); });
    auto rfBefore = WithCard(card, [](VirtualCard& c) { return c.normal.efs.files; });
    auto item22 = nvBefore.at(22);

    const uint32_t started = Clock::NowMs();
    RunJob(0);
    const uint32_t tookSeconds = Clock::Since(started) / 1000;

    ExpectFlashHolds(card, 0, With(BaseImages(), {{"efs.mbn", 11}}));
    WithCard(card, [&](VirtualCard& c) {
        EXPECT_EQ(c.personality, VirtualCard::Personality::Normal);
        EXPECT_TRUE(NvSnapshot(c) == nvBefore);
        EXPECT_TRUE(c.normal.efs.files == rfBefore);
        EXPECT_EQ(c.normal.downloadSwitch, 0);
        EXPECT_EQ(c.normal.autorun, 1);
        EXPECT_TRUE(c.normal.xcdrunAutorun);
        EXPECT_TRUE(c.normal.xcdrunAutorunKept);
    });

    // Item 22 goes back first with bytes 22 to 49 zeroed, then whole from the backup.
    auto writes = Item22Writes();
    ASSERT_GE(writes.size(), 2u);
    std::vector<uint8_t> zeroed(item22.begin(), item22.end());
    std::fill(zeroed.begin() + 22, zeroed.begin() + 50, 0);
    EXPECT_EQ(writes.front(), zeroed);
    EXPECT_EQ(writes.back(), std::vector<uint8_t>(item22.begin(), item22.end()));

    // The success record, counted once.
    std::string store = DecryptedStore();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(store, m,
                                  std::regex("(^|\n)B104V02, Kestrel_DC_4417_4417AV1\\.00\\.00, T:, T:351234567890124, "
                                             "T:, T:, KESTREL_B104V02, KESTREL_B104V02, [0-9:]{19}, [0-9:]{19}, YES, "
                                             "WD-JOBTEST\r\n$")))
        << store;
    std::string now, all;
    host_->Counters().FormatCounts(now, all);
    EXPECT_EQ(now, "1/1");
    EXPECT_EQ(all, "1/1");

    // The status texts in order (the log starts with its header at the panel phase), and the success text with the time
    // the job took.
    const std::vector<std::string> expected = {"Version Check...",
                                               "create NV directory success!",
                                               "switch to DownLoad mode...",
                                               "Download armprg.bin...",
                                               "skip to armprg...",
                                               "enter security mode...",
                                               "Download partition.mbn...",
                                               "Download dbl.mbn file...",
                                               "Download fsbl.mbn file...",
                                               "Download osbl.mbn file...",
                                               "Download amss.mbn file...",
                                               "Download dsp1.mbn file...",
                                               "Download dsp2.mbn file...",
                                               "Download efs.mbn file...",
                                               "reset modem...",
                                               "Restore NV",
                                               "Write record success.",
                                               "Close down mode ...",
                                               "Enable auto run ...."};
    std::string log = host_->logs.Buffer(0);
    EXPECT_NE(log.find(host_->Line(0).settings.firmwareDir), std::string::npos) << "the log header";
    size_t at = 0;
    for (const auto& text : expected) {
        size_t found = log.find(text, at);
        ASSERT_NE(found, std::string::npos) << text << " missing or out of order in:\n" << log;
        at = found + text.size();
    }
    const std::string last = LastMessage(0);
    ASSERT_TRUE(std::regex_match(last, m, std::regex("Line1 success!  It cost (\\d+) minutes and (\\d+) seconds")))
        << last;
    const int seconds = std::stoi(m[1]) * 60 + std::stoi(m[2]);
    EXPECT_LE(seconds, static_cast<int>(tookSeconds));
    EXPECT_GE(seconds + 30, static_cast<int>(tookSeconds)) << "measured from the end of the card checks";
    EXPECT_TRUE(host_->HasEvent(0, "status Pass"));
    EXPECT_EQ(Progress(0).back(), 100);
    EXPECT_TRUE(host_->Line(0).jobFinished);
    EXPECT_FALSE(host_->Line(0).busy.load());
    EXPECT_EQ(host_->watchResumes.load(), 1);
}
