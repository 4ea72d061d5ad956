// What the command-line station prints for the view core's control updates.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/ConsoleFront.h"
#include "app/FormIds.h"
#include "app/LiveDisplay.h"
#include "app/StepChanges.h"
#include "app/TerminalText.h"

namespace {

// Runs f with a ConsoleFront printing into a memory stream; returns what it printed.
template <typename F>
std::string Printed(ConsoleStyle style, F f, bool yes = false) {
    char* buffer = nullptr;
    size_t size = 0;
    std::FILE* out = ::open_memstream(&buffer, &size);
    {
        ConsoleFront front(style, yes, out);
        f(front);
    }
    std::fclose(out);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}
template <typename F>
std::string Printed(bool json, F f, bool yes = false) {
    return Printed(json ? ConsoleStyle::Json : ConsoleStyle::Verbose, f, yes);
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

// A box about one line is that line's event, like its panel texts.
TEST(ConsoleFrontTest, MessageBoxAboutALineCarriesItsNumber) {
    MessageRequest box;
    box.text = "Current line device's version is not matching,can not use this software!";
    box.caption = "Line3 - Kestrel_DC_4417_4417AV1.00.00";
    box.line = 2;
    EXPECT_EQ(Printed(false, [&](ConsoleFront& f) { f.ShowMessageBox(box); }),
              "line 3 messageBox Current line device's version is not matching,can not use this software! [ok]\n");
    EXPECT_EQ(Printed(true, [&](ConsoleFront& f) { f.ShowMessageBox(box); }),
              "{\"event\":\"messageBox\",\"line\":3,\"value\":\"Current line device's version is not "
              "matching,can not use this software!\",\"answer\":\"ok\"}\n");
}

TEST(ConsoleFrontTest, ShowsOnlyTheChosenLine) {
    std::string text = Printed(false, [](ConsoleFront& f) {
        f.ShowOnlyLine(0);
        f.SetControlEnabled(form_id::StartButton(1), false);
        f.SetControlEnabled(form_id::StartButton(0), true);
    });
    EXPECT_EQ(text, "line 1 start enabled\n");
}

// Not a terminal: a line per change of status, step, phone or port. The per-item texts
// of a step are one step; progress and the START button print nothing.
TEST(ConsoleFrontTest, ChangesStylePrintsStatusAndStepChangesOnly) {
    std::string text = Printed(ConsoleStyle::Changes, [](ConsoleFront& f) {
        f.SetStatusImage(form_id::StatusImage(0), LineStatus::Running);
        f.SetStatusImage(form_id::StatusImage(0), LineStatus::Running);  // no change
        f.SetControlEnabled(form_id::StartButton(0), false);
        f.SetControlText(form_id::MessageBox(0), "Backup NV...");
        for (const char* item :
             {"Backup NV Item ID = 0 ...", "Backup NV Item ID = 22 ...", "Backup NV Item ID = 2603 ..."})
            f.SetControlText(form_id::MessageBox(0), item);
        f.SetControlText(form_id::ProgressText(0), "7/100");
        f.SetControlText(form_id::MessageBox(0), "Download dsp1.mbn file...");
        f.SetControlText(form_id::MessageBox(0), "Download dsp2.mbn file...");
        f.SetControlText(form_id::PortBox(0), "COM3");
        f.SetControlText(form_id::MessageBox(0), "");  // cleared: the same text later is a step again
        f.SetControlText(form_id::MessageBox(0), "Download dsp2.mbn file...");
        f.SetStatusImage(form_id::StatusImage(0), LineStatus::Pass);
        f.Result(1, "Pass");
    });
    EXPECT_EQ(text,
              "line 1 status Running\n"
              "line 1 message Backup NV...\n"
              "line 1 message Backup NV Item ID = 0 ...\n"
              "line 1 message Download dsp1.mbn file...\n"
              "line 1 message Download dsp2.mbn file...\n"
              "line 1 port COM3\n"
              "line 1 message Download dsp2.mbn file...\n"
              "line 1 status Pass\n"
              "line 1 result Pass\n");
}

// A stopped line's status, and its card's live state beside the verdict: an event of its
// own in the printed styles, left out of the live rows.
TEST(ConsoleFrontTest, StoppedStatusAndTheCardState) {
    auto events = [](ConsoleFront& f) {
        f.SetStatusImage(form_id::StatusImage(0), LineStatus::Stopped);
        f.SetControlText(form_id::CardState(0), "No Phone");
        f.SetControlText(form_id::CardState(0), "No Phone");  // unchanged: not printed
        f.SetControlText(form_id::CardState(2), "Ready");
    };
    EXPECT_EQ(Printed(ConsoleStyle::Changes, events),
              "line 1 status Stopped\n"
              "line 1 cardState No Phone\n"
              "line 3 cardState Ready\n");
    EXPECT_EQ(Printed(true, events),
              "{\"event\":\"status\",\"line\":1,\"value\":\"Stopped\"}\n"
              "{\"event\":\"cardState\",\"line\":1,\"value\":\"No Phone\"}\n"
              "{\"event\":\"cardState\",\"line\":3,\"value\":\"Ready\"}\n");
    const std::string live = Printed(ConsoleStyle::Live, [&](ConsoleFront& f) {
        events(f);
        f.FinishDisplay();
    });
    EXPECT_NE(live.find("line 1  Stopped "), std::string::npos) << live;
    EXPECT_EQ(live.find("No Phone"), std::string::npos) << live;
}

TEST(ConsoleFrontTest, StepShapeHidesNumbersButNotNames) {
    const struct {
        const char* text;
        const char* shape;
    } cases[] = {
        {"Backup NV Item ID = 2603 ...", "Backup NV Item ID = # ..."},
        {"Restore NV Item = 20480 ", "Restore NV Item = # "},
        {"Download dsp2.mbn file...", "Download dsp2.mbn file..."},
        {"Line1 success!  It cost 1 minutes and 6 seconds", "Line1 success!  It cost # minutes and # seconds"},
        {"45%", "#%"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(StepShape(c.text), c.shape) << c.text;
}

// A row keeps its columns and is cut to the terminal's width, never inside a
// character; Chinese characters take two columns.
TEST(ConsoleFrontTest, LiveRowFitsTheWidth) {
    LiveLine line;
    line.line = 2;
    line.status = "Running";
    line.step = "Download amss.mbn file...";
    line.percent = 45;
    line.timed = line.timing = true;
    line.startMs = 1000;
    EXPECT_EQ(LiveRowText(line, 1000 + 83000, 200),
              "line 3  Running      1:23  [#########...........]  45%  Download amss.mbn file...");
    line.timing = false;
    line.endMs = 1000 + 3723000;
    EXPECT_EQ(LiveRowText(line, 999999999, 200).substr(0, 30), "line 3  Running   1:02:03  [##");
    EXPECT_EQ(LiveRowText(line, 0, 20), "line 3  Running   1:");

    line.step = "备份NV\x1b[2J";
    const std::string row = LiveRowText(line, 0, 200);
    EXPECT_EQ(row.find('\x1b'), std::string::npos);  // a control character is a space
    EXPECT_EQ(TerminalWidth("备份NV"), 6);
    // A character that would pass the last column is left out whole.
    EXPECT_EQ(FitToColumns("a备份", 4), "a备");
    const int upToFirst = TerminalWidth(row.substr(0, row.find("份")));
    EXPECT_EQ(LiveRowText(line, 0, upToFirst + 1), row.substr(0, row.find("份")));  // no half of 份
    EXPECT_EQ(FitToColumns("备份", 3), "备");
}

// On a terminal: the rows are drawn once the line has something to show, other events
// are printed above them, and the end draws the last state and shows the cursor.
TEST(ConsoleFrontTest, LiveStylePrintsEventsAboveTheRows) {
    std::string text = Printed(ConsoleStyle::Live, [](ConsoleFront& f) {
        f.Note("waiting for the card", 1);
        f.SetStatusImage(form_id::StatusImage(0), LineStatus::Ready);
        f.SetControlText(form_id::MessageBox(0), "356938035643809");
        f.SetControlText(form_id::ProgressText(0), "0/100");
        f.Result(1, "Pass");
        f.FinishDisplay();
        f.Note("after the end");
    });
    EXPECT_EQ(text.find("progress"), std::string::npos) << text;
    const size_t note = text.find("line 1 note waiting for the card\n");
    const size_t firstRow = text.find("\x1b[?25l\rline 1  Ready ");
    const size_t result = text.find("\x1b[1A\r\x1b[Jline 1 result Pass\n");
    const size_t lastRow = text.rfind("356938035643809\x1b[K\n\x1b[?25h");
    const size_t after = text.find("note after the end\n");
    ASSERT_NE(note, std::string::npos) << text;
    EXPECT_LT(note, firstRow) << text;
    EXPECT_LT(firstRow, result) << text;
    EXPECT_LT(result, lastRow) << text;
    EXPECT_LT(lastRow, after) << text;
    EXPECT_NE(after, std::string::npos) << text;
}
