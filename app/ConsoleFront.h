#pragma once
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "app/Front.h"

// The front of the command-line station: every change of a line's panel is printed as
// one line ("line 1 status Running", "line 1 progress 50/100"), or, with json, as one
// JSON object per event ({"event":"status","line":1,"value":"Running"}). A control is
// printed only when its value changed. Message boxes are printed and answered at once:
// OK, or Yes to a yes/no question when the operator gave --yes (else the box's
// default). File and folder dialogs are answered with Cancel. Safe to call from
// several threads; lines never interleave.
class ConsoleFront : public Front {
public:
    explicit ConsoleFront(bool json, bool yes = false, std::FILE* out = stdout) : json_(json), yes_(yes), out_(out) {}

    MessageAnswer ShowMessageBox(const MessageRequest& request) override;
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override;

    void SetControlText(int id, const std::string& text) override;
    void SetControlEnabled(int id, bool enabled) override;
    bool SetStatusImage(int id, LineStatus status) override;

    // Prints the panel events of this line only (index 0 to 7); -1 prints every line.
    void ShowOnlyLine(int line) { onlyLine_ = line; }

    // A line of the station's own ("waiting for a card on line 1"), as a "note" event.
    void Note(const std::string& text, int line = 0);
    // The outcome of a command, as a "result" event.
    void Result(int line, const std::string& outcome);

private:
    void Emit(const char* event, int line, const std::string& value, const char* extraKey = nullptr,
              const std::string& extraValue = {});
    // True when the control's value differs from the last one printed (and notes it).
    bool ChangedValue(int id, const std::string& value);

    bool Shown(int line) const { return onlyLine_ < 0 || line == onlyLine_; }

    bool json_;
    int onlyLine_ = -1;
    bool yes_;
    std::FILE* out_;
    std::mutex mutex_;
    std::map<int, std::string> shown_;
};
