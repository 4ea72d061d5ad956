#include "StationTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/RegistrySource.h"

namespace fs = std::filesystem;

StationDirs::StationDirs() {
    char pattern[] = "/tmp/mcdl-gui-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    root_ = made != nullptr ? made : "/tmp/mcdl-gui";
    for (const std::string& dir : {ProgramDir(), SystemDir(), RuntimeDir(), RegistryRoot()})
        fs::create_directories(dir);
    fs::permissions(RuntimeDir(), fs::perms::owner_all, fs::perm_options::replace);
    // The seed of the record store, as the build puts it beside the programs.
    std::error_code ignored;
    fs::copy_file(std::string(MCDL_BINARY_DIR) + "/RecordCSV.sdi", ProgramDir() + "/RecordCSV.sdi", ignored);
    ::setenv("MCDL_PROGRAM_DIR", ProgramDir().c_str(), 1);
    ::setenv("MCDL_SYSTEM_DIR", SystemDir().c_str(), 1);
    ::setenv("MCDL_REGISTRY", RegistryRoot().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", RuntimeDir().c_str(), 1);
    ::setenv("MCDL_LOCK_DIR", RuntimeDir().c_str(), 1);
    SetStationRegistry(OpenRegistry(RegistryRoot()));
    // Started in the scratch root, as an operator starts it anywhere: nothing of the
    // station may land there.
    previousDir_ = fs::current_path().string();
    fs::current_path(root_);
}

StationDirs::~StationDirs() {
    std::error_code ignored;
    fs::current_path(previousDir_, ignored);
    fs::remove_all(root_, ignored);
}

AppPaths StationDirs::Paths() const {
    AppPathOverrides overrides;
    overrides.programDir = ProgramDir();
    overrides.systemDir = SystemDir();
    overrides.registryRoot = RegistryRoot();
    return AppPaths::Resolve(overrides);
}

std::string StationDirs::MakeRelease(const std::string& name, bool twoEfsImages) const {
    std::string dir = root_ + "/" + name;
    fs::create_directories(dir);
    std::vector<std::string> files = {"armprg.bin", "partition.mbn", "dbl.mbn",  "fsbl.mbn",
                                      "osbl.mbn",   "amss.mbn",      "dsp1.mbn", "dsp2.mbn"};
    if (twoEfsImages) {
        files.push_back("cefs.mbn");
        files.push_back("cefs_apps.mbn");
    } else {
        files.push_back("efs.mbn");
    }
    for (const std::string& file : files) std::ofstream(dir + "/" + file) << "image " << file << "\n";
    return dir;
}

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::Poll);
    timer_.start(20);
}

void ModalAnswerer::Poll() {
    QWidget* modal = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && (qobject_cast<QMessageBox*>(widget) || qobject_cast<QFileDialog*>(widget))) {
            modal = widget;
            break;
        }
    }
    if (modal == nullptr) return;
    Answer answer;
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    }
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        messages_ << box->text();
        captions_ << box->windowTitle();
        QAbstractButton* button = answer.button != QMessageBox::NoButton ? box->button(answer.button) : nullptr;
        if (button == nullptr) button = box->defaultButton();
        if (button == nullptr && !box->buttons().isEmpty()) button = box->buttons().first();
        if (button != nullptr) button->click();
        return;
    }
    if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
        ++dialogs_;
        proposedNames_ << QFileInfo(dialog->selectedFiles().value(0)).fileName();
        if (answer.path) {
            // Files: the chosen file; folders: the directory itself.
            if (dialog->fileMode() == QFileDialog::Directory) {
                dialog->setDirectory(*answer.path);
            } else {
                // A visible dialog leaves its name box alone while that box has the
                // focus, which it gets at some moment after opening.
                if (QWidget* focus = dialog->focusWidget()) focus->clearFocus();
                dialog->selectFile(*answer.path);
            }
            QDialog* asDialog = dialog;
            asDialog->accept();
        } else {
            static_cast<QDialog*>(dialog)->reject();
        }
        return;
    }
    // Other dialogs (About, line binding) are the test's own to answer.
    answers_.push_front(answer);
}

bool WaitFor(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return false;
        // Serve the line threads' queued calls as they arrive, for up to 5 ms at a time.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
