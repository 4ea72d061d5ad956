// A second copy of the station shows "UI is running" and exits with code 0; the first
// one keeps running.
#include <QProcess>
#include <QtTest>
#include <filesystem>

#include "StationTestSupport.h"
#include "app/SettingsFile.h"

class SecondInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void secondCopyExitsWithZeroAndLeavesTheFirst() {
        StationDirs dirs;
        // No line configured: the first copy watches no port and starts no tool.
        StoredSettings settings = DefaultStoredSettings();
        settings.lines[0].diagPort = 0;
        const std::string settingsPath = dirs.ProgramDir() + "/WCDMA_DL_Setting.cfg";
        QVERIFY(SaveSettingsFile(settingsPath, settings));
        const auto written = std::filesystem::last_write_time(settingsPath);
        const QString exe = QStringLiteral(MCDL_GUI_EXECUTABLE);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("MCDL_GUI_DISMISS_MS", "100");
        env.insert("MCDL_TIME_SCALE", "0.01");
        env.insert("MCDL_PROGRAM_DIR", QString::fromStdString(dirs.ProgramDir()));
        env.insert("MCDL_SYSTEM_DIR", QString::fromStdString(dirs.SystemDir()));
        env.insert("MCDL_REGISTRY", QString::fromStdString(dirs.RegistryRoot()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dirs.RuntimeDir()));
        env.insert("MCDL_LOCK_DIR", QString::fromStdString(dirs.RuntimeDir()));

        QProcess first;
        first.setProcessEnvironment(env);
        first.setWorkingDirectory(QString::fromStdString(dirs.Root()));
        first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        first.start(exe, {});
        QVERIFY(first.waitForStarted());
        // The Logs directory is made late in the start-up, long after the lock.
        const std::string logs = dirs.SystemDir() + "/Logs";
        QVERIFY(
            WaitFor([&] { return std::filesystem::is_directory(logs) || first.state() != QProcess::Running; }, 60000));
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(env);
        second.setWorkingDirectory(QString::fromStdString(dirs.Root()));
        second.start(exe, {});
        QVERIFY(second.waitForFinished(60000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        // The second copy wrote no settings of its own.
        QCOMPARE(std::filesystem::last_write_time(settingsPath), written);

        QTest::qWait(200);
        QCOMPARE(first.state(), QProcess::Running);
        first.kill();
        first.waitForFinished();
    }
};

QTEST_MAIN(SecondInstanceTest)
#include "SecondInstanceTest.moc"
