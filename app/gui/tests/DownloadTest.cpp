// The download job from the desktop station: START in Download mode against the
// virtual card, and STOP while the image writer runs.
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
        s.Click(1008);
        QCOMPARE(form.StatusImage(kStatusImage1), 1);
        QVERIFY(!form.ControlEnabled(1154));
        QVERIFY(WaitFor([&] { return form.StatusImage(kStatusImage1) >= 2; }, 180000));
        QCOMPARE(form.StatusImage(kStatusImage1), 2);
        // The release empties the bar; a download leaves its text at 100/100.
        QCOMPARE(form.ControlText(1101), QString("100/100"));
        QCOMPARE(form.ProgressValue(1024), 0);
        QVERIFY2(form.ControlText(1032).startsWith("Line1 success!"), qPrintable(form.ControlText(1032)));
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
        s.Click(1016);
        QVERIFY(WaitFor([&] { return form.StatusImage(kStatusImage1) >= 2; }, 180000));
        QCOMPARE(form.StatusImage(kStatusImage1), 3);
        QVERIFY(WaitFor([&] { return form.ControlEnabled(1154); }));
    }

};

QTEST_MAIN(DownloadTest)
#include "DownloadTest.moc"
