#pragma once
#include <optional>
#include <string>

#include "platform/ProductInfo.h"

// Message boxes and file dialogs, the part of the front that code below the view needs
// (the record store asks for a seed file and a save path, the image set check reports a
// missing file). Every call blocks until the operator has answered. The desktop front
// shows real dialogs; the command-line front prints and answers from its options; tests
// answer from a script.

enum class MessageIcon { None, Information, Warning, Error, Question };
enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Cancel, Yes, No };

struct MessageRequest {
    std::string text;
    std::string caption = kApplicationName;
    MessageIcon icon = MessageIcon::None;
    MessageButtons buttons = MessageButtons::Ok;
    // The button that Enter presses (No for the Clear question).
    MessageAnswer defaultAnswer = MessageAnswer::Ok;
    // The line (0 to 7) the box is about, -1 for the station. Its caption names the line
    // for the desktop; the console front prints the box as one of that line's events.
    int line = -1;
};

enum class FileDialogKind { Open, Save };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::Open;
    std::string title;
    // Appended when the operator types a name without an extension.
    std::string defaultExtension;
    std::string proposedName;
    // The framework's filter text, for example "Bin Files(*.bin) | *.bin;||".
    std::string filter;
    bool hideReadOnly = true;
    // A save dialog asks before it replaces an existing file.
    bool overwritePrompt = true;
};

struct FolderDialogRequest {
    std::string title;
    bool editField = true;
};

class UserPrompt {
public:
    virtual ~UserPrompt() = default;

    virtual MessageAnswer ShowMessageBox(const MessageRequest& request) = 0;
    // The chosen path, or nothing when the operator cancelled.
    virtual std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) = 0;

    // A message box with an OK button only.
    void Tell(const std::string& text, MessageIcon icon = MessageIcon::None,
              const std::string& caption = kApplicationName) {
        MessageRequest request;
        request.text = text;
        request.caption = caption;
        request.icon = icon;
        ShowMessageBox(request);
    }
};
