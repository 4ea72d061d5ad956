#pragma once
// One desktop station for a test, with its own directories, a modal answerer, quiet
// escalation tools and a virtual card; and the helpers the station tests share.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QMenuBar>
#include <QtTest>
#include <memory>
#include <string>

#include "StationTestSupport.h"
#include "app/CMultiCDMADownLoadView.h"
#include "app/FormIds.h"
#include "app/MultiCDMADownLoadDoc.h"
#include "app/gui/CMainFrame.h"
#include "app/gui/DesktopStation.h"
#include "app/gui/MainForm.h"
#include "app/gui/QtFront.h"
#include "platform/DeviceNamespace.h"
#include "sim/GeneratedRelease.h"
#include "sim/SimCard.h"

// One station with its own directories, a modal answerer and (optionally) a card.
struct Station {
    using MainForm = gui::MainForm;
    using DesktopStation = gui::DesktopStation;
    StationDirs dirs;
    ModalAnswerer answerer;
    QuietStationTools tools;
    SimCard card;
    std::unique_ptr<DesktopStation> station;

    // plug: the card is listed in the registry, as a card on the bus is.
    explicit Station(bool plug = true) {
        if (plug) {
            SimCardBus bus;
            bus.registryRoot = dirs.RegistryRoot();
            bus.location = "1-1.4";
            bus.diagPort = 5;
            bus.dataPort = 6;
            std::string error;
            if (!card.Plug(bus, error)) qFatal("cannot plug the virtual card: %s", error.c_str());
        }
        station = std::make_unique<DesktopStation>(dirs.Paths());
        station->View().SetStationTools(tools);
        Watch();
    }
    // Records line 1's status images (call again after replacing the station).
    void Watch() {
        QObject::connect(station->Frame().Form(), &gui::MainForm::statusImageChanged, station.get(),
                         [this](int id, LineStatus status) {
                             if (id == form_id::StatusImage(0)) statuses << status;
                         });
    }
    ~Station() {
        station.reset();
        DeviceNamespace::UnbindAll();
    }

    MainForm& Form() { return *station->Frame().Form(); }
    CMultiCDMADownLoadDoc& Doc() { return station->Document(); }
    CMultiCDMADownLoadView& View() { return station->View(); }
    void Click(int id) {
        auto* button = Form().ControlAs<QAbstractButton>(id);
        QVERIFY2(button != nullptr, qPrintable(QString("no button %1").arg(id)));
        button->click();
    }
    // Every status line 1's image has shown since the last call.
    QList<LineStatus> Statuses() {
        QList<LineStatus> seen = statuses;
        statuses.clear();
        return seen;
    }
    bool WaitStatus(LineStatus status, int timeoutMs = 180000) {
        return WaitFor([&] { return statuses.contains(status); }, timeoutMs);
    }
    QList<LineStatus> statuses;

    bool WaitReady() {
        // Ready, START enabled and the close box no longer greyed by the card's arrival.
        return WaitFor([this] {
            return Form().StatusImage(form_id::StatusImage(0)) == LineStatus::Ready &&
                   Form().ControlEnabled(form_id::StartButton(0)) && station->Front().CloseBoxEnabled();
        });
    }
};

inline QString ScreenDir() {
    QString dir = QStringLiteral(MCDL_BINARY_DIR "/gui-screens");
    QDir().mkpath(dir);
    return dir;
}

inline void Grab(gui::CMainFrame& frame, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = ScreenDir() + "/" + name + ".png";
    QVERIFY2(frame.grab().save(path), qPrintable(path));
}

// A generated release in the station's directories.
inline std::string WriteRelease(Station& s, size_t amssBytes = 64 * 1024) {
    GeneratedRelease release;
    release.amssBytes = amssBytes;
    std::string dir = s.dirs.Root() + "/release";
    std::string error;
    if (!release.Write(dir, error)) qFatal("cannot write the release: %s", error.c_str());
    return dir;
}

// SW Directory with the folder browser answered.
inline void ChooseRelease(Station& s, const std::string& dir) {
    s.answerer.Clear();
    s.answerer.AnswerDialog(QString::fromStdString(dir));
    s.Click(form_id::kSwDirectoryButton);
    QCOMPARE(s.answerer.Messages(), QStringList());
    QCOMPARE(s.Form().ControlText(form_id::kFirmwareDirBox).toStdString(), dir);
}

// The station started with a release of amssBytes chosen and line 1's card answering
// with START enabled: where every download test begins. False when the line never got
// there.
inline bool StartWithReleaseAndCard(Station& s, size_t amssBytes = 64 * 1024) {
    const std::string release = WriteRelease(s, amssBytes);
    s.station->Start();
    if (!s.WaitReady()) return false;
    ChooseRelease(s, release);
    gui::MainForm& form = s.Form();
    return WaitFor([&] { return s.Doc().Line(0).cardPresence == 2 && form.ControlEnabled(form_id::StartButton(0)); });
}

inline QStringList MenuTitles(gui::CMainFrame& frame) {
    QStringList titles;
    for (QAction* action : frame.menuBar()->actions()) titles << action->text();
    return titles;
}
