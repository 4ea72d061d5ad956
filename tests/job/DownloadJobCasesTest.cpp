// The download job's other roads: the EFS layouts, the NV handlings, the two gates, a
// card met in the downloader or the loader, failing passes, stops, pulled cards, and
// four lines at once.
#include <gtest/gtest.h>

#include <thread>

#include "DownloadJobFixture.h"
#include "job/DownloadImages.h"
#include "job/DownloadJobTexts.h"
#include "job/JobTexts.h"
#include "job/LineNvHost.h"
#include "job/NvJobs.h"
#include "nv/NvBackup.h"
#include "nv/NvBackupFile.h"
#include "nv/NvItemList.h"
#include "records/UpgradeCounters.h"

namespace {

constexpr uint8_t kStreamOpen = 0x1B;
constexpr uint8_t kStreamWrite = 0x07;
constexpr uint8_t kStreamPartitionTable = 0x19;

std::set<uint8_t> FlashTypes(VirtualCard& card) {
    std::set<uint8_t> types;
    for (const auto& [type, image] : card.flash.images) types.insert(type);
    return types;
}

bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace

// The image plan: the EFS layouts, the cefs split and the plan without EFS images.
TEST(DownloadImagePlanTest, LayoutsAndSplits) {
    LineSettings s;
    s.dsp2ImagePath = "dsp2";
    s.efsImagePath = "efs";
    s.cefsAppsImagePath = "apps";
    using O = ImageSizeOrder;
    struct Case {
        bool downloadEfs;
        bool single;
        ImageSizeOrder sizeOrder;                                  // used only with two EFS images
        std::vector<std::tuple<std::string, int, int, int>> tail;  // path, type, start, end
    };
    const Case cases[] = {
        {false, true, O::FirstLarger, {{"dsp2", 18, 35, 80}}},
        {true, true, O::FirstLarger, {{"dsp2", 18, 35, 55}, {"efs", 11, 55, 80}}},
        {true, false, O::FirstLarger, {{"dsp2", 18, 35, 55}, {"efs", 9, 55, 77}, {"apps", 11, 77, 80}}},
        {true, false, O::FirstNotLarger, {{"dsp2", 18, 35, 55}, {"efs", 9, 55, 58}, {"apps", 11, 59, 80}}},
        {true, false, O::SecondUnreadable, {{"dsp2", 18, 35, 55}, {"efs", 9, 55, 70}, {"apps", 11, 71, 80}}},
        {true, false, O::FirstUnreadable, {{"dsp2", 18, 35, 55}, {"efs", 9, 55, 70}, {"apps", 11, 71, 80}}},
    };
    for (const Case& c : cases) {
        auto plan = DownloadImagePlan(s, c.downloadEfs, c.single, c.sizeOrder);
        ASSERT_EQ(plan.size(), 5 + c.tail.size());
        EXPECT_EQ(plan[0].type, 15);
        EXPECT_EQ(plan[3].type, 5);
        EXPECT_EQ(plan[3].progressStart, 27);
        EXPECT_EQ(plan[3].progressEnd, 32);
        for (size_t i = 0; i < c.tail.size(); ++i) {
            const DownloadImage& image = plan[5 + i];
            EXPECT_EQ(image.path, std::get<0>(c.tail[i]));
            EXPECT_EQ(image.type, std::get<1>(c.tail[i]));
            EXPECT_EQ(image.progressStart, std::get<2>(c.tail[i]));
            EXPECT_EQ(image.progressEnd, std::get<3>(c.tail[i]));
        }
    }
}

class DownloadJobCasesTest : public DownloadJobFixture {
protected:
    SimCard& ReadyCard(int line = 0, const std::string& imei = "") {
        SimCard& card = PlugCard(line, imei);
        ReadyLine(line);
        return card;
    }
    void ExpectFlashIsTheRelease(SimCard& card, int line, const std::map<uint8_t, std::string>& images) {
        const std::string root = host_->Line(line).settings.firmwareDir;
        WithCard(card, [&](VirtualCard& c) {
            std::set<uint8_t> types;
            for (const auto& [type, name] : images) {
                types.insert(type);
                EXPECT_EQ(c.flash.Contents(type), ReadBytes(root + "/" + name)) << name;
            }
            EXPECT_EQ(FlashTypes(c), types);
        });
    }
    std::map<uint8_t, std::string> Base() {
        return {{15, "dbl.mbn"}, {17, "fsbl.mbn"}, {16, "osbl.mbn"},
                {5, "amss.mbn"}, {13, "dsp1.mbn"}, {18, "dsp2.mbn"}};
    }
    // A two-image EFS release whose smaller image has two blocks and the larger twelve:
    // the two splits then show different values (with the split the other way round the
    // smaller cefs.mbn would end at 77 and no 58 or 59 would show; the larger would end
    // at 58 and no 77 would show).
    void UseTwoImageEfsRelease(GeneratedRelease::EfsLayout layout) {
        GeneratedRelease release;
        release.layout = layout;
        release.amssBytes = 24 * 1024;
        release.smallEfsBytes = 2 * 1024;
        std::string error;
        ASSERT_TRUE(release.Write((dir_ / "release").string(), error)) << error;
        UseRelease(0, layout);
    }
    // The progress values shown from the status text up to the next one.
    std::vector<int> ProgressAfter(int line, const std::string& text) {
        std::vector<int> values;
        bool inside = false;
        for (const auto& e : host_->Events(line)) {
            if (e.rfind("message ", 0) == 0)
                inside = e.substr(8) == text;
            else if (inside && e.rfind("progress ", 0) == 0)
                values.push_back(std::stoi(e.substr(9)));
        }
        return values;
    }
    // An image's slice of the progress bar: it starts at start, ends at end and stays within.
    static void ExpectSlice(const std::vector<int>& values, int start, int end, const std::string& image) {
        ASSERT_FALSE(values.empty()) << image;
        EXPECT_EQ(values.front(), start) << image;
        EXPECT_EQ(values.back(), end) << image;
        EXPECT_EQ(*std::min_element(values.begin(), values.end()), start) << image;
        EXPECT_EQ(*std::max_element(values.begin(), values.end()), end) << image;
    }
    std::string Passed(int line = 0) { return "Line" + std::to_string(line + 1) + " success!"; }
    bool EndedWith(int line, const std::string& prefix) { return LastMessage(line).rfind(prefix, 0) == 0; }
};

TEST_F(DownloadJobCasesTest, TwoImageEfsWithTheSmallerCefsAndWithoutEfs) {
    UseTwoImageEfsRelease(GeneratedRelease::EfsLayout::kCefsSmaller);
    SimCard& card = ReadyCard();
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    auto images = Base();
    images[9] = "cefs.mbn";
    images[11] = "cefs_apps.mbn";
    ExpectFlashIsTheRelease(card, 0, images);
    ExpectSlice(ProgressAfter(0, "Download cefs.mbn file..."), 55, 58, "cefs.mbn");
    ExpectSlice(ProgressAfter(0, "Download cefs_app.mbn file..."), 59, 80, "cefs_apps.mbn");

    // The same card again with the EFS images left out: dsp2.mbn runs to 80.
    WithCard(card, [](VirtualCard& c) { c.flash = CardFlash{}; });
    host_->options.downloadEfs = false;
    ReadyLine(0);
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    ExpectFlashIsTheRelease(card, 0, Base());
}

TEST_F(DownloadJobCasesTest, TwoImageEfsWithTheLargerCefs) {
    UseTwoImageEfsRelease(GeneratedRelease::EfsLayout::kCefsLarger);
    SimCard& card = ReadyCard();
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    auto images = Base();
    images[9] = "cefs.mbn";
    images[11] = "cefs_apps.mbn";
    ExpectFlashIsTheRelease(card, 0, images);
    ExpectSlice(ProgressAfter(0, "Download cefs.mbn file..."), 55, 77, "cefs.mbn");
    ExpectSlice(ProgressAfter(0, "Download cefs_app.mbn file..."), 77, 80, "cefs_apps.mbn");
}

// NV handling 0: no NV directory, no backup, but the challenge and item 22 still run;
// item 22 keeps its zeroed bytes.
TEST_F(DownloadJobCasesTest, NvHandlingZeroTouchesNoNvDirectory) {
    UseRelease(0);
    host_->Line(0).settings.nvDir = (dir_ / "untouched").string();
    host_->Line(0).settings.nvBackupPath = (dir_ / "untouched/Channel1.nvm").string();
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = ReadyCard();
    auto item22 = WithCard(card, [](VirtualCard& c) { return *c.normal.nv.Value(22); });
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "untouched"));
    std::fill(item22.begin() + 22, item22.begin() + 50, 0);
    WithCard(card, [&](VirtualCard& c) {
        EXPECT_GT(c.normal.challengeAnswers, 0);
        EXPECT_EQ(*c.normal.nv.Value(22), item22);
    });
    EXPECT_FALSE(Contains(Messages(0), "Restore NV"));
}

// NV handling 1 restores the RF parameters but never writes the IMEI item.
TEST_F(DownloadJobCasesTest, NvHandlingOneLeavesTheImeiItemUnwritten) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::RfOnly;
    SimCard& card = ReadyCard();
    std::atomic<int> imeiWrites{0};
    WithCard(card, [&](VirtualCard& c) {
        c.intercept = [&](const std::vector<uint8_t>& p, CardOutput&) {
            if (p.size() > 3 && p[0] == kNvWriteCode && p[1] == (550 & 0xFF) && p[2] == (550 >> 8)) ++imeiWrites;
            return false;
        };
    });
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    EXPECT_EQ(imeiWrites.load(), 0);
    EXPECT_TRUE(Contains(Messages(0), "Restore NV"));
}

// NV handling 3: nothing backed up, the default NV file written afterwards, all but its
// IMEI item: the card keeps its own IMEI.
TEST_F(DownloadJobCasesTest, NvHandlingThreeWritesTheDefaultNvFile) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::DefaultNvFile;
    SimCard& card = ReadyCard();
    const auto ownImei = WithCard(card, [](VirtualCard& c) { return c.normal.nv.Value(550); });
    NvStore other;
    other.SetImei("490154203237518");
    std::string file;
    for (uint16_t item : {uint16_t{22}, uint16_t{550}}) {
        nv_file::NvRecord record;
        record.item = item;
        other.Read(item, record.data);
        if (item == 22) record.data.fill(0x22);
        nv_file::AppendRecord(record, file);
    }
    {
        std::ofstream out(host_->Line(0).settings.defaultNvPath, std::ios::binary);
        out << file;
    }
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    EXPECT_FALSE(std::filesystem::exists(host_->Line(0).settings.nvBackupPath));
    EXPECT_TRUE(Contains(Messages(0), "Load NV "));
    WithCard(card, [&](VirtualCard& c) {
        EXPECT_EQ(c.normal.nv.Value(550), ownImei);
        EXPECT_NE(c.normal.nv.Value(550), other.Value(550));
        EXPECT_EQ((*c.normal.nv.Value(22))[0], 0x22);
    });
}

// The two gates end through EndLineJob with their message boxes; the card is untouched.
TEST_F(DownloadJobCasesTest, ImeiAndVersionGatesTouchNothing) {
    struct Case {
        const char* imei;
        const char* version;
        const BilingualText& text;
    };
    const Case cases[] = {
        {"000000000000000", "KESTREL_B104V02", kNoImei},
        {"351234567890124", "OTHER_B999V01", kVersionNotMatching},
    };
    UseRelease(0);
    Clock::SetScale(0.003);  // fifty IMEI cycles of up to 6 s
    for (const Case& c : cases) {
        SimCard& card = PlugCard(0, c.imei);
        WithCard(card, [&](VirtualCard& v) { v.normal.versions[8] = c.version; });
        ReadyLine(0);
        const size_t boxes = host_->front.MessageTexts().size();
        RunJob(0);
        EXPECT_EQ(LastMessage(0), c.text.english);
        ASSERT_EQ(host_->front.MessageTexts().size(), boxes + 1);
        EXPECT_EQ(host_->front.MessageTexts().back(), c.text.english);
        EXPECT_TRUE(host_->HasEvent(0, "status Fail"));
        WithCard(card, [](VirtualCard& v) {
            EXPECT_TRUE(v.flash.images.empty());
            EXPECT_EQ(v.personality, VirtualCard::Personality::Normal);
            EXPECT_EQ(v.normal.downloadSwitch, 0);
            EXPECT_FALSE(v.normal.challenge.has_value());
        });
        EXPECT_FALSE(host_->Line(0).busy.load());
        host_->Line(0).link.Port().Close();
        host_->Line(0).at.Port().Close();
        card.Detach();
    }
    std::string now, all;
    host_->Counters().FormatCounts(now, all);
    EXPECT_EQ(all, "0/0") << "the gates count no attempt";
}

// A card left in the downloader is recovered: the gates and the NV phase are skipped,
// the loader written, the release flashed, and its NV restored from its earlier backup
// (checked against its IMEI).
TEST_F(DownloadJobCasesTest, CardMetInTheDownloaderIsRecovered) {
    UseRelease(0);
    SimCard& card = ReadyCard();
    LineNvHost nvHost(*host_);
    std::filesystem::create_directories(host_->Line(0).settings.nvDir);
    ASSERT_TRUE(NvBackup(nvHost, host_->Line(0).link, 0, host_->Line(0).settings.nvBackupPath));
    auto nvBefore = WithCard(card, [](VirtualCard& c) { return NvSnapshot(c); });
    LineSteps steps(*host_, 0);
    ASSERT_TRUE(steps.SwitchToDownloadMode());
    steps.IdentifyCardMode();
    ASSERT_TRUE(host_->Line(0).inDmssMode);

    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    auto texts = Messages(0);
    EXPECT_FALSE(Contains(texts, kSwitchToDownloadMode.english));
    EXPECT_FALSE(Contains(texts, "create NV directory success!"));
    EXPECT_TRUE(Contains(texts, kDownloadArmprg.english));
    EXPECT_TRUE(host_->front.MessageTexts().empty());
    ExpectFlashIsTheRelease(card, 0, [&] {
        auto images = Base();
        images[11] = "efs.mbn";
        return images;
    }());
    WithCard(card, [&](VirtualCard& c) { EXPECT_TRUE(NvSnapshot(c) == nvBefore); });
}

// A card met running the loader: straight to the loader's NOP, no loader written.
TEST_F(DownloadJobCasesTest, CardMetInTheLoaderSkipsToTheLoadersNop) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = ReadyCard();
    LineSteps steps(*host_, 0);
    ASSERT_TRUE(steps.SwitchToDownloadMode());
    ASSERT_TRUE(steps.LoadLoader());
    ASSERT_TRUE(steps.StartLoader());
    steps.IdentifyCardMode();
    ASSERT_TRUE(host_->Line(0).inLoaderMode);
    const size_t loaderWrites = WithCard(card, [](VirtualCard& c) { return c.downloader.writes.size(); });

    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    EXPECT_FALSE(Contains(Messages(0), kDownloadArmprg.english));
    WithCard(card, [&](VirtualCard& c) {
        EXPECT_EQ(c.downloader.writes.size(), loaderWrites);
        EXPECT_EQ(FlashTypes(c).size(), 7u);
    });
}

// Lost and late block answers are sent again by the image writer; a pass refused at
// amss.mbn starts again from the partition table and passes.
TEST_F(DownloadJobCasesTest, LostAcksAndAPassFailingAtAmss) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = ReadyCard();
    WithCard(card, [&](VirtualCard& c) {
        c.loader.faults.dropAck = {0, 2048, 8192};
        c.loader.faults.ackLate = {1024, 4096};
    });
    // Every open of amss.mbn in the first pass is refused; the partition tables (one per
    // pass) are counted.
    std::atomic<int> tables{0};
    WithCard(card, [&](VirtualCard& c) {
        c.intercept = [&c, &tables](const std::vector<uint8_t>& p, CardOutput&) {
            if (!p.empty() && p[0] == kStreamPartitionTable) ++tables;
            if (p.size() >= 2 && p[0] == kStreamOpen && p[1] == 5 && tables.load() == 1)
                c.loader.faults.refuseOpens = 1;
            return false;
        };
    });
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    auto texts = Messages(0);
    EXPECT_TRUE(Contains(texts, kDownloadFailTryAgain.english)) << testing::PrintToString(texts);
    EXPECT_TRUE(Contains(texts, kCommunicateAgain.english));
    EXPECT_EQ(tables.load(), 2);
    auto images = Base();
    images[11] = "efs.mbn";
    ExpectFlashIsTheRelease(card, 0, images);
}

// Three failing passes: result 4, the card reset, a failure record and a counted attempt.
TEST_F(DownloadJobCasesTest, ThreeFailingPassesEndWithResultFour) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = ReadyCard();
    WithCard(card, [](VirtualCard& c) {
        c.intercept = [&c](const std::vector<uint8_t>& p, CardOutput&) {
            if (p.size() >= 2 && p[0] == kStreamOpen) c.loader.faults.refuseOpens = 1;
            return false;
        };
    });
    const uint32_t appearances = card.Appearances();
    RunJob(0);
    EXPECT_EQ(LastMessage(0), kDownloadFail.english);
    EXPECT_TRUE(host_->HasEvent(0, "status Fail"));
    EXPECT_FALSE(host_->Line(0).jobFinished);
    std::string now, all;
    host_->Counters().FormatCounts(now, all);
    EXPECT_EQ(all, "0/1");
    EXPECT_NE(DecryptedStore().find(", NO, WD-JOBTEST"), std::string::npos);
    // The station reset the loader: the card comes back on the bus in its normal firmware.
    for (int i = 0; i < 200 && card.Appearances() == appearances; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GT(card.Appearances(), appearances);
}

// The stop button during the image writer ends the job as a failed download, shown as
// stopped.
TEST_F(DownloadJobCasesTest, StopDuringTheImageWriterEndsTheJob) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = ReadyCard();
    LineContext& ctx = host_->Line(0);
    WithCard(card, [&](VirtualCard& c) {
        c.intercept = [&ctx, writes = 0](const std::vector<uint8_t>& p, CardOutput&) mutable {
            if (!p.empty() && p[0] == kStreamWrite && ++writes == 20) ctx.stopRequested = true;
            return false;
        };
    });
    RunJob(0);
    EXPECT_EQ(LastMessage(0), kDownloadFail.english);
    EXPECT_TRUE(host_->HasEvent(0, "status Stopped"));
    EXPECT_FALSE(ctx.busy.load());
}

// A card pulled out while the job waits for it after the reset: the stop ends the
// endless search, and the job, as a failed download.
TEST_F(DownloadJobCasesTest, CardPulledOutAfterTheResetAndAStop) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    SimCard& card = ReadyCard();
    std::thread puller([&] {
        while (!host_->HasEvent(0, "message " + std::string(kResetModemAfter.english)))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        card.Detach();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        host_->Line(0).stopRequested = true;
    });
    RunJob(0);
    puller.join();
    EXPECT_EQ(LastMessage(0), kDownloadFail.english);
    EXPECT_TRUE(host_->HasEvent(0, "status Stopped"));
    EXPECT_FALSE(host_->Line(0).busy.load());
}

// Four lines, four cards, all at once: each card gets the release and keeps its own
// data, and no two lines are between the switch to the downloader and finding the
// card there at the same time (the mode-switch lock).
TEST_F(DownloadJobCasesTest, FourLinesAtOnce) {
    Clock::SetScale(0.05);
    constexpr int kLines = 4;
    const char* imeis[kLines] = {"351234567890124", "490154203237518", "356938035643809", "359881030314356"};
    std::vector<SimCard*> cards;
    std::vector<std::map<uint16_t, NvStore::Data>> before;
    for (int line = 0; line < kLines; ++line) {
        UseRelease(line);
        cards.push_back(&ReadyCard(line, imeis[line]));
        before.push_back(WithCard(*cards.back(), [](VirtualCard& c) { return NvSnapshot(c); }));
    }

    // Switch intervals: from the card's switch into the downloader until its line found
    // the card there.
    std::mutex m;
    std::vector<std::pair<uint64_t, uint64_t>> intervals(kLines, {0, 0});
    for (int line = 0; line < kLines; ++line) {
        WithCard(*cards[line], [&, line](VirtualCard& c) {
            auto chained = c.onEvent;
            c.onEvent = [&, line, chained](VirtualCard::Event e) {
                if (e == VirtualCard::Event::SwitchedToDownloader) {
                    std::lock_guard<std::mutex> lock(m);
                    intervals[static_cast<size_t>(line)].first = Clock::NowMs64();
                }
                if (chained) chained(e);
            };
        });
    }
    auto find = host_->findPorts;
    host_->findPorts = [&, find](int line) {
        bool found = find(line);
        bool inDownloader = WithCard(*cards[static_cast<size_t>(line)], [](VirtualCard& c) {
            return c.personality == VirtualCard::Personality::Downloader;
        });
        std::lock_guard<std::mutex> lock(m);
        auto& interval = intervals[static_cast<size_t>(line)];
        if (found && inDownloader && interval.first != 0 && interval.second == 0) interval.second = Clock::NowMs64();
        return found;
    };

    std::vector<std::thread> jobs;
    jobs.reserve(kLines);
    for (int line = 0; line < kLines; ++line) jobs.emplace_back([&, line] { RunJob(line); });
    for (auto& job : jobs) job.join();

    for (int line = 0; line < kLines; ++line) {
        EXPECT_TRUE(EndedWith(line, Passed(line))) << line << ": " << LastMessage(line);
        WithCard(*cards[static_cast<size_t>(line)], [&](VirtualCard& c) {
            EXPECT_TRUE(NvSnapshot(c) == before[static_cast<size_t>(line)]) << line;
            EXPECT_EQ(FlashTypes(c).size(), 7u);
            EXPECT_EQ(c.flash.Contents(5), ReadBytes(host_->Line(line).settings.amssImagePath));
        });
    }
    for (int a = 0; a < kLines; ++a) {
        ASSERT_NE(intervals[a].second, 0u) << a;
        for (int b = a + 1; b < kLines; ++b) {
            bool apart = intervals[a].second <= intervals[b].first || intervals[b].second <= intervals[a].first;
            EXPECT_TRUE(apart) << "lines " << a + 1 << " and " << b + 1 << " switched at once";
        }
    }
    std::string now, all;
    host_->Counters().FormatCounts(now, all);
    EXPECT_EQ(all, "4/4");
}

// A card that takes 2 ms to answer each request on a 1 MB/s link: the download and
// the Backup NV and Restore NV jobs pass as they do against an instant card.
TEST_F(DownloadJobCasesTest, SlowCardOnALimitedLinkPassesTheDownloadAndTheNvJobs) {
    UseRelease(0);
    SimCard& card = PlugCard(0);
    card.SetReplyLatencyMs(2);
    card.SetLinkBandwidth(1000000);
    const auto nvBefore = WithCard(card, [](VirtualCard& c) { return NvSnapshot(c); });
    ReadyLine(0);
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    auto images = Base();
    images[11] = "efs.mbn";
    ExpectFlashIsTheRelease(card, 0, images);
    WithCard(card, [&](VirtualCard& c) { EXPECT_TRUE(NvSnapshot(c) == nvBefore); });

    const std::pair<int (*)(JobHost&, int), BilingualText> nvJobs[] = {{RunBackupJob, kBackupNvSuccess},
                                                                       {RunRestoreJob, kRestoreNvSuccess}};
    for (const auto& [job, success] : nvJobs) {
        ReadyLine(0);
        host_->Line(0).busy = true;
        job(*host_, 0);
        EXPECT_EQ(LastMessage(0), success.english);
    }
    WithCard(card, [&](VirtualCard& c) { EXPECT_TRUE(NvSnapshot(c) == nvBefore); });
}

// One line, four cards in turn: each record names its own card. A card met in the
// downloader on a fresh line (as every `mcdl download` starts) and after another card
// is recorded with the IMEI it shows once back in its firmware; one whose IMEI cannot
// be read then, or that fails before it is back, with an empty IMEI, never the line's
// previous card's.
TEST_F(DownloadJobCasesTest, RecoveredCardsAreRecordedAsThemselves) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    struct Case {
        const char* imei;
        bool inDownloader;
        bool imeiUnreadable;
        bool passesFail;
        const char* recordedImei;
        const char* result;
    };
    const Case cases[] = {
        {"490154203237518", true, false, false, "490154203237518", "YES"},
        {"351234567890124", false, false, false, "351234567890124", "YES"},
        {"356938035643809", true, true, false, "", "YES"},
        {"359881030314356", true, false, true, "", "NO"},
    };
    for (const Case& c : cases) {
        SimCard& card = ReadyCard(0, c.imei);
        if (c.inDownloader) {
            LineSteps steps(*host_, 0);
            ASSERT_TRUE(steps.SwitchToDownloadMode());
            steps.IdentifyCardMode();
            ASSERT_TRUE(host_->Line(0).inDmssMode);
        }
        WithCard(card, [&](VirtualCard& v) {
            if (c.imeiUnreadable) v.normal.nv.SetInactive(550);
            if (c.passesFail) {
                v.intercept = [&v](const std::vector<uint8_t>& p, CardOutput&) {
                    if (p.size() >= 2 && p[0] == kStreamOpen) v.loader.faults.refuseOpens = 1;
                    return false;
                };
            }
        });
        RunJob(0);
        EXPECT_EQ(EndedWith(0, Passed()), !c.passesFail) << c.imei << ": " << LastMessage(0);
        host_->Line(0).link.Port().Close();
        host_->Line(0).at.Port().Close();
        card.Detach();
    }
    const std::string store = DecryptedStore();
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = store.find("\r\n", at)) != std::string::npos; at = end + 2)
        lines.push_back(store.substr(at, end - at));
    ASSERT_EQ(lines.size(), std::size(cases)) << store;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(std::string(", T:, T:") + cases[i].recordedImei + ", T:, T:, "), std::string::npos)
            << lines[i];
        EXPECT_NE(lines[i].find(std::string(", ") + cases[i].result + ", WD-JOBTEST"), std::string::npos) << lines[i];
    }
}

// The watch last met the card in the downloader, but it is back in its normal firmware
// when the job reaches the gates: the gates and the NV phase run as for any card.
TEST_F(DownloadJobCasesTest, CardBackInItsFirmwareByTheGatesPassesThemAsUsual) {
    UseRelease(0);
    ReadyCard(0, "490154203237518");
    host_->Line(0).inDmssMode = true;
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    auto texts = Messages(0);
    EXPECT_TRUE(Contains(texts, kSwitchToDownloadMode.english));
    EXPECT_TRUE(Contains(texts, "create NV directory success!"));
    EXPECT_TRUE(std::filesystem::exists(host_->Line(0).settings.nvBackupPath));
    EXPECT_NE(DecryptedStore().find(", T:490154203237518, T:, T:, KESTREL_B104V02, KESTREL_B104V02, "),
              std::string::npos)
        << DecryptedStore();
}

// A program directory without the record seed still records the job, without a
// question; a store that cannot be written leaves the card's Pass and keeps the report
// for after the job, with no message box during it.
TEST_F(DownloadJobCasesTest, SeedlessStationRecordsAndAnUnwritableStoreIsReportedAfterTheJob) {
    UseRelease(0);
    host_->options.nvHandling = NvHandling::None;
    host_->store.reset();
    std::filesystem::remove(recordPaths_.seed);
    std::filesystem::remove(recordPaths_.store);
    host_->store = std::make_unique<UpgradeRecordStore>(host_->front, recordPaths_, kPassword,
                                                        MachineIdentity(kMachine), Language::English);
    SimCard& card = ReadyCard(0, "490154203237518");
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    EXPECT_NE(DecryptedStore().find(", T:490154203237518, T:, T:, "), std::string::npos) << DecryptedStore();
    EXPECT_TRUE(Contains(Messages(0), "Write record success."));
    EXPECT_TRUE(host_->Line(0).recordFailure.empty());

    std::filesystem::remove(recordPaths_.store);
    std::filesystem::create_directory(recordPaths_.store);  // a store that cannot be read
    WithCard(card, [](VirtualCard& c) { c.flash = CardFlash{}; });
    const size_t messagesBefore = Messages(0).size();
    ReadyLine(0);
    RunJob(0);
    ASSERT_TRUE(EndedWith(0, Passed())) << LastMessage(0);
    EXPECT_TRUE(host_->HasEvent(0, "status Pass"));
    auto texts = Messages(0);
    EXPECT_FALSE(Contains({texts.begin() + static_cast<long>(messagesBefore), texts.end()}, "Write record success."));
    const std::string& report = host_->Line(0).recordFailure;
    EXPECT_EQ(report.rfind("Line1: the upgrade record of this card was not written!\n", 0), 0u) << report;
    EXPECT_NE(report.find("Error reading ciphertext!"), std::string::npos) << report;
    EXPECT_TRUE(host_->front.MessageTexts().empty());
    std::string now, all;
    host_->Counters().FormatCounts(now, all);
    EXPECT_EQ(all, "2/2");
}
