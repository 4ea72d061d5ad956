#pragma once
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "app/Front.h"
#include "app/LiveDisplay.h"
#include "app/StepChanges.h"

// How the command-line station shows the line panels.
enum class ConsoleStyle {
    // Every change of a panel control as one line ("line 1 status Running", "line 1
    // progress 50/100", "line 1 cardState No Phone" for the card's live state).
    Verbose,
    // One JSON object per event ({"event":"status","line":1,"value":"Running"}).
    Json,
    // For output that is not a terminal: one line per change of a line's status, step,
    // card state, phone or port, in the Verbose format; no progress lines, and the
    // per-item texts of a step (those that differ only in their numbers) are one step.
    Changes,
    // For a terminal: the live rows of LiveDisplay, the other events printed above them
    // (the card state is left out: the row's status shows the verdict or the live state).
    Live,
};

// The front of the command-line station. A control is printed only when its value
// changed. Message boxes are printed and answered at once: OK, or Yes to a yes/no
// question when the operator gave --yes (else the box's default). File and folder
// dialogs are answered with Cancel. Notes, results, message boxes and dialogs are
// printed in every style. Safe to call from several threads; lines never interleave.
class ConsoleFront : public Front {
public:
    explicit ConsoleFront(ConsoleStyle style, bool yes = false, std::FILE* out = stdout);
    explicit ConsoleFront(bool json, bool yes = false, std::FILE* out = stdout)
        : ConsoleFront(json ? ConsoleStyle::Json : ConsoleStyle::Verbose, yes, out) {}

    MessageAnswer ShowMessageBox(const MessageRequest& request) override;
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override;

    void SetControlText(int id, const std::string& text) override;
    void SetControlEnabled(int id, bool enabled) override;
    void SetProgressRange(int id, int low, int high) override;
    void SetProgressPosition(int id, int position) override;
    bool SetStatusImage(int id, LineStatus status) override;

    // Prints the panel events of this line only (index 0 to 7); -1 prints every line.
    void ShowOnlyLine(int line) { onlyLine_ = line; }

    // A line of the station's own ("waiting for a card on line 1"), as a "note" event.
    void Note(const std::string& text, int line = 0);
    // The outcome of a command, as a "result" event.
    void Result(int line, const std::string& outcome);

    // Ends the live rows (their last state stays on the screen, the cursor is shown):
    // what the command prints itself afterwards goes below them. Nothing in the other
    // styles.
    void FinishDisplay();

    ConsoleStyle Style() const { return style_; }

private:
    void Emit(const char* event, int line, const std::string& value, const char* extraKey = nullptr,
              const std::string& extraValue = {});
    // True when the control's value differs from the last one printed (and notes it).
    bool ChangedValue(int id, const std::string& value);
    bool Shown(int line) const { return onlyLine_ < 0 || line == onlyLine_; }
    bool Printing(const char* kind) const;

    ConsoleStyle style_;
    int onlyLine_ = -1;
    bool yes_;
    std::FILE* out_;
    std::mutex mutex_;
    std::map<int, std::string> shown_;
    std::map<int, std::pair<int, int>> progressRanges_;
    StepChanges steps_;
    std::unique_ptr<LiveDisplay> live_;
};
