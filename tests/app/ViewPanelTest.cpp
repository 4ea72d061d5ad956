// The line operations of the view core: what each one puts on the form.
#include <gtest/gtest.h>

#include "ViewFixture.h"
#include "app/ViewCommands.h"
#include "job/JobTexts.h"

using namespace form_id;

// Adds nothing to ViewFixture; each test starts from a fresh station and a cleared front.
class ViewPanelTest : public ViewFixture {};

TEST_F(ViewPanelTest, ProgressShowsAtMostOneHundred) {
    view_->SetLineProgress(0, 150);
    EXPECT_EQ(front_.Text(ProgressText(0)), "100/100");
    EXPECT_EQ(front_.Position(ProgressBar(0)), 100);
    view_->SetLineProgress(0, 0);
    EXPECT_EQ(front_.Text(ProgressText(0)), "0/100");
    EXPECT_EQ(front_.Position(ProgressBar(0)), 0);
    view_->SetLineProgress(2, 37);
    EXPECT_EQ(front_.Text(ProgressText(2)), "37/100");
}

TEST_F(ViewPanelTest, StatusIsCheckedAndDrawnOnlyOnChange) {
    view_->SetLineStatus(0, LineStatus::Pass);
    // The repeated Pass is not drawn again, so the front records only one image.
    view_->SetLineStatus(0, LineStatus::Pass);
    EXPECT_EQ(front_.Images(StatusImage(0)), std::vector<LineStatus>{LineStatus::Pass});
    // The view refuses the value with a message box and keeps the status it had before.
    view_->SetLineStatus(0, static_cast<LineStatus>(6));  // no such status
    EXPECT_EQ(front_.MessageTexts(), std::vector<std::string>{"出现不可知的状态类型！"});
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Pass);

    // FailImages makes the front fail to load images; the status then stays at Pass instead of
    // becoming Searching, and a message reports the failure.
    front_.FailImages(true);
    view_->SetLineStatus(0, LineStatus::Searching);
    EXPECT_EQ(front_.MessageTexts().back(), "Load Fail图标失败！");
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Pass);
}

// The card's live state goes to its own control and, without a verdict, to the status
// image; a verdict keeps the image and the message box until it is cleared.
TEST_F(ViewPanelTest, CardStateBesideAVerdict) {
    // With no verdict set, the Searching card state also sets the status image to Searching.
    view_->ShowCardState(0, CardLiveState::Searching);
    EXPECT_EQ(front_.Text(CardState(0)), "Searching...");
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Searching);

    view_->SetLineProgress(0, 46);
    // The verdict fixes the status image and the box text; the Ready card state that follows
    // updates only the card-state control.
    view_->SetLineVerdict(0, LineStatus::Fail, "communicate with the armprg fail", "351234567890124");
    view_->ShowCardState(0, CardLiveState::Ready);
    // Even this later message-box call leaves the verdict's text in the box.
    view_->SetLineMessageBox(0, "351234567890124");
    EXPECT_EQ(front_.Text(CardState(0)), "Ready");
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Fail);
    EXPECT_EQ(front_.Text(MessageBox(0)), "communicate with the armprg fail");
    EXPECT_EQ(front_.Text(ProgressText(0)), "46/100");
    // Switching the language redraws the card-state control in the new language.
    ViewCommands(*view_).SwitchLanguage(Language::Chinese);
    EXPECT_EQ(front_.Text(CardState(0)), "就绪");

    // Clearing the verdict brings the status back to the live Ready state, empties the box and
    // resets the progress to 0.
    view_->ClearLineVerdict(0);
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Ready);
    EXPECT_EQ(front_.Text(MessageBox(0)), "");
    EXPECT_EQ(front_.Text(ProgressText(0)), "0/100");
}

TEST_F(ViewPanelTest, PortAndPhoneBoxes) {
    doc_->Settings(0).diagPort = 7;
    doc_->Line(0).phoneText = "No Phone";
    view_->ShowLinePort(0);
    view_->ShowLinePhone(0);
    EXPECT_EQ(front_.Text(PortBox(0)), "COM7");
    EXPECT_EQ(front_.Text(PhoneBox(0)), "No Phone");
    doc_->Settings(3).diagPort = 0;
    view_->ShowLinePort(3);
    EXPECT_EQ(front_.Text(PortBox(3)), "NULL");
    EXPECT_EQ(front_.Text(PhoneBox(3)), "");
}

TEST_F(ViewPanelTest, MessagesGoToTheBoxAndTheLogWhenLoggingIsOn) {
    // With the log flag set, the text goes into the line's log stamped with the dashes and ended
    // by a newline; when actionLogSwitch is off, only the box is updated.
    view_->ShowLineMessage(1, "Backup NV...", true);
    EXPECT_EQ(front_.Text(form_id::MessageBox(1)), "Backup NV...");
    EXPECT_NE(view_->LogBuffer(1).find("——Backup NV...\n"), std::string::npos);
    doc_->actionLogSwitch = false;
    view_->ShowLineMessage(1, "quiet", true);
    EXPECT_EQ(front_.Text(form_id::MessageBox(1)), "quiet");
    EXPECT_EQ(view_->LogBuffer(1).find("quiet"), std::string::npos);
}

// The DIAG port toggle's texts enter the action log stamped, as every line text does.
TEST_F(ViewPanelTest, DiagPortToggleLogsItsTextsStamped) {
    ViewCommands commands(*view_);
    SimCard& card = PlugCard("sim-1");
    Bind(0, "sim-1");
    view_->StartDeviceWatch(0);
    ASSERT_TRUE(WaitReady(0));
    WithCard(card, [](auto& c) { c.normal.diagSetting = 1; });

    commands.ToggleDiagPort(0);
    commands.ToggleDiagPort(0);
    commands.ToggleDiagPort(1);  // no data port
    const std::string dashes = "——";
    for (const auto& [line, text] :
         {std::pair{0, "恢复DIAG口成功!"}, {0, "隐藏DIAG口成功!"}, {1, "Data端口不能为 0 !"}}) {
        // Each expected text has to appear in its own line's log with the dash stamp before it and
        // a newline after it.
        const std::string log = view_->LogBuffer(line);
        EXPECT_NE(log.find(dashes + text + "\n"), std::string::npos) << text << " in:\n" << log;
    }
}

TEST_F(ViewPanelTest, SettingsControlsAreDisabledWhileALineIsBusy) {
    // Controls that may be used only while no line is busy.
    const int idleOnly[] = {kSwDirectoryButton,
                            kNvDirectoryButton,
                            ModeRadio(0, OperationMode::Download),
                            ModeRadio(0, OperationMode::BackupNv),
                            ModeRadio(0, OperationMode::RestoreNv),
                            kExportCsv,
                            kExportSdi};
    // busy is set first, so the later EnableLineStart call finds the line busy and refuses it.
    doc_->Line(0).busy = true;
    view_->SetLineControls(0, false);
    for (int id : idleOnly) EXPECT_EQ(front_.Enabled(id), 0) << id;
    EXPECT_EQ(front_.Enabled(kStopAll), 1);
    EXPECT_EQ(front_.Enabled(StartButton(0)), 0);
    EXPECT_EQ(front_.Enabled(StopButton(0)), 1);
    // Whoever asks, a busy line's START stays disabled.
    view_->EnableLineStart(0, true);
    EXPECT_EQ(front_.Enabled(StartButton(0)), 0);

    doc_->Line(0).busy = false;
    // Once the line is idle, the settings are enabled again, Stop All is disabled and Start All is
    // enabled.
    view_->SetLineControls(0, true);
    for (int id : idleOnly) EXPECT_EQ(front_.Enabled(id), 1) << id;
    EXPECT_EQ(front_.Enabled(kStopAll), 0);
    EXPECT_EQ(front_.Enabled(kStartAll), 1);
    EXPECT_EQ(front_.Enabled(StartButton(0)), 1);
}

TEST_F(ViewPanelTest, CloseBoxIsReleasedWhenTheLastHolderLetsGo) {
    // The close box is counted: two disables need two enables, and the front sees only the two
    // changes, false and then true.
    view_->SetCloseBoxEnabled(false);
    view_->SetCloseBoxEnabled(false);
    view_->SetCloseBoxEnabled(true);
    EXPECT_EQ(front_.CloseBox(), std::vector<bool>{false});
    view_->SetCloseBoxEnabled(true);
    EXPECT_EQ(front_.CloseBox(), (std::vector<bool>{false, true}));
}

TEST_F(ViewPanelTest, BackupStartWithoutCardOrDirectory) {
    doc_->Line(0).operationMode = OperationMode::BackupNv;
    // With no card answering, StartLine starts nothing and shows only the Ready image, with no
    // message.
    doc_->Line(0).cardPresence = kNoCardAnswering;
    view_->StartLine(0);  // no card: nothing but the Ready image
    EXPECT_FALSE(view_->LineBusy(0));
    EXPECT_EQ(view_->CurrentStatus(0), LineStatus::Ready);
    EXPECT_TRUE(front_.MessageTexts().empty());

    doc_->Line(0).cardPresence = kCardAnswers;
    // The card answers but the NV directory is empty, so the start is refused with a message that
    // numbers the line from 1.
    doc_->Settings(0).nvDir.clear();
    view_->StartLine(0);
    EXPECT_EQ(front_.MessageTexts(), std::vector<std::string>{"Line1 No NV directory!"});
    EXPECT_FALSE(view_->LineBusy(0));
}
