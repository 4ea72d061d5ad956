#include "app/gui/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <memory>

#include "app/CloseRequest.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/DesktopStation.h"
#include "app/gui/GuiTexts.h"
#include "app/gui/QtFront.h"

namespace gui {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The pipe's write end, the only state the handler touches.
std::atomic<int> g_writeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void OnTerminationSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe already holds a request: dropping this one loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd.load(), &byte, 1);
    errno = savedErrno;
}

}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    g_writeFd = fds[1];
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::Drain);

    struct sigaction action = {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &previous_[i]);
}

TerminationSignals::~TerminationSignals() {
    if (!Active()) return;
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous_[i], nullptr);
    const int writeFd = g_writeFd.exchange(-1);
    ::close(writeFd);
    ::close(readFd_);
}

void TerminationSignals::Drain() {
    unsigned char bytes[16];
    ssize_t count = 0;
    int last = 0;
    while ((count = ::read(readFd_, bytes, sizeof bytes)) > 0) last = bytes[count - 1];
    // Several signals read at once are one request.
    if (last != 0) emit terminationRequested(last);
}

void CloseOnTermination(TerminationSignals& termination, DesktopStation& station, std::function<void()> closed) {
    auto closing = std::make_shared<bool>(false);
    QObject::connect(&termination, &TerminationSignals::terminationRequested, &station,
                     [&station, closing, closed = std::move(closed)](int) {
                         // Stopping the lines serves events, so a second signal can arrive here.
                         if (*closing) return;
                         *closing = true;
                         station.Front().Detach();
                         StopLinesForClose(station.View(), &DesktopStation::PumpUntil);
                         *closing = false;
                         // The Exit command: the frame's close check and the close request.
                         emit station.Frame().menuCommand(kCommandExit);
                         if (!station.Frame().isVisible() && closed) closed();
                     });
}

}  // namespace gui
