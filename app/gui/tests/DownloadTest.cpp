// The download job from the desktop station: START in Download mode against the
// virtual card, and STOP while the image writer runs.
#include <QAction>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include "StationFixture.h"
#include "platform/Clock.h"

using namespace gui;

class DownloadTest : public QObject {
    Q_OBJECT

    // Keeps every text line 1's message box shows from now on.
    void RecordMessages(MainForm& form, QStringList& messages) {
        connect(form.ControlAs<QLineEdit>(form_id::MessageBox(0)), &QLineEdit::textChanged, this,
                [&messages](const QString& text) { messages << text; });
    }

private slots:
    void initTestCase() { Clock::SetScale(0.01); }

    // START in Download mode flashes the card: the panel ends on PASS with 100/100
    // and the success text, the attempt is counted.
    void downloadFlashesTheCard() {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s));
        MainForm& form = s.Form();
        // The watch shows the card's IMEI in the message box soon after the release:
        // keep every text the box showed.
        QStringList messages;
        RecordMessages(form, messages);
        s.Click(form_id::StartButton(0));
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Running);
        QVERIFY(!form.ControlEnabled(form_id::kSwDirectoryButton));
        s.Statuses();
        QVERIFY(s.WaitStatus(LineStatus::Pass) || s.statuses.contains(LineStatus::Fail));
        QCOMPARE(s.Statuses().first(), LineStatus::Pass);
        // A success ends on a full bar.
        QCOMPARE(form.ControlText(form_id::ProgressText(0)), QString("100/100"));
        QCOMPARE(form.ProgressValue(form_id::ProgressBar(0)), 100);
        QVERIFY2(
            !messages.filter(QRegularExpression("^Line1 success!  It cost \\d+ minutes and \\d+ seconds$")).isEmpty(),
            qPrintable(messages.join(" | ")));
        QVERIFY(WaitFor([&] {
            return form.ControlText(form_id::kAllCountsBox) == "1/1" &&
                   form.ControlEnabled(form_id::kSwDirectoryButton);
        }));
        std::lock_guard lock(s.card.Card().mutex);
        QCOMPARE(s.card.Card().personality, VirtualCard::Personality::Normal);
    }

    // Line Panels and the language changed again and again while line 1 downloads: the
    // station config is rewritten and the language flag flips under the running job,
    // which keeps the language of its START and ends on PASS.
    void linePanelsAndLanguageChangedWhileALineRuns() {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s));
        MainForm& form = s.Form();
        QStringList messages;
        RecordMessages(form, messages);
        s.Click(form_id::StartButton(0));
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Running);
        s.Statuses();
        CMainFrame& frame = s.station->Frame();
        int rounds = 0;
        QElapsedTimer timer;
        timer.start();
        // Two rounds of every panel count while the line runs (each change rewrites the
        // station config), then the job is left to end.
        while (s.Doc().Line(0).busy.load() && rounds < 16 && timer.elapsed() < 180000) {
            // The panel count 8 first: that adds the key the job's port search reads.
            frame.findChild<QAction*>(QString("LinePanels%1").arg(8 - rounds % 8))->trigger();
            frame.findChild<QAction*>(rounds % 2 == 0 ? "ChineseVersion" : "EnglishVersion")->trigger();
            ++rounds;
            QTest::qWait(200);
        }
        QVERIFY2(rounds > 1, "the changes did not overlap the job");
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 180000));
        QCOMPARE(s.Statuses().first(), LineStatus::Pass);
        QVERIFY2(!messages.filter(QRegularExpression("^Line1 success!")).isEmpty(), qPrintable(messages.join(" | ")));
        QVERIFY2(messages.filter(QRegularExpression("^线路1")).isEmpty(), qPrintable(messages.join(" | ")));
    }

    // STOP while the image writer runs: the download passes fail and the line ends on
    // STOPPED; the controls come back.
    void stopDuringTheImageWriterFails() {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s, 512 * 1024));
        MainForm& form = s.Form();
        s.Click(form_id::StartButton(0));
        QVERIFY(WaitFor(
            [&] {
                std::lock_guard lock(s.card.Card().mutex);
                return s.card.Card().personality == VirtualCard::Personality::Loader;
            },
            120000));
        QVERIFY(WaitFor([&] { return form.ProgressValue(form_id::ProgressBar(0)) > 0; }, 60000));
        s.Statuses();
        s.Click(form_id::StopButton(0));
        QVERIFY(WaitFor(
            [&] {
                return s.statuses.contains(LineStatus::Pass) || s.statuses.contains(LineStatus::Fail) ||
                       s.statuses.contains(LineStatus::Stopped);
            },
            180000));
        QCOMPARE(s.Statuses().first(), LineStatus::Stopped);
        QVERIFY(WaitFor([&] { return form.ControlEnabled(form_id::kSwDirectoryButton); }));
    }
};

QTEST_MAIN(DownloadTest)
#include "DownloadTest.moc"
