// The jobs in each language against virtual cards: every panel text and message box is
// in the operator's language but for the texts that exist in one language only, and a
// box whose text does not say which line it is about has a caption that does.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "DownloadJobFixture.h"
#include "job/DownloadJob.h"
#include "job/DownloadJobTexts.h"
#include "job/ImageSetTexts.h"
#include "job/JobTexts.h"
#include "job/NvJobs.h"
#include "nv/NvTexts.h"

namespace {

// The texts are UTF-8: the Chinese ones, and only they, hold bytes above 0x7F.
bool HasChinese(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7F; });
}

// A printf format as a pattern that matches what it prints.
std::regex FormatPattern(const std::string& format) {
    static const std::string special = "\\^$.|?*+()[]{}";
    std::string pattern;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            size_t end = format.find_first_of("ds", i);
            pattern += format[end] == 'd' ? "-?[0-9]+" : ".*";
            i = end;
        } else {
            if (special.find(format[i]) != std::string::npos) pattern += '\\';
            pattern += format[i];
        }
    }
    return std::regex(pattern);
}

bool Matches(const std::string& text, const char* format) { return std::regex_match(text, FormatPattern(format)); }

// The texts these jobs show that exist in English only, and so are English in Chinese
// mode too: the restore's own (its failures too), the backup job's lock check and the
// directory check.
bool EnglishOnly(const std::string& text) {
    for (const char* format :
         {nv_text::kRestoreItem, nv_text::kSendSpc, nv_text::kCannotOpenNvFile, nv_text::kOfflineFailed,
          nv_text::kRestoreAgain, kVersionCheckBackup.chinese, static_cast<const char*>(kCannotCreateDirectory)})
        if (Matches(text, format)) return true;
    return text.empty();
}

bool NamesLine(const std::string& text, int line) {
    const std::string number = std::to_string(line + 1);
    for (const std::string& name : {"Line" + number, "Line " + number, "线路" + number})
        if (std::regex_search(text, std::regex(name + "([^0-9]|$)"))) return true;
    return false;
}

}  // namespace

class JobTextsLanguageTest : public DownloadJobFixture, public ::testing::WithParamInterface<Language> {
protected:
    struct Scenario {
        const char* name;
        // Sets the line up (its card is plugged and its release chosen) before the job.
        std::function<void(int line, SimCard& card)> prepare;
        std::function<void(int line)> job;
        const BilingualText& end;  // the line's last text
    };

    void RunNvJob(int (*job)(JobHost&, int), int line) {
        ReadyLine(line);
        host_->Line(line).busy = true;
        job(*host_, line);
    }
    void RunDownload(int line) {
        ReadyLine(line);
        RunJob(line);
    }
};

TEST_P(JobTextsLanguageTest, EveryTextInTheOperatorsLanguageAndEveryBoxNamesItsLine) {
    const Language language = GetParam();
    host_->language = language;
    auto backup = [this](int line) { RunNvJob(RunBackupJob, line); };
    auto restore = [this](int line) { RunNvJob(RunRestoreJob, line); };
    const Scenario scenarios[] = {
        {"download with the NV kept", [](int, SimCard&) {}, [this](int line) { RunDownload(line); }, kLineSuccess},
        {"Backup NV", [](int, SimCard&) {}, backup, kBackupNvSuccess},
        {"Restore NV", [&](int line, SimCard&) { backup(line); }, restore, kRestoreNvSuccess},
        {"Restore NV of another card's backup",
         [&](int line, SimCard& card) {
             backup(line);
             WithCard(card, [](VirtualCard& c) { c.normal.SetImei("356789012345675"); });
         },
         restore, nv_text::kAnotherCardsBackup},
        {"download of a card with another version",
         [](int, SimCard& card) { WithCard(card, [](VirtualCard& c) { c.normal.versions[8] = "OTHER_B999V01"; }); },
         [this](int line) { RunDownload(line); }, kVersionNotMatching},
        {"Backup NV without its NV directory",
         [this](int line, SimCard&) { host_->Line(line).settings.nvDir = (dir_ / "missing/nv").string(); }, backup,
         kCannotCreateNvDirectory},
    };
    for (int line = 0; line < static_cast<int>(std::size(scenarios)); ++line) {
        const Scenario& scenario = scenarios[line];
        SCOPED_TRACE(scenario.name);
        UseRelease(line);
        SimCard& card = PlugCard(line);
        scenario.prepare(line, card);
        const size_t shownBefore = Messages(line).size();
        const size_t boxesBefore = host_->front.Messages().size();
        scenario.job(line);

        const std::vector<std::string> shown = Messages(line);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(Matches(shown.back(), scenario.end.In(language))) << shown.back();
        std::vector<MessageRequest> boxes = host_->front.Messages();
        boxes.erase(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(boxesBefore));
        std::vector<std::string> texts(shown.begin() + static_cast<std::ptrdiff_t>(shownBefore), shown.end());
        for (const MessageRequest& box : boxes) texts.push_back(box.text);
        for (const std::string& text : texts) {
            if (language == Language::Chinese) {
                EXPECT_TRUE(HasChinese(text) || EnglishOnly(text)) << "English in Chinese mode: " << text;
            } else {
                EXPECT_FALSE(HasChinese(text)) << "Chinese in English mode: " << text;
            }
        }
        for (const MessageRequest& box : boxes) {
            if (NamesLine(box.text, line)) continue;
            EXPECT_EQ(box.line, line) << box.text;
            const std::string name =
                std::string(language == Language::Chinese ? "线路" : "Line") + std::to_string(line + 1) + " - ";
            EXPECT_EQ(box.caption.rfind(name, 0), 0u) << box.caption << ": " << box.text;
        }
    }
    // The gate's box keeps its text and the product title behind the line.
    const std::vector<MessageRequest> boxes = host_->front.Messages();
    const auto gate = std::find_if(boxes.begin(), boxes.end(), [&](const MessageRequest& box) {
        return box.text == kVersionNotMatching.In(language);
    });
    ASSERT_NE(gate, boxes.end());
    EXPECT_EQ(gate->caption, std::string(language == Language::Chinese ? "线路5 - " : "Line5 - ") + kProductTitle);
}

INSTANTIATE_TEST_SUITE_P(BothLanguages, JobTextsLanguageTest, ::testing::Values(Language::English, Language::Chinese),
                         [](const ::testing::TestParamInfo<Language>& info) {
                             return info.param == Language::Chinese ? "Chinese" : "English";
                         });
