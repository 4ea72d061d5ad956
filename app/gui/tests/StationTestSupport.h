#pragma once
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "app/AppPaths.h"
#include "app/StationTools.h"

// Helpers of the desktop station's QTest programs.

// Fresh directories for one station (program, system, runtime, registry tree) under
// /tmp, removed afterwards. Points the environment and the station registry at them.
class StationDirs {
public:
    StationDirs();
    ~StationDirs();
    StationDirs(const StationDirs&) = delete;
    StationDirs& operator=(const StationDirs&) = delete;

    AppPaths Paths() const;
    std::string Root() const { return root_; }
    std::string ProgramDir() const { return root_ + "/program"; }
    std::string SystemDir() const { return root_ + "/system"; }
    std::string RuntimeDir() const { return root_ + "/runtime"; }
    std::string RegistryRoot() const { return root_ + "/registry"; }
    // Makes a release directory with every image and armprg.bin (sizes ≥ 2 bytes).
    std::string MakeRelease(const std::string& name, bool twoEfsImages = true) const;

private:
    std::string root_;
    std::string previousDir_;
};

// Answers the message boxes and dialogs that open while a test runs: each takes the
// next scripted answer, or its default button (dialogs: Cancel) when none is left.
// Records the texts of the message boxes.
class ModalAnswerer : public QObject {
    Q_OBJECT
public:
    struct Answer {
        QMessageBox::StandardButton button = QMessageBox::NoButton;  // message boxes
        std::optional<QString> path;                                 // dialogs; none: Cancel
    };

    explicit ModalAnswerer(QObject* parent = nullptr);

    void AnswerMessage(QMessageBox::StandardButton button) { answers_.push_back({button, std::nullopt}); }
    void AnswerDialog(std::optional<QString> path) { answers_.push_back({QMessageBox::NoButton, std::move(path)}); }

    QStringList Messages() const { return messages_; }
    QStringList Captions() const { return captions_; }
    int DialogsSeen() const { return dialogs_; }
    // The file name each file dialog proposed when it opened.
    QStringList ProposedNames() const { return proposedNames_; }
    void Clear() {
        messages_.clear();
        captions_.clear();
        proposedNames_.clear();
        dialogs_ = 0;
    }

private:
    void Poll();

    QTimer timer_;
    std::deque<Answer> answers_;
    QStringList messages_;
    QStringList captions_;
    QStringList proposedNames_;
    int dialogs_ = 0;
};

// Escalation tools that do nothing (no programs started, no web requests).
class QuietStationTools : public StationTools {
public:
    bool QueryWebMode(const std::vector<std::string>&, int, WebModeLine&) override { return false; }
    void SwitchWebModeToFactory(const std::vector<std::string>&, WebModeLine&) override {}
    void StartCdromTool(const std::string&, const std::string&, ToolOutput) override {}
    void StartDriverInstaller(const std::string&, const std::string&, ToolOutput) override {}
    void ReenumerateDevices() override {}
};

// Waits (real ms) until pred holds, serving the event loop; false on time-out.
bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 20000);
