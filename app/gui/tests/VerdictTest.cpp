// A line's verdict on the desktop: a card pulled during the flash, the NV restore or the
// NV backup leaves FAIL and the reason on the panel until the next START, whatever the
// watch sees meanwhile; PASS keeps a full bar; a refused restore shows its reason.
#include <QProgressBar>
#include <QtTest>
#include <atomic>
#include <memory>

#include "StationFixture.h"
#include "job/DownloadJobTexts.h"
#include "nv/NvTexts.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"
#include "sim/CardOutput.h"

using namespace gui;

namespace {

constexpr uint16_t kStallItem = 1057;
constexpr uint8_t kNvRead = 0x26;
constexpr uint8_t kNvWrite = 0x27;

// What line 1's panel shows.
struct Panel {
    std::optional<LineStatus> status;
    QString message;
    QString progress;
    int bar = 0;
    bool operator==(const Panel&) const = default;
};

QString Describe(const Panel& p) {
    return QString("status %1, message \"%2\", %3, bar %4")
        .arg(p.status ? static_cast<int>(*p.status) : -1)
        .arg(p.message, p.progress)
        .arg(p.bar);
}

}  // namespace

class VerdictTest : public QObject {
    Q_OBJECT

    static Panel PanelOf(MainForm& form) {
        return {form.StatusImage(form_id::StatusImage(0)), form.ControlText(form_id::MessageBox(0)),
                form.ControlText(form_id::ProgressText(0)), form.ProgressValue(form_id::ProgressBar(0))};
    }
    // n more cycles of line 1's watch (each at least a second of clock).
    static bool WaitCycles(Station& s, uint32_t n) {
        DeviceWatch* watch = s.View().Watch(0);
        const uint32_t start = watch->Cycles();
        return WaitFor([&] { return watch->Cycles() >= start + n; }, 60000);
    }
    // Line 1's card answers with START enabled (the status keeps the verdict).
    static bool WaitCardAnswers(Station& s) {
        return WaitFor(
            [&] {
                return s.Doc().Line(0).cardPresence == kCardAnswers &&
                       s.Form().ControlEnabled(form_id::StartButton(0)) &&
                       s.View().CurrentCardState(0) == CardLiveState::Ready;
            },
            60000);
    }
    // The card put back where it was: the same card, so the same IMEI. It answers only
    // once the watch has seen its ports without an answer ("No Phone"), as a card that
    // is still starting up.
    static std::unique_ptr<SimCard> PutBack(Station& s) {
        auto card = std::make_unique<SimCard>();
        card->Card().diagFaults.silent = true;
        SimCardBus bus;
        bus.registryRoot = s.dirs.RegistryRoot();
        bus.location = "1-1.4";
        std::string error;
        if (!card->Plug(bus, error)) qFatal("cannot plug the card back: %s", error.c_str());
        // The cycle that saw no answer ends with the card noted absent.
        if (!WaitFor([&] { return s.View().CurrentCardState(0) == CardLiveState::NoPhone; }, 60000) ||
            !WaitCycles(s, 1))
            qWarning("the watch never saw the card's ports without an answer");
        card->Card().diagFaults.silent = false;
        return card;
    }

    // START in the mode; the card falls silent at the NV read or write of item 1057 (or
    // part-way through the flash) and is pulled then. The job ends on FAIL with a reason
    // starting with `reason`, which stays through the watch's search, the card put back,
    // and its IMEI check, until START.
    // Each QVERIFY counts as branches; the steps read as one story.
    // NOLINTNEXTLINE(readability-function-size)
    void PullAndCheck(OperationMode mode, uint8_t stallCommand, const QString& reason) {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s, 256 * 1024));
        MainForm& form = s.Form();
        std::atomic<bool> stalled{false};
        {
            std::lock_guard lock(s.card.Card().mutex);
            if (stallCommand == 0)
                s.card.Card().loader.faults.silentAfterWrites = 40;
            else
                s.card.Card().intercept = [&stalled, stallCommand](const std::vector<uint8_t>& p, CardOutput&) {
                    if (p.size() >= 3 && p[0] == stallCommand && GetLe16(&p[1]) == kStallItem) stalled = true;
                    return stalled.load();  // silent from then on
                };
        }
        s.Click(form_id::ModeRadio(0, mode));
        s.Click(form_id::StartButton(0));
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Running);
        QVERIFY(WaitFor(
            [&] {
                std::lock_guard lock(s.card.Card().mutex);
                return stalled.load() || s.card.Card().loader.Hung();
            },
            120000));
        s.Statuses();
        s.card.Detach();
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 120000));
        QCOMPARE(s.Statuses(), QList<LineStatus>{LineStatus::Fail});
        const Panel ended = PanelOf(form);
        QVERIFY2(ended.message.startsWith(reason), qPrintable(Describe(ended)));
        QVERIFY2(ended.bar > 0 && ended.bar < 100, qPrintable(Describe(ended)));
        QCOMPARE(ended.progress, QString("%1/100").arg(ended.bar));

        // The watch searches for the card, then finds it again and reads its IMEI.
        QVERIFY(WaitFor([&] { return s.View().CurrentCardState(0) == CardLiveState::Searching; }, 60000));
        QVERIFY(WaitCycles(s, 4));
        QCOMPARE(Describe(PanelOf(form)), Describe(ended));
        auto back = PutBack(s);
        QVERIFY(WaitCardAnswers(s));
        QVERIFY(WaitCycles(s, 2));
        QCOMPARE(Describe(PanelOf(form)), Describe(ended));
        QVERIFY(s.Statuses().isEmpty());
        // START: the verdict goes, the bar starts again, the next job runs (stopped at once).
        QList<int> bar;
        connect(form.ControlAs<QProgressBar>(form_id::ProgressBar(0)), &QProgressBar::valueChanged, this,
                [&bar](int value) { bar << value; });
        s.Click(form_id::ModeRadio(0, OperationMode::BackupNv));
        s.Click(form_id::StartButton(0));
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Running);
        QVERIFY(form.ControlText(form_id::MessageBox(0)) != ended.message);
        QVERIFY2(!bar.isEmpty() && bar.first() == 0, qPrintable(QString::number(bar.value(0, -1))));
        s.Click(form_id::StopButton(0));
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 120000));
        back->Detach();
    }

private slots:
    void initTestCase() { Clock::SetScale(0.01); }

    void pulledDuringTheFlash() { PullAndCheck(OperationMode::Download, 0, kCommunicateFail.english); }

    void pulledDuringTheRestore() {
        PullAndCheck(OperationMode::Download, kNvWrite, "The card stopped answering at NV item 1057");
    }

    void pulledDuringTheBackup() {
        PullAndCheck(OperationMode::BackupNv, kNvRead, "save NV data to Fail(the card stopped answering");
    }

    // PASS: a full bar and the success text, kept after the card came back from its
    // reset and the watch found it.
    void passShowsAFullBar() {
        Station s;
        QVERIFY(StartWithReleaseAndCard(s));
        MainForm& form = s.Form();
        s.Click(form_id::StartButton(0));
        s.Statuses();
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 180000));
        QCOMPARE(s.Statuses(), QList<LineStatus>{LineStatus::Pass});
        const Panel ended = PanelOf(form);
        QCOMPARE(ended.bar, 100);
        QCOMPARE(ended.progress, QString("100/100"));
        QVERIFY2(ended.message.startsWith("Line1 success!  It cost "), qPrintable(Describe(ended)));
        QVERIFY(WaitCardAnswers(s));
        QVERIFY(WaitCycles(s, 2));
        QCOMPARE(Describe(PanelOf(form)), Describe(ended));
    }

    // A restore refused because the backup is another card's: FAIL with that reason on
    // the panel, not the IMEI the watch reads afterwards.
    void refusedRestoreShowsItsReason() {
        Station s;
        s.station->Start();
        QVERIFY(s.WaitReady());
        MainForm& form = s.Form();
        s.Click(form_id::ModeRadio(0, OperationMode::BackupNv));
        s.Click(form_id::StartButton(0));
        s.Statuses();
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 120000));
        QCOMPARE(s.Statuses(), QList<LineStatus>{LineStatus::Pass});
        const std::string backupImei = s.Doc().Line(0).imeiText;
        const std::string cardImei = "356666666666666";
        {
            std::lock_guard lock(s.card.Card().mutex);
            s.card.Card().normal.SetImei(cardImei);
        }
        // The watch reads the card's new IMEI: the backup's verdict goes.
        QVERIFY(WaitFor([&] { return form.StatusImage(form_id::StatusImage(0)) == LineStatus::Ready; }, 60000));
        // The release enables the radios again after it clears busy: on a loaded machine
        // the watch can show Ready before that.
        QVERIFY(WaitFor([&] { return form.ControlEnabled(form_id::ModeRadio(0, OperationMode::RestoreNv)); }));
        s.Click(form_id::ModeRadio(0, OperationMode::RestoreNv));
        QVERIFY(WaitCardAnswers(s));
        s.Click(form_id::StartButton(0));
        s.Statuses();
        QVERIFY(WaitFor([&] { return !s.Doc().Line(0).busy.load(); }, 120000));
        QCOMPARE(s.Statuses(), QList<LineStatus>{LineStatus::Fail});
        const QString reason = QString::fromStdString(
            StringPrintf(nv_text::kAnotherCardsBackup.english, backupImei.c_str(), cardImei.c_str()));
        QCOMPARE(form.ControlText(form_id::MessageBox(0)), reason);
        QVERIFY(WaitCycles(s, 3));
        QCOMPARE(form.ControlText(form_id::MessageBox(0)), reason);
        QCOMPARE(form.StatusImage(form_id::StatusImage(0)), LineStatus::Fail);
    }
};

QTEST_MAIN(VerdictTest)
#include "VerdictTest.moc"
