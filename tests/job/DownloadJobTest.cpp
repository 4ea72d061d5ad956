// The download job end to end against virtual cards that re-enumerate like real ones:
// the flash compared with the release, the NV data kept, the records, the end texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <regex>

#include "DownloadJobFixture.h"
#include "job/DownloadJobTexts.h"
#include "nv/NvItemList.h"
#include "records/UpgradeCounters.h"

namespace {

struct ImageFile {
    const char* name;
    uint8_t type;
};

// The card's history without its NV and file entries: the steps that change its state.
// A command sent again after a late answer reaches the card twice; it counts once.
std::vector<std::string> Steps(const std::vector<std::string>& history) {
    std::vector<std::string> steps;
    for (const std::string& entry : history) {
        if (entry.rfind("nv ", 0) == 0 || entry.rfind("efs ", 0) == 0) continue;
        if (steps.empty() || steps.back() != entry) steps.push_back(entry);
    }
    return steps;
}

// The first NV or file change in the history.
std::string FirstNvOrFileWrite(const std::vector<std::string>& history) {
    for (const std::string& entry : history)
        if (entry.rfind("nv write", 0) == 0 || entry.rfind("efs write", 0) == 0) return entry;
    return {};
}

// Where the entry first stands in the history; npos when it never does.
size_t First(const std::vector<std::string>& history, const std::string& entry) {
    auto it = std::find(history.begin(), history.end(), entry);
    return it == history.end() ? std::string::npos : static_cast<size_t>(it - history.begin());
}

// Whether the entry stands somewhere strictly between the two places.
bool Between(const std::vector<std::string>& history, const std::string& entry, size_t after, size_t before) {
    for (size_t i = after + 1; i < before && i < history.size(); ++i)
        if (history[i] == entry) return true;
    return false;
}

std::string Dump(const std::vector<std::string>& history) {
    std::string text;
    for (const std::string& entry : history) text += entry + "\n";
    return text;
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

// The main road: NV handling 2, one efs.mbn, a card that has to be prepared for the
// download. Each phase's effect is checked on the card, in the order the job makes them.
TEST_F(DownloadJobTest, FullDownloadKeepsTheCardsDataAndRecordsTheUpgrade) {
    UseRelease(0);
    SimCard& card = PlugCard(0);
    ReadyLine(0);
    RecordItem22Writes(card);
    WithCard(card, [](VirtualCard& c) {
        c.normal.downloadSwitchQueryStatus = 1;
        c.history.Clear();
    });
    auto nvBefore = WithCard(card, [](VirtualCard& c) { return NvSnapshot(c); });
    auto rfBefore = WithCard(card, [](VirtualCard& c) { return c.normal.efs.files; });
    auto item22 = nvBefore.at(22);

    const uint32_t started = Clock::NowMs();
    RunJob(0);
    const uint32_t tookSeconds = Clock::Since(started) / 1000;

    // The card's steps in the job's order: prepared for the download (download switch
    // on, auto-run off by the vendor command and both AT settings, offline, reset); into
    // the downloader and the loader; the partition table and every image whole, one
    // after the other; the loader's reset; offline and back for the NV restore; the
    // switches put back.
    const std::vector<std::string> history = History(card);
    EXPECT_EQ(Steps(history), (std::vector<std::string>{"download switch query",
                                                        "download switch 1",
                                                        "autorun 0",
                                                        "AT+XCDRUN=E",
                                                        "AT+XCDRUN=8",
                                                        "offline",
                                                        "reset",
                                                        "offline",
                                                        "downloader",
                                                        "loader",
                                                        "partition table",
                                                        "image open 15",
                                                        "image closed 15",
                                                        "image open 17",
                                                        "image closed 17",
                                                        "image open 16",
                                                        "image closed 16",
                                                        "image open 5",
                                                        "image closed 5",
                                                        "image open 13",
                                                        "image closed 13",
                                                        "image open 18",
                                                        "image closed 18",
                                                        "image open 11",
                                                        "image closed 11",
                                                        "loader reset",
                                                        "offline",
                                                        "online",
                                                        "download switch 0",
                                                        "autorun 1",
                                                        "AT+XCDRUN=F",
                                                        "AT+XCDRUN=9"}))
        << Dump(history);
    ExpectFlashHolds(card, 0, With(BaseImages(), {{"efs.mbn", 11}}));

    // The NV data around the flash: item 22 kept and every NV item and RF file read for
    // the backup after the card's reset and before the downloader; after the loader's
    // reset item 22 goes back first, then every item and RF file, all before the
    // switches are put back.
    const size_t prepared = First(history, "reset");
    const size_t intoDownloader = First(history, "downloader");
    const size_t restarted = First(history, "loader reset");
    const size_t switchedBack = First(history, "download switch 0");
    ASSERT_NE(switchedBack, std::string::npos) << Dump(history);
    EXPECT_TRUE(Between(history, "nv read 22", prepared, intoDownloader));
    EXPECT_EQ(FirstNvOrFileWrite(history), "nv write 22");
    EXPECT_LT(restarted, First(history, "nv write 22"));
    for (const auto& [item, value] : nvBefore) {
        const std::string number = std::to_string(item);
        EXPECT_TRUE(Between(history, "nv read " + number, prepared, intoDownloader)) << "backup of item " << number;
        if (item == 1) continue;  // read-only: the card refuses it
        EXPECT_TRUE(Between(history, "nv write " + number, restarted, switchedBack)) << "restore of item " << number;
    }
    for (const auto& [path, content] : rfBefore) {
        EXPECT_TRUE(Between(history, "efs read " + path, prepared, intoDownloader)) << "backup of " << path;
        EXPECT_TRUE(Between(history, "efs write " + path, restarted, switchedBack)) << "restore of " << path;
    }

    WithCard(card, [&](VirtualCard& c) {
        EXPECT_EQ(c.personality, VirtualCard::Personality::Normal);
        EXPECT_TRUE(NvSnapshot(c) == nvBefore);
        EXPECT_TRUE(c.normal.efs.files == rfBefore);
        EXPECT_EQ(c.normal.downloadSwitch, 0);
        EXPECT_EQ(c.normal.autorun, 1);
        EXPECT_TRUE(c.normal.xcdrunAutorun);
        EXPECT_TRUE(c.normal.xcdrunAutorunKept);
    });

    // Item 22 goes back with bytes 22 to 49 zeroed, then whole from the backup.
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

// Three download-switch queries go out whatever they answer, and the third answer alone
// decides whether the card is prepared: download switch on, auto-run off (the vendor
// command, then both AT settings), offline and reset, in that order. A card left as it
// is still gets the wait and the port search before the job goes on.
TEST_F(DownloadJobTest, ThirdDownloadSwitchAnswerDecidesWhetherTheCardIsPrepared) {
    const std::vector<std::string> prepared = {"download switch query",
                                               "download switch 1",
                                               "autorun 0",
                                               "AT+XCDRUN=E",
                                               "AT+XCDRUN=8",
                                               "offline",
                                               "reset",
                                               "offline",
                                               "downloader"};
    const std::vector<std::string> leftAsItIs = {"download switch query", "offline", "downloader"};
    struct Case {
        std::deque<uint8_t> statuses;  // of the three queries
        bool prepares;
    } cases[] = {{{1, 1, 1}, true}, {{0, 0, 1}, true}, {{1, 1, 0}, false}};
    int line = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(line + 1));
        UseRelease(line);
        SimCard& card = PlugCard(line);
        ReadyLine(line);
        WithCard(card, [&](VirtualCard& v) {
            v.normal.downloadSwitchQueryStatuses = c.statuses;
            v.history.Clear();
        });
        RunJob(line);
        EXPECT_EQ(LastMessage(line).rfind("Line" + std::to_string(line + 1) + " success!", 0), 0u) << LastMessage(line);

        const std::vector<std::string> history = History(card);
        EXPECT_EQ(std::count(history.begin(), history.end(), "download switch query"), 3);
        const std::vector<std::string>& expected = c.prepares ? prepared : leftAsItIs;
        std::vector<std::string> steps = Steps(history);
        steps.resize(std::min(steps.size(), expected.size()));
        EXPECT_EQ(steps, expected) << Dump(history);

        const auto texts = Messages(line);
        for (const char* text : {"Change to down mode...", "Disable auto run...", "Reset modem..."})
            EXPECT_EQ(std::count(texts.begin(), texts.end(), text), c.prepares ? 1 : 0) << text;
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "Searching port..."), 1);
        const auto progress = Progress(line);
        for (int value : {3, 4}) EXPECT_EQ(std::count(progress.begin(), progress.end(), value), 1) << value;
        ++line;
    }
}
