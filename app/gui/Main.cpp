#include <QApplication>
#include <QMessageBox>

#include "app/AppPaths.h"
#include "app/SingleInstance.h"
#include "app/ViewCommandTexts.h"
#include "app/gui/AutoDismiss.h"
#include "app/gui/DesktopStation.h"
#include "app/gui/TerminationSignals.h"
#include "platform/ProductInfo.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MultiCDMADownLoad"));
    QApplication::setDesktopFileName(QStringLiteral("MultiCDMADownLoad"));

    // Before anything else: a second copy must not touch the settings or any port.
    SingleInstance instance(kSingleInstanceName);
    if (instance.Acquire() == SingleInstance::Result::HeldElsewhere) {
        QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kProductTitle), QString::fromUtf8(kAlreadyRunning),
                        QMessageBox::Ok);
        gui::ArmAutoDismiss(box);
        box.exec();
        return 0;
    }

    gui::DesktopStation station(AppPaths::Resolve());
    station.Start();
    // Logout (SIGHUP), SIGTERM and Ctrl-C close the station as Exit does, its lines
    // stopped first. Caught only once the start-up is over: it is not a place to close in.
    gui::TerminationSignals termination;
    gui::CloseOnTermination(termination, station, [] { QCoreApplication::quit(); });
    return app.exec();
}
