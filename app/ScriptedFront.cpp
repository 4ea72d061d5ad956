/*
 * Answers each message box, file dialog and folder dialog from FIFO queues that ScriptAnswer and
 * ScriptPath fill. Every call is logged in calls_, in order, together with its request and the
 * answer it got. One mutex guards the queues and the log, so calls from several threads are
 * recorded one at a time.
 */
#include "app/ScriptedFront.h"

MessageAnswer ScriptedFront::ShowMessageBox(const MessageRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call call;
    call.kind = CallKind::MessageBox;
    call.message = request;
    // With no scripted answer left, the request's own default answer is returned, so an unscripted
    // test still proceeds.
    call.answer = request.defaultAnswer;
    if (!answers_.empty()) {
        call.answer = answers_.front();
        answers_.pop_front();
    }
    calls_.push_back(call);
    return call.answer;
}

std::optional<std::string> ScriptedFront::ShowFileDialog(const FileDialogRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call call;
    call.kind = CallKind::FileDialog;
    call.file = request;
    // File and folder dialogs take from the same paths_ queue in call order; an empty queue, or a
    // scripted nullopt, returns no path.
    if (!paths_.empty()) {
        call.path = paths_.front();
        paths_.pop_front();
    }
    calls_.push_back(call);
    return call.path;
}

std::optional<std::string> ScriptedFront::ShowFolderDialog(const FolderDialogRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    Call call;
    call.kind = CallKind::FolderDialog;
    call.folder = request;
    if (!paths_.empty()) {
        call.path = paths_.front();
        paths_.pop_front();
    }
    calls_.push_back(call);
    return call.path;
}

void ScriptedFront::ScriptAnswer(MessageAnswer answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.push_back(answer);
}

void ScriptedFront::ScriptPath(std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(mutex_);
    paths_.push_back(std::move(path));
}

std::vector<ScriptedFront::Call> ScriptedFront::Calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::string> ScriptedFront::MessageTexts() const {
    std::vector<std::string> texts;
    // Messages takes the lock itself, so this method must not hold it as well.
    for (const MessageRequest& message : Messages()) texts.push_back(message.text);
    return texts;
}

std::vector<MessageRequest> ScriptedFront::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<MessageRequest> messages;
    for (const Call& call : calls_) {
        if (call.kind == CallKind::MessageBox) messages.push_back(call.message);
    }
    return messages;
}

std::vector<FileDialogRequest> ScriptedFront::FileDialogs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FileDialogRequest> dialogs;
    for (const Call& call : calls_) {
        if (call.kind == CallKind::FileDialog) dialogs.push_back(call.file);
    }
    return dialogs;
}

// Drops both scripts and the call log together.
void ScriptedFront::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_.clear();
    paths_.clear();
    calls_.clear();
}
