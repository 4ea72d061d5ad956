// The desktop does not start on configuration it cannot use: it says why in a message
// box (dismissed here) and exits with code 1, touching no settings.
#include <QProcess>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "StationTestSupport.h"

class StartRefusalTest : public QObject {
    Q_OBJECT

private slots:
    // Each case must make the station refuse to start: it exits normally with code 1 and leaves
    // neither a settings file nor a Logs directory behind.
    void brokenConfigurationStopsTheStart() {
        // The first case gives a normal time scale but an ini that binds line1 and line1.location
        // to different locations; the second writes no ini and gives a time scale written with a
        // comma.
        const struct {
            const char* timeScale;
            const char* config;
        } cases[] = {
            {"0.01", "[lineBindings]\nline1 = 1-1.3\nline1.location = 1-1.4\n"},
            {"0,01", ""},
        };
        for (const auto& c : cases) {
            // Fresh directories for each case, so no file from the earlier case carries over.
            StationDirs dirs;
            // An empty config means no ini file is written at all.
            if (*c.config != '\0') std::ofstream(dirs.ProgramDir() + "/MultiCDMADownLoad.ini") << c.config;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("QT_QPA_PLATFORM", "offscreen");
            env.insert("MCDL_GUI_DISMISS_MS", "100");
            env.insert("MCDL_TIME_SCALE", c.timeScale);
            env.insert("MCDL_PROGRAM_DIR", QString::fromStdString(dirs.ProgramDir()));
            env.insert("MCDL_SYSTEM_DIR", QString::fromStdString(dirs.SystemDir()));
            env.insert("MCDL_REGISTRY", QString::fromStdString(dirs.RegistryRoot()));
            env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dirs.RuntimeDir()));
            env.insert("MCDL_LOCK_DIR", QString::fromStdString(dirs.RuntimeDir()));

            QProcess station;
            station.setProcessEnvironment(env);
            station.setWorkingDirectory(QString::fromStdString(dirs.Root()));
            station.start(QStringLiteral(MCDL_GUI_EXECUTABLE), {});
            QVERIFY(station.waitForFinished(60000));
            QCOMPARE(station.exitStatus(), QProcess::NormalExit);
            QCOMPARE(station.exitCode(), 1);
            // Neither file exists, so the refusal came before any settings were saved and before
            // action logging made its directory.
            QVERIFY(!std::filesystem::exists(dirs.ProgramDir() + "/WCDMA_DL_Setting.cfg"));
            QVERIFY(!std::filesystem::exists(dirs.SystemDir() + "/Logs"));
        }
    }
};

QTEST_MAIN(StartRefusalTest)
#include "StartRefusalTest.moc"
