#pragma once
#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace gui {

class DesktopStation;

// SIGTERM, SIGHUP (the session ends) and SIGINT delivered as a Qt signal on the
// interface thread. The handler does the one thing a signal handler may: it writes the
// signal's number, one byte, into a pipe; a socket notifier on the read end emits
// terminationRequested. One object at a time per process; destroying it puts the
// signals' earlier handlers back.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // False when the pipe could not be made; the signals then keep their default action.
    bool Active() const { return notifier_ != nullptr; }

signals:
    void terminationRequested(int signalNumber);

private:
    void Drain();

    int readFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    struct sigaction previous_[3] = {};
};

// Closes the station on a termination signal as the Exit command does, once the lines
// that run have been stopped and released through their end steps; then calls closed
// (the program quits there, even from a dialog left open). The operator may be gone: a
// job's pending or later question takes its escape answer, as at shutdown. Signals that
// come meanwhile change nothing; a close the station refuses leaves it open.
void CloseOnTermination(TerminationSignals& termination, DesktopStation& station, std::function<void()> closed);

}  // namespace gui
