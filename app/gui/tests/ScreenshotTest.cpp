// The screenshots of the documentation: the desktop station with eight virtual cards,
// one per line, idle, downloading, passed, failed with the reason on each panel, and
// stopped by the operator, shown with one and with eight panels in both languages. Taken only when MCDL_SCREENSHOT_DIR
// names the directory to write them to (scripts/screenshots.sh); otherwise the test is skipped, so that test runs never
// rewrite the documentation.
#include <QAbstractButton>
#include <QImage>
#include <QtTest>
#include <array>
#include <memory>
#include <optional>

#include "StationFixture.h"
#include "app/LineBindingChoice.h"
#include "job/LineContext.h"
#include "platform/Clock.h"

using namespace gui;

class ScreenshotTest : public QObject {
    Q_OBJECT

    static constexpr int kLines = form_id::kLines;
    static constexpr int kWaitMs = 300000;
    static constexpr int kSettleMs = 10000;
    // Large enough that the image writing of several lines overlaps.
    static constexpr size_t kImageBytes = 128 * 1024;
    static constexpr int kShownProgress = 15;
    // More refused opens than the download's passes make.
    static constexpr int kEveryOpen = 1000;
    // The PNG writer's quality 0: its strongest compression.
    static constexpr int kSmallestPng = 0;

    QString dir_;

    // Cards for lines 2 to 8, each bound to its line by its location.
    static void PlugMoreCards(Station& s, std::array<std::unique_ptr<SimCard>, kLines>& cards) {
        for (int line = 1; line < kLines; ++line) {
            SimCardBus bus;
            bus.registryRoot = s.dirs.RegistryRoot();
            bus.location = "1-1." + std::to_string(4 + line);
            bus.diagPort = 5 + 2 * line;
            bus.dataPort = 6 + 2 * line;
            cards[line] = std::make_unique<SimCard>();
            std::string error;
            if (!cards[line]->Plug(bus, error)) qFatal("cannot plug the virtual card: %s", error.c_str());
            if (!SaveLineBinding(s.Doc().Config(), line, bus.location)) qFatal("cannot bind line %d", line + 1);
        }
    }

    static bool AllLines(const std::function<bool(int)>& pred) {
        for (int line = 0; line < kLines; ++line)
            if (!pred(line)) return false;
        return true;
    }

    // One state, as the operator sees it with eight and with one panel, in both
    // languages; the station is left with eight panels in English.
    void Shoot(Station& s, const QString& state) {
        struct Shot {
            int panels;
            Language language;
            const char* name;
        };
        const Shot shots[] = {{8, Language::English, "8-panels-english"},
                              {8, Language::Chinese, "8-panels-chinese"},
                              {1, Language::Chinese, "1-panel-chinese"},
                              {1, Language::English, "1-panel-english"}};
        for (const Shot& shot : shots) {
            if (s.Form().VisibleLines() != shot.panels) s.station->SetVisibleLines(shot.panels);
            if (s.Doc().language != shot.language) s.station->SwitchLanguage(shot.language);
            QCoreApplication::processEvents();
            // The window's few colours fit a palette: the pictures stay small.
            const QImage image = s.station->Frame().grab().toImage().convertToFormat(
                QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
            const QString path = dir_ + "/" + shot.name + "-" + state + ".png";
            QVERIFY2(image.save(path, "png", kSmallestPng), qPrintable(path));
        }
        s.station->SetVisibleLines(kLines);
    }

    // START on every line, after choosing Download mode; the end status each line
    // shows is kept in ended_.
    void StartEveryLine(Station& s) {
        ended_.fill(std::nullopt);
        for (int line = 0; line < kLines; ++line) {
            s.Click(form_id::ModeRadio(line, OperationMode::Download));
            s.Click(form_id::StartButton(line));
        }
    }

    void RecordEnds(Station& s) {
        connect(s.station->Frame().Form(), &MainForm::statusImageChanged, this, [this](int id, LineStatus status) {
            const int line = form_id::LineIn(form_id::kStatusImages, id);
            const bool end = status == LineStatus::Pass || status == LineStatus::Fail || status == LineStatus::Stopped;
            if (line >= 0 && end) ended_[line] = status;
        });
    }

    // Every card refuses to open an image for writing (or, with 0, opens them again): the
    // download fails after its passes with its reason.
    static void RefuseImageOpens(Station& s, std::array<std::unique_ptr<SimCard>, kLines>& cards, int opens) {
        for (int line = 0; line < kLines; ++line) {
            VirtualCard& card = line == 0 ? s.card.Card() : cards[line]->Card();
            std::lock_guard lock(card.mutex);
            card.loader.faults.refuseOpens = opens;
        }
    }

    // Waits until at least three lines are well into writing their images, while the
    // last line still runs.
    static bool WaitWriting(Station& s) {
        const bool writing = WaitFor(
            [&] {
                int lines = 0;
                for (int line = 0; line < kLines; ++line)
                    if (s.Form().ProgressValue(form_id::ProgressBar(line)) >= kShownProgress) ++lines;
                return lines >= 3 || !s.Doc().Line(kLines - 1).busy.load();
            },
            kWaitMs);
        return writing && s.Doc().Line(kLines - 1).busy.load();
    }

    // Waits until every line's card is back and START enabled (a failed download resets
    // its card, which comes back on new ports).
    static bool WaitAllStartable(Station& s) {
        const auto startable = [&](int line) { return s.Form().ControlEnabled(form_id::StartButton(line)); };
        if (WaitFor([&] { return AllLines(startable); }, kWaitMs)) return true;
        for (int line = 0; line < kLines; ++line) {
            if (startable(line)) continue;
            qWarning("line %d not startable: status %d, busy %d, card presence %d, phone \"%s\"", line + 1,
                     static_cast<int>(s.Form().StatusImage(form_id::StatusImage(line)).value_or(LineStatus::Ready)),
                     static_cast<int>(s.Doc().Line(line).busy.load()),
                     static_cast<int>(s.Doc().Line(line).cardPresence),
                     qPrintable(s.Form().ControlText(form_id::PhoneBox(line))));
        }
        return false;
    }

    // Waits until every line has ended its job; true when each ended on `status`.
    bool WaitAllEnded(Station& s, LineStatus status) {
        const bool ended =
            WaitFor([&] { return AllLines([&](int line) { return !s.Doc().Line(line).busy.load() && ended_[line]; }); },
                    kWaitMs);
        // After a pass the release gives START back as the watch finds the card again;
        // a card stopped half-way re-enumerates and its panel goes on searching, so a
        // failure is taken as it ends.
        if (status == LineStatus::Pass)
            WaitFor(
                [&] { return AllLines([&](int line) { return s.Form().ControlEnabled(form_id::StartButton(line)); }); },
                kSettleMs);
        // Every release has given the form back (a line's STOP button goes grey with it).
        WaitFor(
            [&] {
                return s.Form().ControlEnabled(form_id::kSwDirectoryButton) &&
                       AllLines([&](int line) { return !s.Form().ControlEnabled(form_id::StopButton(line)); });
            },
            kSettleMs);
        for (int line = 0; line < kLines; ++line) {
            if (ended_[line] != status)
                qWarning("line %d ended on %d", line + 1, ended_[line] ? int(*ended_[line]) : -1);
        }
        return ended && AllLines([&](int line) { return ended_[line] == status; });
    }

    std::array<std::optional<LineStatus>, kLines> ended_{};

private slots:
    void initTestCase() { Clock::SetScale(0.01); }

    void idleRunningPassFailAndStopped() {
        dir_ = qEnvironmentVariable("MCDL_SCREENSHOT_DIR");
        if (dir_.isEmpty()) QSKIP("MCDL_SCREENSHOT_DIR is not set: no screenshots taken");
        QVERIFY(QDir().mkpath(dir_));

        Station s;
        std::array<std::unique_ptr<SimCard>, kLines> cards;
        PlugMoreCards(s, cards);
        s.station->SetVisibleLines(kLines);
        RecordEnds(s);
        const std::string release = WriteRelease(s, kImageBytes);
        s.station->Start();
        QVERIFY(WaitFor(
            [&] {
                return AllLines([&](int line) {
                    return s.Doc().Line(line).cardPresence == kCardAnswers &&
                           s.Form().StatusImage(form_id::StatusImage(line)) == LineStatus::Ready &&
                           s.Form().ControlEnabled(form_id::StartButton(line));
                });
            },
            kWaitMs));
        ChooseRelease(s, release);
        QVERIFY(WaitFor([&] { return s.Form().ControlEnabled(form_id::StartButton(0)); }));
        Shoot(s, "idle");

        // Running: the lines switch their cards to the downloader one at a time, so
        // they are caught at different steps; taken once three are well into their
        // images.
        StartEveryLine(s);
        QVERIFY2(WaitWriting(s), "the jobs ended before the picture");
        Shoot(s, "running");
        QVERIFY(WaitAllEnded(s, LineStatus::Pass));
        Shoot(s, "pass");

        // Fail: no card lets an image be opened for writing; each panel keeps the reason.
        QVERIFY(WaitAllStartable(s));
        RefuseImageOpens(s, cards, kEveryOpen);
        StartEveryLine(s);
        QVERIFY(WaitAllEnded(s, LineStatus::Fail));
        Shoot(s, "fail");
        RefuseImageOpens(s, cards, 0);

        // Stopped: the operator stops every line while the images are written.
        QVERIFY(WaitAllStartable(s));
        StartEveryLine(s);
        QVERIFY2(WaitWriting(s), "the jobs ended before STOP");
        for (int line = 0; line < kLines; ++line) s.Click(form_id::StopButton(line));
        QVERIFY(WaitAllEnded(s, LineStatus::Stopped));
        Shoot(s, "stopped");
    }
};

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
