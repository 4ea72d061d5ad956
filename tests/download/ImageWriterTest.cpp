#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "download/ImageWriteReporter.h"
#include "download/ImageWriter.h"
#include "link/FrameCodec.h"
#include "platform/ByteOrder.h"
#include "tests/download/DownloadFixture.h"

namespace {

constexpr uint8_t kAmss = 5;

// Records what the writer reports. With each progress value it also notes the
// address of the block whose frame is in the link's request area at that moment:
// the block just sent.
class RecordingReporter : public ImageWriteReporter {
public:
    explicit RecordingReporter(const DiagLink& link) : link_(link) {}

    struct Line {
        std::string text;
        uint32_t clockMs;
    };
    std::vector<Line> lines;
    std::vector<int> progress;
    std::vector<int64_t> progressBlock;  // -1 when no stream write frame was in the area
    Language language = Language::English;
    int stopAtStep = -1;  // raise the stop request when this many steps were shown
    std::function<void(int)> onProgress;

    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& l : lines) t.push_back(l.text);
        return t;
    }

    void ReportLine(int, const std::string& text) override { lines.push_back({text, Clock::NowMs()}); }
    void ReportProgress(int, int value) override {
        progress.push_back(value);
        progressBlock.push_back(LastBlockAddress());
        if (onProgress) onProgress(value);
    }
    bool StopRequested(int) override { return stopAtStep >= 0 && static_cast<int>(progress.size()) - 1 >= stopAtStep; }
    Language TextLanguage() const override { return language; }

private:
    int64_t LastBlockAddress() const {
        std::vector<uint8_t> packet;
        if (link_.RequestLength() < 2) return -1;
        frame::UnescapeInto(link_.RequestArea() + 1, link_.RequestLength() - 2, packet);
        if (packet.size() < 5 || packet[0] != 0x07) return -1;
        return GetLe32(&packet[1]);
    }
    const DiagLink& link_;
};

class ImageWriter : public DownloadFixture {
protected:
    void SetUp() override { SetUpCard(VirtualCard::Personality::Loader, 0.2); }

    bool Write(const std::string& path, int start = 27, int end = 32, int line = 0) {
        return WriteImage(link_, reporter_, line, path, kAmss, start, end);
    }
    std::vector<uint32_t> CardWrites() {
        return WithCard([](VirtualCard& card) { return card.loader.writeAddresses; });
    }
    // The image in the card's flash equals the file and was closed.
    void ExpectFlashHolds(const std::vector<uint8_t>& image) {
        WithCard([&](VirtualCard& card) {
            ASSERT_TRUE(card.flash.HasImage(kAmss));
            EXPECT_TRUE(card.flash.images[kAmss].closed);
            EXPECT_TRUE(card.flash.images[kAmss].bytes.Covers(0, image.size()));
            EXPECT_TRUE(card.flash.Contents(kAmss) == image) << "flash differs from the image file";
        });
    }

    RecordingReporter reporter_{link_};
};

TEST_F(ImageWriter, OneByteImage) {
    const auto image = Pattern(1);
    ASSERT_TRUE(Write(WriteFile("one.mbn", image))) << link_.GetErrorText();
    EXPECT_EQ(CardWrites(), std::vector<uint32_t>{0});
    ExpectFlashHolds(image);
    EXPECT_TRUE(reporter_.lines.empty());
    // No whole block: a step after every block, then the end of the slice.
    EXPECT_EQ(reporter_.progress, (std::vector<int>{27, 28, 32}));
}

TEST_F(ImageWriter, ThreeBlocksOfA3000ByteImage) {
    const auto image = Pattern(3000);
    ASSERT_TRUE(Write(WriteFile("three.mbn", image))) << link_.GetErrorText();
    EXPECT_EQ(CardWrites(), (std::vector<uint32_t>{0, 1024, 2048}));
    ExpectFlashHolds(image);
    EXPECT_TRUE(reporter_.lines.empty());
    WithCard([&](VirtualCard& card) { EXPECT_EQ(card.flash.images[kAmss].opens, 1); });
}

// Block 1024 answered wrongly in different ways: each time it is written again, with
// waiting, before the close, and the flash ends up right.
TEST_F(ImageWriter, UnansweredBlockIsRewrittenBeforeTheClose) {
    enum class Fault { Dropped, Late, Corrupted };
    for (Fault fault : {Fault::Dropped, Fault::Late, Fault::Corrupted}) {
        SCOPED_TRACE(static_cast<int>(fault));
        WithCard([&](VirtualCard& card) {
            card.loader.Start();
            auto& f = card.loader.faults;
            (fault == Fault::Dropped ? f.dropAck : fault == Fault::Late ? f.ackLate : f.corruptAck).insert(1024);
        });
        reporter_.lines.clear();
        const auto image = Pattern(3000, 3);
        ASSERT_TRUE(Write(WriteFile("lost.mbn", image))) << link_.GetErrorText();
        EXPECT_EQ(CardWrites(), (std::vector<uint32_t>{0, 1024, 2048, 1024}));
        EXPECT_EQ(reporter_.Texts(),
                  (std::vector<std::string>{"Line1 has 1 data regions waiting reponse", "re-write data block"}));
        ExpectFlashHolds(image);
        WithCard([&](VirtualCard& card) { EXPECT_EQ(card.loader.closes, 1); });
    }
}

// Block 1024 is lost inside the card on some of its sends, and every lost send is
// answered instead by a late acknowledgement of block 0. That answer never counts for
// block 1024: the image passes only once the block's own answer came, and then the
// flash equals the file; when every waited re-write is lost the image fails unclosed.
TEST_F(ImageWriter, BlockCountsAsWrittenOnlyOnItsOwnAnswer) {
    Clock::SetScale(0.05);
    struct Case {
        int lostSends;
        bool passes;
    } cases[] = {
        {1, true},                             // the streamed send lost, the first waited one lands
        {2, true},                             // ... and the first waited one lost too
        {5, true},                             // only the fifth waited attempt lands
        {StreamingLoader::kEverySend, false},  // the five waited attempts all lost
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lostSends);
        WithCard([&](VirtualCard& card) {
            card.loader.Start();
            card.loader.faults.swallowWrites = {{1024, c.lostSends}};
            card.loader.faults.lateAckInstead = 0;
        });
        reporter_.lines.clear();
        const auto image = Pattern(3000, 4);
        const bool passed = Write(WriteFile("swallowed.mbn", image));
        EXPECT_EQ(passed, c.passes) << link_.GetErrorText();
        const auto writes = CardWrites();
        const int sendsOf1024 = static_cast<int>(std::count(writes.begin(), writes.end(), 1024u));
        if (c.passes) {
            EXPECT_EQ(sendsOf1024, c.lostSends + 1) << "re-sent until its own answer came";
            ExpectFlashHolds(image);
        } else {
            EXPECT_EQ(sendsOf1024, 1 + 5);
            EXPECT_EQ(reporter_.Texts().back(),
                      "Write a Block of Data to Memory Failed, Since Port Cannot Receive Desired Data from the Phone");
            WithCard([&](VirtualCard& card) {
                EXPECT_EQ(card.loader.closes, 0);
                EXPECT_FALSE(card.flash.images[kAmss].bytes.Covers(1024, 1024));
            });
        }
    }
}

// A close lost inside the card and answered only by a late acknowledgement leaves the
// image unclosed: the write fails instead of counting it closed.
TEST_F(ImageWriter, CloseWithoutItsAnswerFails) {
    Clock::SetScale(0.05);
    Card().loader.faults.swallowCloses = 1;
    Card().loader.faults.lateAckInstead = 0;
    EXPECT_FALSE(Write(WriteFile("close-lost.mbn", Pattern(3000))));
    EXPECT_EQ(reporter_.Texts(), std::vector<std::string>{"ClosePacket Fail"});
    WithCard([&](VirtualCard& card) { EXPECT_FALSE(card.flash.images[kAmss].closed); });
}

TEST_F(ImageWriter, MissingCountInChinese) {
    Card().loader.faults.dropAck = {0};
    reporter_.language = Language::Chinese;
    const auto image = Pattern(2048);
    ASSERT_TRUE(Write(WriteFile("zh.mbn", image), 27, 32, 2)) << link_.GetErrorText();
    EXPECT_EQ(reporter_.Texts(), (std::vector<std::string>{"3路下载过程中有1块未响应的数据块", "re-write data block"}));
    ExpectFlashHolds(image);
}

// Out-of-order answers through a full window: every overtaken block is sent again.
TEST_F(ImageWriter, OutOfOrderAnswersThroughTheWindow) {
    std::set<uint32_t> late;
    for (uint32_t block = 3; block < 60; block += 7) late.insert(block * 1024);
    Card().loader.faults.ackLate = late;
    const auto image = Pattern(64 * 1024 + 100, 5);
    ASSERT_TRUE(Write(WriteFile("ooo.mbn", image))) << link_.GetErrorText();
    auto writes = CardWrites();
    ASSERT_EQ(writes.size(), 65u + late.size());
    EXPECT_EQ(std::vector<uint32_t>(writes.begin() + 65, writes.end()),
              std::vector<uint32_t>(late.begin(), late.end()));
    ExpectFlashHolds(image);
}

TEST_F(ImageWriter, SeventyMissingBlocksArePausedForAndRewritten) {
    std::vector<uint32_t> dropped;
    for (uint32_t block = 0; block < 140; block += 2) dropped.push_back(block * 1024);
    Card().loader.faults.dropAck = std::set<uint32_t>(dropped.begin(), dropped.end());
    const auto image = Pattern(200 * 1024, 9);
    ASSERT_TRUE(Write(WriteFile("seventy.mbn", image))) << link_.GetErrorText();
    ASSERT_EQ(reporter_.Texts(),
              (std::vector<std::string>{"Line1 has 70 data regions waiting reponse", "re-write data block"}));
    EXPECT_GE(reporter_.lines[1].clockMs - reporter_.lines[0].clockMs, 2000u) << "a 2-second pause before re-writing";
    auto writes = CardWrites();
    ASSERT_EQ(writes.size(), 270u);
    EXPECT_EQ(std::vector<uint32_t>(writes.begin() + 200, writes.end()), dropped);
    ExpectFlashHolds(image);
}

// The acknowledgements pace the window and the drain ends with the last of them. On a
// clock slowed down tenfold a whole image takes less than half of the drain's first pause
// alone (150 ms), which pausing between polls could never do.
TEST_F(ImageWriter, AcknowledgementsPaceTheWriteNotPauses) {
    Clock::SetScale(10.0);
    const auto image = Pattern(40 * 1024 + 10, 7);
    const uint32_t start = Clock::NowMs();
    ASSERT_TRUE(Write(WriteFile("paced.mbn", image))) << link_.GetErrorText();
    EXPECT_LT(Clock::Since(start), 150u / 2);
    EXPECT_EQ(CardWrites().size(), 41u) << "no block re-sent";
    ExpectFlashHolds(image);
}

TEST_F(ImageWriter, StalledCardGetsOneResendThenFailsWithoutReport) {
    Clock::SetScale(0.01);
    RecordPackets();
    Card().loader.faults.silentAfterWrites = 5;
    const auto image = Pattern(40 * 1024);
    const uint32_t start = Clock::NowMs();
    EXPECT_FALSE(Write(WriteFile("stall.mbn", image)));
    EXPECT_GE(Clock::Since(start), 30000u);
    // Open, 15 blocks until the window is full again, the last of them once more.
    EXPECT_EQ(Requests(), 1u + 15u + 1u);
    auto packets = Packets();
    ASSERT_EQ(packets.size(), 17u);
    EXPECT_EQ(packets[15], packets[16]) << "the re-send is the last block, unchanged";
    EXPECT_EQ(GetLe32(&packets[16][1]), 14u * 1024);
    EXPECT_TRUE(reporter_.lines.empty());
    WithCard([&](VirtualCard& card) { EXPECT_EQ(card.loader.closes, 0); });
}

TEST_F(ImageWriter, StopRequestEndsTheWriteAtAStep) {
    reporter_.stopAtStep = 2;
    const auto image = Pattern(50 * 1024);  // 10 blocks per step over 27..32
    EXPECT_FALSE(Write(WriteFile("stop.mbn", image)));
    EXPECT_EQ(reporter_.progress, (std::vector<int>{27, 28, 29}));
    EXPECT_EQ(SettledRequests(), 1u + 20u);
    EXPECT_TRUE(reporter_.lines.empty());
    WithCard([&](VirtualCard& card) { EXPECT_EQ(card.loader.closes, 0); });
}

TEST_F(ImageWriter, RefusedClose) {
    Card().loader.faults.refuseClose = true;
    EXPECT_FALSE(Write(WriteFile("close.mbn", Pattern(3000))));
    EXPECT_EQ(reporter_.Texts(), std::vector<std::string>{"ClosePacket Fail"});
    EXPECT_NE(reporter_.progress.back(), 32) << "the end of the slice is shown only after the close";
}

TEST_F(ImageWriter, OpenIsTriedThreeTimes) {
    Card().loader.faults.refuseOpens = 2 * 3;  // each open exchange makes three tries
    const auto image = Pattern(1500);
    ASSERT_TRUE(Write(WriteFile("open.mbn", image))) << link_.GetErrorText();
    ExpectFlashHolds(image);

    Card().loader.faults.refuseOpens = 3 * 3;
    const uint32_t before = Requests();
    EXPECT_FALSE(Write(WriteFile("open2.mbn", image)));
    EXPECT_EQ(Requests() - before, 9u);
    EXPECT_EQ(reporter_.Texts(), std::vector<std::string>{"OpenMulti mode fail!"});
}

TEST_F(ImageWriter, ProgressRisesEvery1000BlocksOf5000) {
    Clock::SetScale(0.05);
    const auto image = Pattern(5000 * 1024, 11);
    ASSERT_TRUE(Write(WriteFile("big.mbn", image), 27, 32)) << link_.GetErrorText();
    EXPECT_EQ(reporter_.progress, (std::vector<int>{27, 28, 29, 30, 31, 32, 32}));
    // Steps come right after blocks 999, 1999, ... were sent.
    for (int step = 1; step <= 5; ++step)
        EXPECT_EQ(reporter_.progressBlock[step], int64_t(step * 1000 - 1) * 1024) << step;
    ExpectFlashHolds(image);
}

TEST_F(ImageWriter, BadImageFiles) {
    EXPECT_FALSE(Write((dir_ / "absent.mbn").string()));
    EXPECT_FALSE(Write(dir_.string()));  // a directory is no image
    EXPECT_FALSE(Write(WriteFile("empty.mbn", {})));
    EXPECT_EQ(reporter_.Texts(),
              (std::vector<std::string>{"Open file fail!", "Open file fail!", "file length wrong!"}));
    EXPECT_EQ(Requests(), 0u) << "nothing is sent for a bad file";
}

TEST_F(ImageWriter, ImageThatShrinksMidwayFailsCleanly) {
    const std::string path = WriteFile("shrink.mbn", Pattern(20 * 1024));
    // 27..47: one step per block; after the third block the file loses its tail.
    reporter_.onProgress = [&](int value) {
        if (value == 30) std::filesystem::resize_file(path, 3000);
    };
    EXPECT_FALSE(Write(path, 27, 47));
    EXPECT_EQ(reporter_.Texts(), std::vector<std::string>{"Read file fail!"});
    // Blocks 0 to 2 went out before the file shrank; block 3 is not there any more.
    SettledRequests();
    auto writes = CardWrites();
    EXPECT_EQ(writes, (std::vector<uint32_t>{0, 1024, 2048}));
    WithCard([&](VirtualCard& card) { EXPECT_EQ(card.loader.closes, 0); });
}

TEST_F(ImageWriter, EmptyProgressRangeTakesNoSteps) {
    const auto image = Pattern(5 * 1024);
    ASSERT_TRUE(Write(WriteFile("range.mbn", image), 40, 40)) << link_.GetErrorText();
    EXPECT_EQ(reporter_.progress, (std::vector<int>{40, 40}));
    ExpectFlashHolds(image);
}

}  // namespace
