#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/Front.h"

// A front for tests: it records every call and answers from a script. Message boxes
// take the next scripted answer, or their default button when none is left; file and
// folder dialogs take the next scripted path (nothing = cancelled), or are cancelled
// when none is left. Safe to call from several threads.
class ScriptedFront : public Front {
public:
    enum class CallKind { MessageBox, FileDialog, FolderDialog };

    struct Call {
        CallKind kind = CallKind::MessageBox;
        MessageRequest message;     // MessageBox
        FileDialogRequest file;     // FileDialog
        FolderDialogRequest folder; // FolderDialog
        MessageAnswer answer = MessageAnswer::Ok;
        std::optional<std::string> path;
    };

    MessageAnswer ShowMessageBox(const MessageRequest& request) override;
    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override;
    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override;

    void ScriptAnswer(MessageAnswer answer);
    // Answers the next file or folder dialog; nothing means Cancel.
    void ScriptPath(std::optional<std::string> path);

    std::vector<Call> Calls() const;
    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> MessageTexts() const;
    std::vector<MessageRequest> Messages() const;
    std::vector<FileDialogRequest> FileDialogs() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::deque<MessageAnswer> answers_;
    std::deque<std::optional<std::string>> paths_;
    std::vector<Call> calls_;
};
