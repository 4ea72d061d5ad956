#include <QApplication>
#include <QMessageBox>

#include "app/AppPaths.h"
#include "app/SettingsFile.h"
#include "app/SingleInstance.h"
#include "app/StationStartUp.h"
#include "app/ViewCommandTexts.h"
#include "app/gui/AutoDismiss.h"
#include "app/gui/DesktopStation.h"
#include "app/gui/TerminationSignals.h"
#include "platform/ProductInfo.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("MultiCDMADownLoad"));
    QApplication::setDesktopFileName(QStringLiteral("MultiCDMADownLoad"));

    auto tell = [](QMessageBox::Icon icon, const std::string& text) {
        QMessageBox box(icon, QString::fromUtf8(kProductTitle), QString::fromStdString(text), QMessageBox::Ok);
        gui::ArmAutoDismiss(box);
        box.exec();
    };
    // Before anything else: a second copy must not touch the settings or any port.
    SingleInstance instance(kSingleInstanceName);
    if (instance.Acquire() == SingleInstance::Result::HeldElsewhere) {
        tell(QMessageBox::Warning, std::string(kAlreadyRunning) + "\n(" + instance.HolderDescription() + ")");
        return 0;
    }

    const AppPaths paths = AppPaths::Resolve();
    if (const std::string refusal = StationStartRefusal(paths); !refusal.empty()) {
        tell(QMessageBox::Critical, refusal);
        return 1;
    }
    // Two users' stations would drive the same cards: the operator hears when only
    // this user's copies are kept out.
    if (const std::string warning =
            instance.FallbackWarning(SettingsFileLanguage(paths.InProgramDir(kSettingsFileName)));
        !warning.empty())
        tell(QMessageBox::Warning, warning);
    gui::DesktopStation station(paths);
    station.Start();
    // Logout (SIGHUP), SIGTERM and Ctrl-C close the station as Exit does, its lines
    // stopped first. Caught only once the start-up is over: it is not a place to close in.
    gui::TerminationSignals termination;
    gui::CloseOnTermination(termination, station, [] { QCoreApplication::quit(); });
    return app.exec();
}
