#pragma once
#include <string>

#include "job/LineStatus.h"
#include "platform/UserPrompt.h"

// The line panel as the jobs, the line steps and the job end see it: the view's line
// operations. Every call is synchronous (the update has been applied when it returns)
// and may block on the user-interface thread, so no caller holds the record lock or the
// mode-switch lock across one. `line` is the line index 0 to 7.
class LinePanel {
public:
    virtual ~LinePanel() = default;

    // Progress bar and "%d/100" text; 0 resets the bar.
    virtual void SetLineProgress(int line, int percent) = 0;
    // The progress bar alone (the "%d/100" text keeps its value).
    virtual void SetLineProgressBar(int line, int position) = 0;
    // The status image; a value outside the named statuses is refused with a message.
    virtual void SetLineStatus(int line, LineStatus status) = 0;
    // The verdict of a job that ends (Pass, Fail or Stopped), set by its release: the
    // status image, the text the job ended with and the IMEI of the card it concerns
    // (the line's last IMEI; may be empty). The view keeps it on the panel over the
    // watch's live states until the line's next START or another card; a panel that
    // keeps no verdicts shows the status alone.
    virtual void SetLineVerdict(int line, LineStatus status, const std::string& text, const std::string& imei) {
        (void)text;
        (void)imei;
        SetLineStatus(line, status);
    }
    // "COM%d" of the line's DIAG port, or "NULL".
    virtual void ShowLinePort(int line) = 0;
    // The line's phone text.
    virtual void ShowLinePhone(int line) = 0;
    // The message box, and the action log when logging is on (stamped or not).
    virtual void ShowLineMessage(int line, const std::string& text, bool stamped) = 0;
    // The message box alone (the watch empties it without logging).
    virtual void SetLineMessageBox(int line, const std::string& text) = 0;

    // The action log of the line (see records/ActionLog.h).
    virtual void BeginLineLog(int line, const std::string& currentVersion, const std::string& downloadVersion,
                              const std::string& loaderPath) = 0;
    virtual void AppendLineLog(int line, const std::string& text) = 0;
    virtual void SaveActionLog(int line) = 0;

    // The line's START button alone.
    virtual void EnableLineStart(int line, bool enabled) = 0;
    // Recomputes the enabled state of the whole form; the line's START takes
    // startEnabled and its stop button the opposite.
    virtual void SetLineControls(int line, bool startEnabled) = 0;
    // Greys (false) or releases (true) the main window's close box.
    virtual void SetCloseBoxEnabled(bool enabled) = 0;
    // Refreshes the two count boxes from the upgrade counters.
    virtual void ShowCounts() = 0;

    // Message boxes and dialogs.
    virtual UserPrompt& Prompt() = 0;
};
