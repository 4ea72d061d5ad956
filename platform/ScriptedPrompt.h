#pragma once
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/UserPrompt.h"

// A prompt for tests: it records every call and answers from a script. Message boxes
// take the next scripted answer, or their default button when none is left; file and
// folder dialogs take the next scripted path (nothing = cancelled), or are cancelled
// when none is left. Safe to call from several threads. `Base` is UserPrompt or an
// interface derived from it (the app's ScriptedFront uses the same recorder).
template <typename Base>
class ScriptedPromptOf : public Base {
public:
    enum class CallKind { MessageBox, FileDialog, FolderDialog };

    struct Call {
        CallKind kind = CallKind::MessageBox;
        MessageRequest message;      // MessageBox
        FileDialogRequest file;      // FileDialog
        FolderDialogRequest folder;  // FolderDialog
        MessageAnswer answer = MessageAnswer::Ok;
        std::optional<std::string> path;
    };

    MessageAnswer ShowMessageBox(const MessageRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Call call;
        call.kind = CallKind::MessageBox;
        call.message = request;
        call.answer = request.defaultAnswer;
        if (!answers_.empty()) {
            call.answer = answers_.front();
            answers_.pop_front();
        }
        calls_.push_back(call);
        return call.answer;
    }

    std::optional<std::string> ShowFileDialog(const FileDialogRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Call call;
        call.kind = CallKind::FileDialog;
        call.file = request;
        call.path = NextPath();
        calls_.push_back(call);
        return call.path;
    }

    std::optional<std::string> ShowFolderDialog(const FolderDialogRequest& request) override {
        std::lock_guard<std::mutex> lock(mutex_);
        Call call;
        call.kind = CallKind::FolderDialog;
        call.folder = request;
        call.path = NextPath();
        calls_.push_back(call);
        return call.path;
    }

    void ScriptAnswer(MessageAnswer answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.push_back(answer);
    }

    // Answers the next file or folder dialog; nothing means Cancel.
    void ScriptPath(std::optional<std::string> path) {
        std::lock_guard<std::mutex> lock(mutex_);
        paths_.push_back(std::move(path));
    }

    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

    std::vector<MessageRequest> Messages() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<MessageRequest> messages;
        for (const Call& call : calls_) {
            if (call.kind == CallKind::MessageBox) messages.push_back(call.message);
        }
        return messages;
    }

    // The texts of the message boxes shown so far, in order.
    std::vector<std::string> MessageTexts() const {
        std::vector<std::string> texts;
        for (const MessageRequest& message : Messages()) texts.push_back(message.text);
        return texts;
    }

    std::vector<FileDialogRequest> FileDialogs() const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<FileDialogRequest> dialogs;
        for (const Call& call : calls_) {
            if (call.kind == CallKind::FileDialog) dialogs.push_back(call.file);
        }
        return dialogs;
    }

    // Forgets the calls and the unused script.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        answers_.clear();
        paths_.clear();
        calls_.clear();
    }

private:
    std::optional<std::string> NextPath() {
        if (paths_.empty()) return std::nullopt;
        std::optional<std::string> path = std::move(paths_.front());
        paths_.pop_front();
        return path;
    }

    mutable std::mutex mutex_;
    std::deque<MessageAnswer> answers_;
    std::deque<std::optional<std::string>> paths_;
    std::vector<Call> calls_;
};

using ScriptedPrompt = ScriptedPromptOf<UserPrompt>;
