// What the command-line station prints for the view core's control updates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/ConsoleFront.h"
#include "app/FormIds.h"

namespace {

// Runs f with a ConsoleFront printing into a memory stream; returns what it printed.
template <typename F>
std::string Printed(bool json, F f, bool yes = false) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    {
        ConsoleFront front(json, yes, out);
        f(front);
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

TEST(ConsoleFrontTest, OneLinePerChangeWithTheLineNumber) {
    std::string text = Printed(false, [](ConsoleFront& f) {
        f.SetStatusImage(form_id::StatusImage(0), LineStatus::Running);
        f.SetControlText(form_id::ProgressText(0), "1/100");
        f.SetControlText(form_id::ProgressText(0), "1/100");  // unchanged: not printed
        f.SetControlText(form_id::MessageBox(2), "Backup NV...");
        f.SetControlEnabled(form_id::StartButton(0), false);
        f.SetControlEnabled(form_id::kExportCsv, false);  // not a panel control
    });
    EXPECT_EQ(text,
              "line 1 status Running\n"
              "line 1 progress 1/100\n"
              "line 3 message Backup NV...\n"
              "line 1 start disabled\n");
}

TEST(ConsoleFrontTest, JsonEventsAndMessageBoxAnswers) {
    std::string text = Printed(
        true,
        [](ConsoleFront& f) {
            f.SetControlText(form_id::PhoneBox(1), "say \"hi\"\n");
            MessageRequest question;
            question.text = "确认清除?";
            question.buttons = MessageButtons::YesNo;
            question.defaultAnswer = MessageAnswer::No;
            EXPECT_EQ(f.ShowMessageBox(question), MessageAnswer::Yes);
        },
        true);
    EXPECT_EQ(text,
              "{\"event\":\"phone\",\"line\":2,\"value\":\"say \\\"hi\\\"\\n\"}\n"
              "{\"event\":\"messageBox\",\"value\":\"确认清除?\",\"answer\":\"yes\"}\n");
    // Without --yes a question takes its default button.
    Printed(false, [](ConsoleFront& f) {
        MessageRequest question;
        question.buttons = MessageButtons::YesNo;
        question.defaultAnswer = MessageAnswer::No;
        EXPECT_EQ(f.ShowMessageBox(question), MessageAnswer::No);
    });
}

TEST(ConsoleFrontTest, ShowsOnlyTheChosenLine) {
    std::string text = Printed(false, [](ConsoleFront& f) {
        f.ShowOnlyLine(0);
        f.SetControlEnabled(form_id::StartButton(1), false);
        f.SetControlEnabled(form_id::StartButton(0), true);
    });
    EXPECT_EQ(text, "line 1 start enabled\n");
}
