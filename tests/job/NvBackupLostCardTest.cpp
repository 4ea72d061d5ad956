// A card lost while the Backup NV job or a download's backup phase reads it: the job
// fails with a text naming where, and the line's previous backup, its RF folder and
// the archive stay exactly as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "DownloadJobFixture.h"
#include "job/LineNvHost.h"
#include "job/NvJobs.h"
#include "nv/NvBackup.h"
#include "platform/ByteOrder.h"
#include "tests/FolderSnapshot.h"

namespace {

namespace fs = std::filesystem;

enum class Job { kBackupNv, kDownload };

struct LostCase {
    const char* name;
    Job job;
    bool pulled;  // pulled out, or its port silent from then on
    // The last packet the card answers.
    std::function<bool(const std::vector<uint8_t>&)> lastAnswered;
    const char* shown;  // part of the failure text
};

void PrintTo(const LostCase& c, std::ostream* out) { *out << c.name; }

bool NvReadOf(const std::vector<uint8_t>& packet, uint16_t item) {
    return packet.size() == 133 && packet[0] == 0x26 && GetLe16(&packet[1]) == item;
}

bool RfOpenOf(const std::vector<uint8_t>& packet, const std::string& name) {
    const std::string text(packet.begin(), packet.end());
    return packet.size() > 4 && packet[0] == 0x4B && packet[2] == 2 && text.find(name) != std::string::npos;
}

const LostCase kCases[] = {
    {"BackupNvEarlyItems", Job::kBackupNv, true, [](auto& p) { return NvReadOf(p, 569); }, "at NV item 570: "},
    {"BackupNvLateItems", Job::kBackupNv, false, [](auto& p) { return NvReadOf(p, 20460); }, "at NV item 20461: "},
    {"BackupNvRfFiles", Job::kBackupNv, true, [](auto& p) { return RfOpenOf(p, "00020462"); },
     "RF file 00020462 could not"},
    {"DownloadEarlyItems", Job::kDownload, false, [](auto& p) { return NvReadOf(p, 569); }, "at NV item 570: "},
    {"DownloadLateItems", Job::kDownload, true, [](auto& p) { return NvReadOf(p, 20460); }, "at NV item 20461: "},
    {"DownloadRfFiles", Job::kDownload, false, [](auto& p) { return RfOpenOf(p, "00020462"); },
     "RF file 00020462 could not"},
};
using folder_snapshot::Changed;
using folder_snapshot::Tree;
using folder_snapshot::TreeOf;

class NvBackupLostCardTest : public DownloadJobFixture, public ::testing::WithParamInterface<LostCase> {};

TEST_P(NvBackupLostCardTest, JobFailsAndThePreviousBackupStays) {
    const LostCase& c = GetParam();
    UseRelease(0);
    SimCard& card = PlugCard(0);
    ReadyLine(0);
    LineContext& ctx = host_->Line(0);

    // The line's previous backup, archived.
    LineNvHost nvHost(*host_);
    ASSERT_TRUE(NvBackup(nvHost, ctx.link, 0, ctx.settings.nvBackupPath)) << ctx.link.GetErrorText();
    const Tree before = TreeOf(ctx.settings.nvDir);
    ASSERT_TRUE(fs::is_directory(ctx.settings.nvDir + "/Channel1_RF"));

    WithCard(card, [&](VirtualCard& v) {
        v.intercept = [&v, &c](const std::vector<uint8_t>& packet, CardOutput&) {
            if (!c.lastAnswered(packet)) return false;
            const int seen = static_cast<int>(v.diagFaults.requestsSeen.load());
            if (c.pulled)
                v.diagFaults.pullAfter = seen + 1;
            else
                v.diagFaults.answerOnly = seen;
            return false;
        };
    });
    host_->Line(0).busy = true;
    if (c.job == Job::kBackupNv)
        RunBackupJob(*host_, 0);
    else
        RunDownloadJob(*host_, 0);

    EXPECT_TRUE(host_->HasEvent(0, "status Fail"));
    EXPECT_FALSE(host_->HasEvent(0, "status Pass"));
    const auto texts = Messages(0);
    const auto failure = std::find_if(texts.begin(), texts.end(),
                                      [&](const std::string& t) { return t.find(c.shown) != std::string::npos; });
    ASSERT_NE(failure, texts.end()) << LastMessage(0);
    // Both jobs end with the text that says why, so the panel keeps it.
    EXPECT_EQ(LastMessage(0), *failure);
    EXPECT_EQ(Changed(before, TreeOf(ctx.settings.nvDir)), std::vector<std::string>{});
    // The card was never sent to its downloader.
    WithCard(card, [](VirtualCard& v) { EXPECT_EQ(v.personality, VirtualCard::Personality::Normal); });
}

INSTANTIATE_TEST_SUITE_P(ThreePoints, NvBackupLostCardTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
