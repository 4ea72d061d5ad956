// The desktop station against the virtual card, on the offscreen platform and a
// scaled clock: start-up, the commands of the form, the NV jobs through their radios,
// the language switch, the close request, the window grabs.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>
#include <atomic>
#include <filesystem>
#include <fstream>

#include "StationFixture.h"
#include "StationTestSupport.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/SettingsFile.h"
#include "app/ViewCommands.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/DesktopStation.h"
#include "app/gui/MainForm.h"
#include "app/gui/QtFront.h"
#include "device/LineBinding.h"
#include "platform/Clock.h"
#include "platform/DeviceNamespace.h"
#include "sim/CardOutput.h"
#include "sim/GeneratedRelease.h"
#include "sim/SimCard.h"

using namespace gui;

class StationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Clock::SetScale(0.01); }

    void startUpFindsTheCardAndFillsTheForm() {
        Station s;
        s.station->Start();
        MainForm& form = s.Form();
        QVERIFY(s.answerer.Messages().contains("First Run, please configure the parament."));
        QVERIFY(s.WaitReady());
        QVERIFY(WaitFor([&form] { return form.ControlText(form_id::PortBox(0)) == "COM5"; }));
        QCOMPARE(form.ControlText(form_id::PhoneBox(0)).toStdString(), s.Doc().Line(0).phoneText);
        QVERIFY(!form.ControlText(form_id::PhoneBox(0)).isEmpty() &&
                form.ControlText(form_id::PhoneBox(0)) != "No Phone");
        QCOMPARE(form.ControlText(form_id::PortBox(2)), QString("NULL"));
        QCOMPARE(form.ControlText(form_id::ProgressText(0)), QString("0/100"));
        QVERIFY(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$")
                    .match(form.ControlText(form_id::kCurrentTimeBox))
                    .hasMatch());
        QCOMPARE(form.ControlText(form_id::kAllCountsBox), QString("0/0"));
        QCOMPARE(form.ControlText(form_id::kNowCountsBox), QString("0/0"));
        QCOMPARE(form.ControlText(form_id::kLastClearTimeBox), QString("0/0/0 00:00"));
        QCOMPARE(form.ControlText(form_id::kNvDirBox).toStdString(), s.dirs.ProgramDir() + "/");
        QVERIFY(form.ControlChecked(form_id::NvHandlingRadio(NvHandling::RfAndImei)));
        QVERIFY(form.ControlChecked(form_id::ModeRadio(0, OperationMode::Download)));
        QVERIFY(form.ControlChecked(form_id::kEraseBootCheck));
        QVERIFY(form.ControlChecked(form_id::kVersionCheck) && form.ControlChecked(form_id::kDownloadEfsCheck) &&
                form.ControlChecked(form_id::kSaveLockInfoCheck));
        QVERIFY(form.ControlChecked(form_id::kUseReleaseLoaderCheck));
        // The clock waits for the next minute to turn, at most a minute.
        const QTimer& clock = s.station->ClockTimer();
        QVERIFY(clock.isActive() && clock.isSingleShot() && clock.interval() > 0 && clock.interval() <= 60100);
        // Action logging is on: the Logs directory in the system directory, not in the
        // directory the station was started in.
        QVERIFY(QFileInfo(QString::fromStdString(s.dirs.SystemDir() + "/Logs")).isDir());
        QVERIFY(!std::filesystem::exists(s.dirs.Root() + "/Logs"));
        Grab(s.station->Frame(), "idle-english");
    }

    // A settings file without line 1's ports and with action logging off: no watch,
    // "NULL", START stays disabled, no Logs directory.
    void startUpWithoutPortsOrLogging() {
        Station s(false);
        StoredSettings settings = DefaultStoredSettings();
        settings.lines[0].diagPort = 0;
        settings.actionLogSwitch = 0;
        s.station.reset();  // the fixture's station, made before the file existed
        QVERIFY(SaveSettingsFile(s.dirs.ProgramDir() + "/WCDMA_DL_Setting.cfg", settings));
        s.answerer.Clear();
        s.station = std::make_unique<DesktopStation>(s.dirs.Paths());
        s.station->View().SetStationTools(s.tools);
        s.Watch();
        s.station->Start();
        QVERIFY(s.answerer.Messages().isEmpty());
        QCOMPARE(s.Form().ControlText(form_id::PortBox(0)), QString("NULL"));
        QCOMPARE(s.Form().ControlText(form_id::PhoneBox(0)), QString("NULL"));
        // The shown panel watches for a card to be plugged in; the hidden, unconfigured ones do not.
        QVERIFY(s.View().Watch(0) != nullptr);
        for (int line = 1; line < kLineCount; ++line) QVERIFY(s.View().Watch(line) == nullptr);
        QTest::qWait(100);
        QVERIFY(!s.Form().ControlEnabled(form_id::StartButton(0)));
        QCOMPARE(s.Form().StatusImage(form_id::StatusImage(0)), LineStatus::Searching);
        QCOMPARE(s.View().WorkingDir(), s.dirs.ProgramDir());
        QVERIFY(!std::filesystem::exists(s.dirs.SystemDir() + "/Logs"));
    }

    // The language switch both ways: captions, menus, and the autorun check box that the
    // Chinese switch leaves as it is.
    void languageSwitchBothWays() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        CMainFrame& frame = s.station->Frame();
        const QString autorunTemplate = form.ControlText(form_id::kAutorunCheck);

        s.Click(form_id::kChineseButton);
        QCOMPARE(s.Doc().language, Language::Chinese);
        QCOMPARE(MenuTitles(frame), QStringList({"选项", "帮助"}));
        QCOMPARE(form.ControlText(form_id::kSwDirectoryButton), QString("软件版本目录"));
        QCOMPARE(form.ControlText(form_id::StartButton(0)), QString("开始"));
        QCOMPARE(form.ControlText(form_id::kRecordGroup), QString("记录"));
        QCOMPARE(form.ControlText(form_id::kAllCountsLabel), QString("所有记录:"));
        QCOMPARE(form.ControlText(form_id::kAutorunCheck), autorunTemplate);
        Grab(frame, "idle-chinese");

        frame.findChild<QAction*>("EnglishVersion")->trigger();
        QCOMPARE(s.Doc().language, Language::English);
        QCOMPARE(MenuTitles(frame), QStringList({"Option", "Help"}));
        QCOMPARE(form.ControlText(form_id::kSwDirectoryButton), QString("SW Directory"));
        QCOMPARE(form.ControlText(form_id::ModeRadio(0, OperationMode::Download)), QString("Download"));
        QCOMPARE(form.ControlText(form_id::kAutorunCheck), QString("Enable Autorun function"));

        s.Click(form_id::kChineseButton);
        QCOMPARE(form.ControlText(form_id::kAutorunCheck), QString("Enable Autorun function"));
        QCOMPARE(form.ControlText(form_id::ModeRadio(0, OperationMode::BackupNv)), QString("备份NV"));
        QCOMPARE(frame.findChild<QAction*>("32783")->text(), QString("关于..."));
    }

    // The clock box turns with the minute: each tick shows the time it reads and arms
    // the timer for just after the next turn (a tick a little early fires again at once).
    void clockTurnsWithTheMinute() {
        Station s(false);
        s.station->Start();
        qint64 now = QDateTime(QDate(2026, 12, 17), QTime(10, 15, 42, 250)).toMSecsSinceEpoch();
        s.station->SetClockSource([&now] { return now; });
        QTimer& timer = s.station->ClockTimer();
        struct Step {
            qint64 advanceMs;
            QString shown;
            int nextMs;
        };
        const Step steps[] = {
            {0, "12/17/2026 10:15", 17750 + 20},
            {17750 + 20, "12/17/2026 10:16", 60000},
            {59975, "12/17/2026 10:16", 25},  // early: 5 ms before the turn
            {25, "12/17/2026 10:17", 60000},
        };
        for (const Step& step : steps) {
            now += step.advanceMs;
            s.station->TickClock();
            QCOMPARE(s.Form().ControlText(form_id::kCurrentTimeBox), step.shown);
            QVERIFY(timer.isActive());
            QCOMPARE(timer.interval(), step.nextMs);
        }
        QCOMPARE(DesktopStation::MsToNextMinute(0), 60020);
    }

    void clearAnsweredNoChangesNothing() {
        Station s;
        s.station->Start();
        MainForm& form = s.Form();
        const std::string ini = s.dirs.SystemDir() + "/Kestrel_DC_4417_4417AV1.00.00.ini";
        s.answerer.Clear();
        s.answerer.AnswerMessage(QMessageBox::No);
        s.Click(form_id::kClearButton);
        QCOMPARE(s.answerer.Messages(), QStringList({"Are you sure to clear?"}));
        QCOMPARE(s.answerer.Captions(), QStringList({"Clear"}));
        QCOMPARE(form.ControlText(form_id::kLastClearTimeBox), QString("0/0/0 00:00"));
        QVERIFY(!std::filesystem::exists(ini));

        s.answerer.AnswerMessage(QMessageBox::Yes);
        s.Click(form_id::kClearButton);
        QVERIFY(form.ControlText(form_id::kLastClearTimeBox) != "0/0/0 00:00");
        QCOMPARE(form.ControlText(form_id::kNowCountsBox), QString("0/0"));
        QVERIFY(std::filesystem::exists(ini));
    }

    void closeRefusedWhileBusy() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        s.Doc().Line(0).busy = true;
        s.answerer.Clear();
        QVERIFY(!s.station->Frame().close());
        QVERIFY(s.station->Frame().isVisible());
        QCOMPARE(s.answerer.Messages(),
                 QStringList({"It is forbidden to exit since the download process is running."}));
        QCOMPARE(s.answerer.Captions(), QStringList({"Kestrel_DC_4417_4417AV1.00.00"}));
        s.station->SwitchLanguage(Language::Chinese);
        QVERIFY(!s.station->Frame().close());
        QCOMPARE(s.answerer.Messages().last(), QString("工具正在运行，不允许关闭。"));
        s.Doc().Line(0).busy = false;
    }

    // "No Phone" on line 1: the station closes without a word to the card.
    void noPhoneClosesWithoutCommandToTheCard() {
        Station s(false);
        std::atomic<int> packets{0};
        s.card.Card().intercept = [&packets](const std::vector<uint8_t>&, CardOutput&) {
            ++packets;
            return false;
        };
        s.card.AttachInProcess(1, 2);
        s.station->Start();
        QVERIFY(WaitFor([&s] { return s.Form().ControlText(form_id::PhoneBox(0)) == "No Phone"; }));
        QTest::qWait(50);
        // Tool files the watch may have written (in the program directory) go with the
        // station.
        for (const char* tool : {"/CdromCmd.exe", "/TXRDrvSetup.exe"})
            std::ofstream(s.dirs.ProgramDir() + tool) << "tool";
        packets = 0;
        QVERIFY(s.station->Frame().close());
        QCOMPARE(packets.load(), 0);
        QVERIFY(std::filesystem::exists(s.dirs.ProgramDir() + "/WCDMA_DL_Setting.cfg"));
        QVERIFY(!std::filesystem::exists(s.dirs.ProgramDir() + "/CdromCmd.exe"));
        QVERIFY(!std::filesystem::exists(s.dirs.ProgramDir() + "/TXRDrvSetup.exe"));
    }

    // A card the watch switched during this run gets its download mode off and its
    // autorun back before the station closes.
    void closeGivesLineOneItsAutorunBack() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        {
            std::lock_guard lock(s.card.Card().mutex);
            s.card.Card().normal.downloadSwitch = 1;
            s.card.Card().normal.autorun = 0;
        }
        s.View().WatchShared().cdromToolStarted = true;
        // Line 1's phone box shows the card in its normal program.
        QVERIFY(WaitFor([&s] {
            const QString phone = s.Form().ControlText(form_id::PhoneBox(0));
            return !phone.isEmpty() && phone != "No Phone";
        }));
        QVERIFY(s.station->Frame().close());
        std::lock_guard lock(s.card.Card().mutex);
        QCOMPARE(s.card.Card().normal.downloadSwitch, 0);
        QCOMPARE(s.card.Card().normal.autorun, 1);
    }

    // Backup NV and Restore NV through their radios; while the line runs the shared
    // controls are disabled, and they come back after the release.
    void backupAndRestoreNvThroughTheRadios() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        const std::string backup = s.dirs.ProgramDir() + "/Channel1.nvm";

        s.Click(form_id::ModeRadio(0, OperationMode::BackupNv));
        QCOMPARE(s.Doc().Line(0).operationMode, OperationMode::BackupNv);
        s.Statuses();
        s.Click(form_id::StartButton(0));
        // The job waits for this thread for its first panel update: the line is busy.
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Running);
        for (int id : {form_id::kSwDirectoryButton, form_id::kNvDirectoryButton,
                       form_id::ModeRadio(0, OperationMode::Download), form_id::ModeRadio(0, OperationMode::BackupNv),
                       form_id::ModeRadio(0, OperationMode::RestoreNv), form_id::kExportCsv, form_id::kExportSdi,
                       form_id::kClearButton, form_id::StartButton(0), form_id::BindButton(0)})
            QVERIFY2(!form.ControlEnabled(id), qPrintable(QString("control %1 enabled while running").arg(id)));
        QVERIFY(form.ControlEnabled(form_id::StopButton(0)));
        Grab(s.station->Frame(), "running-english");
        s.station->SwitchLanguage(Language::Chinese);
        Grab(s.station->Frame(), "running-chinese");
        s.station->SwitchLanguage(Language::English);

        QVERIFY(s.WaitStatus(LineStatus::Pass, 60000));
        QVERIFY(!s.statuses.contains(LineStatus::Fail));
        // The release re-enables them one update after the other.
        QVERIFY(WaitFor([&] {
            for (int id :
                 {form_id::kSwDirectoryButton, form_id::kNvDirectoryButton,
                  form_id::ModeRadio(0, OperationMode::Download), form_id::ModeRadio(0, OperationMode::BackupNv),
                  form_id::ModeRadio(0, OperationMode::RestoreNv), form_id::kExportCsv, form_id::kExportSdi,
                  form_id::kClearButton})
                if (!form.ControlEnabled(id)) return false;
            return true;
        }));
        QVERIFY(std::filesystem::file_size(backup) > 0);

        s.Click(form_id::ModeRadio(0, OperationMode::RestoreNv));
        QCOMPARE(s.Doc().Line(0).operationMode, OperationMode::RestoreNv);
        QVERIFY(
            WaitFor([&] { return form.ControlEnabled(form_id::StartButton(0)) && s.Doc().Line(0).cardPresence == 2; }));
        s.Statuses();
        s.Click(form_id::StartButton(0));
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Running);
        QVERIFY(s.WaitStatus(LineStatus::Pass, 60000));
        QVERIFY(!s.statuses.contains(LineStatus::Fail));
    }

    // SW Directory: a complete release fills the box; a cancelled browser clears it
    // and reports the empty path.
    void softwareDirectoryThroughItsBrowser() {
        Station s;
        s.station->Start();
        MainForm& form = s.Form();
        const std::string release = s.dirs.MakeRelease("release");
        s.answerer.Clear();
        s.answerer.AnswerDialog(QString::fromStdString(release));
        s.Click(form_id::kSwDirectoryButton);
        QCOMPARE(s.answerer.Messages(), QStringList());
        QCOMPARE(form.ControlText(form_id::kFirmwareDirBox).toStdString(), release);
        QCOMPARE(s.Doc().Settings(7).amssImagePath, release + "/amss.mbn");

        s.answerer.AnswerDialog(std::nullopt);
        s.Click(form_id::kSwDirectoryButton);
        QCOMPARE(form.ControlText(form_id::kFirmwareDirBox), QString());
        QCOMPARE(s.answerer.Messages(), QStringList({" is not exist"}));
    }

    // The DIAG port toggle of line 1 restores the hidden port, then hides it again,
    // with the line's watch paused meanwhile.
    void diagPortToggle() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        QCOMPARE(s.Doc().Settings(0).dataPort, 6);
        {
            std::lock_guard lock(s.card.Card().mutex);
            s.card.Card().normal.diagSetting = 1;
        }
        s.Click(form_id::PortRestoreButton(0));
        QCOMPARE(form.ControlText(form_id::MessageBox(0)), QString("恢复DIAG口成功!"));
        QCOMPARE(form.ControlText(form_id::PhoneBox(0)), QString("M6280A-KESTREL-4417"));
        QVERIFY(s.station->Commands().DiagHidden(0));
        {
            std::lock_guard lock(s.card.Card().mutex);
            QCOMPARE(s.card.Card().normal.diagSetting, 6);
        }
        s.Click(form_id::PortRestoreButton(0));
        QCOMPARE(form.ControlText(form_id::MessageBox(0)), QString("隐藏DIAG口成功!"));
        std::lock_guard lock(s.card.Card().mutex);
        QCOMPARE(s.card.Card().normal.diagSetting, 1);
    }

    // Release All pauses every watch and closes the DIAG ports; connecting again
    // opens them and lets the watches go on.
    void releaseAllAndConnectAgain() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        s.Click(form_id::kReleaseAll);
        QCOMPARE(form.ControlText(form_id::kReleaseAll), QString("全部连接"));
        QVERIFY(s.View().ReleaseAll());
        QVERIFY(s.View().Watch(0)->Paused());
        QVERIFY(!s.Doc().Line(0).link.Port().IsOpen());
        QVERIFY(!form.ControlEnabled(form_id::StartButton(0)));
        QVERIFY(!form.ControlEnabled(form_id::kSwDirectoryButton));
        QVERIFY(form.ControlEnabled(form_id::kReleaseAll));
        s.Click(form_id::kReleaseAll);
        QCOMPARE(form.ControlText(form_id::kReleaseAll), QString("全部释放"));
        QVERIFY(!s.View().ReleaseAll());
        QVERIFY(s.Doc().Line(0).link.Port().IsOpen());
        QVERIFY(form.ControlEnabled(form_id::kSwDirectoryButton));
        QVERIFY(WaitFor([&] { return !s.View().Watch(0)->Paused(); }));
    }

    // Help tries the document, then its page; only when neither opens does it say so,
    // in the language of the moment.
    void helpWithoutViewerSaysSo() {
        Station s;
        s.station->Start();
        QStringList tried;
        s.station->Commands().SetDocumentOpener([&tried](const std::string& path) {
            tried << QFileInfo(QString::fromStdString(path)).fileName();
            return false;
        });
        s.answerer.Clear();
        s.station->Frame().findChild<QAction*>("32782")->trigger();
        s.station->SwitchLanguage(Language::Chinese);
        s.station->Frame().findChild<QAction*>("32782")->trigger();
        QCOMPARE(s.answerer.Messages(), QStringList({"Please install Office before open the help document.",
                                                     "没有适合打开帮助文档的工具，请先安装Office。"}));
        QCOMPARE(tried,
                 QStringList({"Kestrel_DC_4417_4417A_help.doc", "Kestrel_DC_4417_4417A_help.html",
                              "Kestrel_DC_4417_4417A_help_Chinese.doc", "Kestrel_DC_4417_4417A_help_Chinese.html"}));
    }

    // The station writes the guides into its program directory (the document and its
    // page hold the same text); Help opens the document, or the page where nothing
    // takes the document, without a message.
    void helpOpensTheDocumentOrItsPage() {
        Station s;
        const std::string english = s.dirs.ProgramDir() + "/Kestrel_DC_4417_4417A_help";
        const std::string chinese = s.dirs.ProgramDir() + "/Kestrel_DC_4417_4417A_help_Chinese";
        // An operator's own document is kept.
        std::ofstream(chinese + ".doc") << "the operator's own";
        s.station->Start();
        auto read = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        const std::string page = read(english + ".html");
        QCOMPARE(read(english + ".doc"), page);
        for (const char* words : {"<html", "START", "STOP", "Bind", "Backup NV", "Restore NV", "PASS", "FAIL",
                                  "STOPPED", "Export CSV", "Logs", "Channel1.nvm"})
            QVERIFY2(page.find(words) != std::string::npos, words);
        QVERIFY(read(chinese + ".html").find("停止") != std::string::npos);
        QCOMPARE(read(chinese + ".doc"), std::string("the operator's own"));

        struct Case {
            QString opens;  // the extension the viewer double takes, or nothing
            QStringList tried;
        };
        const Case cases[] = {
            {"doc", {"Kestrel_DC_4417_4417A_help.doc"}},
            {"html", {"Kestrel_DC_4417_4417A_help.doc", "Kestrel_DC_4417_4417A_help.html"}},
        };
        for (const Case& c : cases) {
            QStringList tried;
            s.station->Commands().SetDocumentOpener([&](const std::string& path) {
                const QFileInfo file(QString::fromStdString(path));
                tried << file.fileName();
                return file.exists() && file.suffix() == c.opens;
            });
            s.answerer.Clear();
            s.station->Frame().findChild<QAction*>("32782")->trigger();
            QCOMPARE(tried, c.tried);
            QCOMPARE(s.answerer.Messages(), QStringList());
        }
    }

    // More line panels from the menu, kept in the station config; the binding button
    // of line 1 binds it to the card present on it.
    void linePanelsAndBinding() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        CMainFrame& frame = s.station->Frame();
        frame.findChild<QAction*>("LinePanels3")->trigger();
        QVERIFY(s.Form().Control(form_id::PortBox(2))->isVisible());
        QVERIFY(!s.Form().Control(form_id::PortBox(3))->isVisible());
        QVERIFY(frame.height() > 330);
        StationConfig reread(StationConfig::PathIn(s.dirs.ProgramDir()));
        QVERIFY(reread.Load());
        QCOMPARE(reread.VisibleLineCount(), 3);
        Grab(frame, "three-lines-english");

        QTimer::singleShot(50, [] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "LineBindDialog" || !w->isVisible()) continue;
                auto* list = w->findChild<QListWidget*>("CardList");
                if (list->currentRow() == 0) w->findChild<QPushButton*>("BindButton")->click();
            }
        });
        s.Click(form_id::BindButton(0));
        QVERIFY(reread.Load());
        QCOMPARE(reread.GetString(kLineBindingSection, LineBindingKey(0), ""), std::string("1-1.4"));
        QVERIFY(s.WaitReady());
    }

    // Export CSV proposes the day's records by date; a name typed without an extension
    // gets the export's own, for the CSV and the SDI export alike.
    void exportsProposeANameAndAddTheirExtension() {
        Station s;
        s.station->Start();
        const QString before = QDate::currentDate().toString("yyyy-MM-dd");
        s.answerer.Clear();
        s.answerer.AnswerDialog(QString::fromStdString(s.dirs.Root() + "/records"));
        s.Click(form_id::kExportCsv);
        const QString after = QDate::currentDate().toString("yyyy-MM-dd");
        QCOMPARE(s.answerer.DialogsSeen(), 1);
        QVERIFY2(std::filesystem::exists(s.dirs.Root() + "/records.csv"),
                 qPrintable(s.answerer.Messages().join(" | ")));
        QVERIFY(s.answerer.Messages().contains("CSV file save success!") ||
                s.answerer.Messages().contains("CSV文件导出成功!"));
        const QString proposed = s.answerer.ProposedNames().value(0);
        QVERIFY2(QRegularExpression("^Records_(.+_)?\\d{4}-\\d\\d-\\d\\d\\.csv$").match(proposed).hasMatch() &&
                     (proposed.endsWith(before + ".csv") || proposed.endsWith(after + ".csv")),
                 qPrintable(proposed));
        // The record lock was given back: a second export does not wait.
        s.answerer.AnswerDialog(std::nullopt);
        s.Click(form_id::kExportCsv);
        QCOMPARE(s.answerer.DialogsSeen(), 2);

        s.answerer.AnswerDialog(QString::fromStdString(s.dirs.Root() + "/records"));
        s.Click(form_id::kExportSdi);
        QCOMPARE(s.answerer.DialogsSeen(), 3);
        QVERIFY(s.answerer.ProposedNames().value(2).endsWith("DLCSV.sdi"));
        QVERIFY2(std::filesystem::exists(s.dirs.Root() + "/records.sdi"),
                 qPrintable(s.answerer.Messages().join(" | ")));
    }

    void csvExportNames() {
        std::tm noon{};
        noon.tm_year = 2026 - 1900;
        noon.tm_mon = 11;
        noon.tm_mday = 17;
        noon.tm_hour = 12;
        noon.tm_isdst = -1;
        const std::time_t when = std::mktime(&noon);
        const struct {
            std::string machineId;
            std::string name;
        } cases[] = {
            {"", "Records_2026-12-17.csv"},
            {"WD-WCC4N1234567", "Records_WD-WCC4N1234567_2026-12-17.csv"},
            {"   S3Z9 NX0K/12  ", "Records_S3Z9_NX0K_12_2026-12-17.csv"},
            {"  ", "Records_2026-12-17.csv"},
        };
        for (const auto& c : cases) QCOMPARE(UpgradeRecordStore::CsvExportName(c.machineId, when), c.name);
    }

    void aboutBoxFollowsTheLanguage() {
        Station s;
        s.station->Start();
        s.station->SwitchLanguage(Language::Chinese);
        QString title;
        QTimer::singleShot(50, [&title] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (w->objectName() != "AboutBox" || !w->isVisible()) continue;
                title = w->windowTitle();
                w->findChild<QAbstractButton*>("1")->click();
            }
        });
        s.station->Frame().findChild<QAction*>("32783")->trigger();
        QCOMPARE(title, QString("关于"));
    }
};

QTEST_MAIN(StationTest)
#include "StationTest.moc"
#include "records/UpgradeRecordStore.h"
