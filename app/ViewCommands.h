#pragma once
#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

#include "app/LineRunner.h"
#include "job/LineStatus.h"
#include "nv/NvHandling.h"
#include "platform/Language.h"
#include "platform/UserPrompt.h"

class CMultiCDMADownLoadDoc;
class CMultiCDMADownLoadView;

// What the firmware directory choice checks and copies, steps after the folder
// browser: the path (one trailing "/" dropped) goes into every line's firmwareDir, the
// directory must exist, then the loader (when taken from the release) and the images
// are checked in order and each found path copied into every line. The first missing
// file is shown as "<path> is not exist, please select again" and ends the choice;
// the fields of the steps already done keep their new values. Sets singleEfsImage.
// Shared by the desktop's SW Directory button and the command line's download.
bool ApplyFirmwareDirectory(CMultiCDMADownLoadDoc& doc, const std::string& chosenPath, UserPrompt& prompt);

// The commands of the main form and its menus that are not line start and stop, on
// the view core and its front. They run on the interface thread; the commands that
// talk to a line's card pause that line's device watch first and resume it after.
class ViewCommands {
public:
    // How the interface thread waits for something that may need it meanwhile (a
    // watch pausing after a panel update, the record lock of another station): polls
    // ready() until it holds. The desktop keeps serving its queued updates meanwhile;
    // the default sleeps 10 ms between polls.
    using PollWait = std::function<void(const std::function<bool()>& ready)>;
    // Opens a document with the desktop's opener; false when it could not.
    using DocumentOpener = std::function<bool(const std::string& path)>;

    explicit ViewCommands(CMultiCDMADownLoadView& view);
    ~ViewCommands();
    ViewCommands(const ViewCommands&) = delete;
    ViewCommands& operator=(const ViewCommands&) = delete;

    void SetPollWait(PollWait wait) { pollWait_ = std::move(wait); }
    void SetDocumentOpener(DocumentOpener opener) { opener_ = std::move(opener); }

    // Runs the command of a form control or menu id; false when the id has none here.
    bool Dispatch(int id);

    // The SW Directory and NV Directory buttons.
    void ChooseFirmwareDirectory();
    void ChooseNvDirectory();
    // The loader, boot and default NV file buttons: one existing file into the box and
    // the field of every line.
    void ChooseLoaderFile();
    void ChooseBootFile();
    void ChooseDefaultNvFile();
    // The NV handling radios.
    void SetNvHandling(NvHandling handling);
    // The use-release-loader check box.
    void SetUseReleaseLoader(bool on);
    // A mode radio of the line.
    void SetOperationMode(int line, OperationMode mode);

    // A line's port restore button: restores the line's DIAG port, or hides it again.
    void ToggleDiagPort(int line);
    // Restore all ports: the toggle of lines 1 to 8 in order.
    void ToggleAllDiagPorts();
    bool DiagHidden(int line) const { return diagHidden_.at(static_cast<size_t>(line)); }
    void ClearDiagHidden(int line) { diagHidden_.at(static_cast<size_t>(line)) = false; }

    // Release All: releases every line's ports, or connects them again.
    void ToggleReleaseAll();

    // The Chinese and English buttons: the document's language and the captions of
    // the form. The menus belong to the front that has them.
    void SwitchLanguage(Language language);
    // 32782: opens the help document of the language, else the same guide as a page
    // for the browser; the message when neither opens.
    bool OpenHelp();
    // Export CSV and Export SDI: under the record lock.
    void ExportCsv();
    void ExportSdi();
    // Clear: the question, then the counts since the last Clear go to 0.
    void ClearCounts();

    // The clock box ("%m/%d/%Y %H:%M", local time: now, or the given moment) and the
    // three counter boxes.
    void ShowClock();
    void ShowClockAt(std::time_t when);
    void ShowCounters();

    // Pauses a line's device watch for the life of the object, so the interface
    // thread can use the line's ports alone; resumes it at the end.
    class WatchPause {
    public:
        WatchPause(ViewCommands& commands, int line);

    private:
        LineRunner::WatchPause pause_;
    };
    // The same for a pause that spans several commands (Release All): each PauseWatch
    // is ended by one ResumeWatch.
    void PauseWatch(int line);
    void ResumeWatch(int line);
    void Wait(const std::function<bool()>& ready) { pollWait_(ready); }

    // The help document's path for the language, and its page's.
    std::string HelpDocumentPath(Language language) const;
    std::string HelpPagePath(Language language) const;
    // Opens a document with xdg-open, without a shell; false when xdg-open cannot be
    // started or reports a failure within a few seconds.
    static bool OpenWithDesktop(const std::string& path);

private:
    std::optional<std::string> ChooseFile(const char* filter);

    CMultiCDMADownLoadView& view_;
    CMultiCDMADownLoadDoc& doc_;
    PollWait pollWait_;
    DocumentOpener opener_;
    std::array<bool, 8> diagHidden_{};
};
