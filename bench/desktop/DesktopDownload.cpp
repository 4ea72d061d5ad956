// The desktop station without a screen (QT_QPA_PLATFORM=offscreen) downloading a release
// on lines 1 to N at once: waits until every line shows Ready, chooses the release as SW
// Directory does, presses Start All and waits for every line to end. Prints the
// station's resident memory while its cards wait Ready and at its peak, and each line's
// result. Its directories come from the environment, as the desktop's own
// (MCDL_PROGRAM_DIR, MCDL_SYSTEM_DIR, MCDL_PORT_DIR, MCDL_REGISTRY, MCDL_TIME_SCALE).
//
//   DesktopDownload RELEASE_DIR LINES WAIT_SECONDS
//
// Exit 0 when every line passed, 1 when one did not, 2 on a usage or set-up error.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "app/AppPaths.h"
#include "app/FormIds.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/ViewCommands.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/DesktopStation.h"
#include "app/gui/MainForm.h"
#include "app/gui/QtFront.h"

namespace {

// A /proc/self/status field in kB (VmRSS, VmHWM); 0 when missing.
long StatusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return 0;
}

// Runs the event loop, as the desktop's own, until done() holds; false after timeoutMs.
bool RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    check.start(50);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) loop.exec();
    return done();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: DesktopDownload RELEASE_DIR LINES WAIT_SECONDS\n");
        return 2;
    }
    const std::string release = argv[1];
    const int lines = std::atoi(argv[2]);
    const int waitSeconds = std::atoi(argv[3]);
    if (lines < 1 || lines > form_id::kLines || waitSeconds < 1 || waitSeconds > 3600) {
        std::fprintf(stderr, "LINES is 1 to 8, WAIT_SECONDS 1 to 3600\n");
        return 2;
    }
    const int waitMs = waitSeconds * 1000;

    gui::DesktopStation station(AppPaths::Resolve());
    station.SetVisibleLines(lines);
    gui::MainForm& form = *station.Frame().Form();
    // The last end status each line's image showed after Start All.
    std::array<std::optional<LineStatus>, form_id::kLines> ended{};
    bool started = false;
    QObject::connect(&form, &gui::MainForm::statusImageChanged, [&](int id, LineStatus status) {
        for (int line = 0; line < lines; ++line)
            if (started && id == form_id::StatusImage(line) &&
                (status == LineStatus::Pass || status == LineStatus::Fail))
                ended[line] = status;
    });
    QElapsedTimer clock;
    clock.start();
    station.Start();

    const bool ready = RunUntil(
        [&] {
            for (int line = 0; line < lines; ++line)
                if (station.Document().Line(line).cardPresence != kCardAnswers ||
                    form.StatusImage(form_id::StatusImage(line)) != LineStatus::Ready ||
                    !form.ControlEnabled(form_id::StartButton(line)))
                    return false;
            return true;
        },
        waitMs);
    if (!ready) {
        std::fprintf(stderr, "not every line became Ready within the wait\n");
        return 2;
    }
    const long idleKb = StatusKb("VmRSS");
    const qint64 readyMs = clock.restart();

    if (!ApplyFirmwareDirectory(station.Document(), release, station.Front())) {
        std::fprintf(stderr, "the release was refused: %s\n", release.c_str());
        return 2;
    }
    form.SetControlText(form_id::kFirmwareDirBox, QString::fromStdString(release));
    started = true;
    form.ControlAs<QAbstractButton>(form_id::kStartAll)->click();
    RunUntil(
        [&] {
            for (int line = 0; line < lines; ++line)
                if (station.Document().Line(line).busy.load() || !ended[line]) return false;
            return true;
        },
        waitMs * 10);

    std::printf("ready_s %.2f\ndownload_s %.2f\n", readyMs / 1000.0, clock.elapsed() / 1000.0);
    std::printf("idle_rss_kb %ld\npeak_rss_kb %ld\n", idleKb, StatusKb("VmHWM"));
    bool allPassed = true;
    for (int line = 0; line < lines; ++line) {
        const char* result = ended[line] ? LineStatusName(*ended[line]) : "unfinished";
        std::printf("line %d result %s\n", line + 1, result);
        allPassed = allPassed && ended[line] == LineStatus::Pass;
    }
    station.Shutdown();
    return allPassed ? 0 : 1;
}
