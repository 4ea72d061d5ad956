// The desktop station told to terminate (SIGTERM, the session's SIGHUP, Ctrl-C) while a
// line runs: the signal is sent to this very process, as the system would send it.
#include <QtTest>
#include <csignal>
#include <filesystem>

#include "StationFixture.h"
#include "StationTestSupport.h"
#include "app/SettingsFile.h"
#include "app/gui/TerminationSignals.h"
#include "platform/Clock.h"

class TerminationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Clock::SetScale(0.01); }

    // Line 1's backup waits for its hung card when the signal comes: the line is stopped
    // and released through its end step first, then the station closes as Exit does
    // (no refusal, settings written) and the program is told to quit.
    void signalStopsTheRunningLineThenCloses() {
        for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
            Station s;
            s.station->Start();
            gui::TerminationSignals termination;
            QVERIFY(termination.Active());
            int quits = 0;
            gui::CloseOnTermination(termination, *s.station, [&quits] { ++quits; });
            QVERIFY(s.WaitReady());
            s.Click(form_id::ModeRadio(0, OperationMode::BackupNv));
            s.Click(form_id::StartButton(0));
            // The job waits for this thread for its first panel update: still busy.
            s.card.Card().diagFaults.silent = true;
            QVERIFY(s.View().LineBusy(0));
            s.answerer.Clear();

            QVERIFY(::raise(signalNumber) == 0);
            QVERIFY2(WaitFor([&quits] { return quits == 1; }, 120000), strsignal(signalNumber));
            QVERIFY(!s.station->Frame().isVisible());
            QVERIFY(!s.View().LineBusy(0));
            QCOMPARE(s.answerer.Messages(), QStringList());
            QVERIFY(std::filesystem::exists(s.dirs.ProgramDir() + "/" + kSettingsFileName));
            // The end step saves the line's action log.
            QVERIFY(!QDir(QString::fromStdString(s.dirs.SystemDir() + "/Logs"))
                         .entryList({"ActionLog1_*.txt"}, QDir::Files)
                         .isEmpty());
        }
    }
};

QTEST_MAIN(TerminationTest)
#include "TerminationTest.moc"
