#pragma once
#include <optional>
#include <string>

#include "job/LineStatus.h"
#include "platform/UserPrompt.h"

// The front the station core talks to: the desktop window, the command-line printer or
// a test script. The core never uses a toolkit; everything it shows goes through here.
// Message boxes and file dialogs come from UserPrompt (code below the view uses that
// part alone). The view core adds the control updates of the line panels and the shared
// controls as virtual methods with an empty default body, so each front overrides what
// it shows and every existing front keeps building. Calls are synchronous: the caller
// waits until the front has applied the update or the operator has answered.
//
// Controls are named by their form ids (app/FormIds.h). The view core calls the updates
// from the interface thread and from the line threads; a toolkit front hands them to
// its interface thread and waits, and never makes that thread wait for a line thread.
class Front : public UserPrompt {
public:
    ~Front() override = default;

    // The text of a box, label, button or progress text.
    virtual void SetControlText(int id, const std::string& text) {
        (void)id;
        (void)text;
    }
    virtual void SetControlEnabled(int id, bool enabled) {
        (void)id;
        (void)enabled;
    }
    // Progress bars.
    virtual void SetProgressRange(int id, int low, int high) {
        (void)id;
        (void)low;
        (void)high;
    }
    virtual void SetProgressPosition(int id, int position) {
        (void)id;
        (void)position;
    }
    // Puts the image of a line status into a status image; false when the image cannot
    // be loaded.
    virtual bool SetStatusImage(int id, LineStatus status) {
        (void)id;
        (void)status;
        return true;
    }
    // Greys (false) or releases (true) the main window's close box.
    virtual void SetCloseBoxEnabled(bool enabled) { (void)enabled; }

    // Reading the form: the text of a box, the check of a check box or radio. Nothing
    // when the front has no such control (the view keeps its own value then).
    virtual std::optional<std::string> ControlText(int id) {
        (void)id;
        return std::nullopt;
    }
    virtual std::optional<bool> ControlChecked(int id) {
        (void)id;
        return std::nullopt;
    }
};
