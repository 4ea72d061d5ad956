// The download job from the desktop station: START in Download mode against the
// virtual card, and STOP while the image writer runs.
#include <QLineEdit>
#include <QRegularExpression>
#include <QtTest>

#include "StationFixture.h"
#include "platform/Clock.h"

using namespace gui;

class DownloadTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { Clock::SetScale(0.01); }

    // START in Download mode flashes the card: the panel ends on PASS with 100/100
    // and the success text, the attempt is counted.
    void downloadFlashesTheCard() {
        Station s;
        const std::string release = WriteRelease(s);
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        ChooseRelease(s, release);
        QVERIFY(WaitFor([&] { return s.Doc().Line(0).cardPresence == 2 && form.ControlEnabled(1008); }));
        // The watch shows the card's IMEI in the message box soon after the release:
        // keep every text the box showed.
        QStringList messages;
        connect(form.ControlAs<QLineEdit>(1032), &QLineEdit::textChanged, this,
                [&messages](const QString& text) { messages << text; });
        s.Click(1008);
        QCOMPARE(form.StatusImage(kStatusImage1), 1);
        QVERIFY(!form.ControlEnabled(1154));
        s.Statuses();
        QVERIFY(s.WaitStatus(2) || s.statuses.contains(3));
        QCOMPARE(s.Statuses().first(), 2);
        // The release empties the bar; a download leaves its text at 100/100.
        QCOMPARE(form.ControlText(1101), QString("100/100"));
        // The release shows PASS first and empties the bar a moment later.
        QVERIFY(WaitFor([&] { return form.ProgressValue(1024) == 0; }));
        QVERIFY2(
            !messages.filter(QRegularExpression("^Line1 success!  It cost \\d+ minutes and \\d+ seconds$")).isEmpty(),
            qPrintable(messages.join(" | ")));
        QVERIFY(WaitFor([&] { return form.ControlText(1181) == "1/1" && form.ControlEnabled(1154); }));
        std::lock_guard lock(s.card.Card().mutex);
        QCOMPARE(s.card.Card().personality, VirtualCard::Personality::Normal);
    }

    // STOP while the image writer runs: the download passes fail and the line ends on
    // FAIL; the controls come back.
    void stopDuringTheImageWriterFails() {
        Station s;
        const std::string release = WriteRelease(s, 512 * 1024);
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        ChooseRelease(s, release);
        QVERIFY(WaitFor([&] { return s.Doc().Line(0).cardPresence == 2 && form.ControlEnabled(1008); }));
        s.Click(1008);
        QVERIFY(WaitFor(
            [&] {
                std::lock_guard lock(s.card.Card().mutex);
                return s.card.Card().personality == VirtualCard::Personality::Loader;
            },
            120000));
        QVERIFY(WaitFor([&] { return form.ProgressValue(1024) > 0; }, 60000));
        s.Statuses();
        s.Click(1016);
        QVERIFY(WaitFor([&] { return s.statuses.contains(2) || s.statuses.contains(3); }, 180000));
        QCOMPARE(s.Statuses().first(), 3);
        QVERIFY(WaitFor([&] { return form.ControlEnabled(1154); }));
    }
};

QTEST_MAIN(DownloadTest)
#include "DownloadTest.moc"
