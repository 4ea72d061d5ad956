#pragma once
#include <cstdint>
#include <string>

#include "platform/Language.h"

// Which job a backup or restore runs in; it picks the stretch of the progress bar
// (the whole bar in a Backup NV or Restore NV job, a part of it in a download job).
enum class NvJobKind { kNvJob, kDownloadJob };

// What the NV backup and restore need from the line they work for and that lives
// above nv/: the line's message box and log buffer, its progress bar, the download
// check of the mode-switching steps and the language. The view core implements it;
// nothing in nv/ knows the view. `line` is the line index 0 to 7. Every call is
// made from the line's job thread and is synchronous.
class NvJobHost {
public:
    virtual ~NvJobHost() = default;

    // ShowLineMessage: the text goes to the line's message box and, when the action
    // log switch is on, to its log buffer, with the time stamp when `stamped`.
    virtual void ShowLineMessage(int line, const std::string& text, bool stamped) = 0;
    // SetLineProgress: the line's progress value, 0 to 100.
    virtual void SetLineProgress(int line, int value) = 0;
    // AppendLineLog: the text and a line feed to the line's log buffer, only when the
    // action log switch is on (the item data texts of backup and restore).
    virtual void AppendLineLog(int line, const std::string& text) = 0;
    // RunDownloadCheck(line, pauseMs) of the mode-switching steps: the release's
    // location record sent with the card's download check, once more after pauseMs
    // when refused. Backup and restore call it first and do not use its result.
    virtual bool RunDownloadCheck(int line, uint32_t pauseMs) = 0;
    // The language the operator chose.
    virtual Language TextLanguage() const = 0;
    // The restore asks this before a backup goes into a card whose IMEI is not the
    // backup's or that has no valid IMEI (a repair); true lets it go on. Without anyone
    // to ask the answer is No.
    virtual bool ConfirmOtherImeiRestore(int line, const std::string& question) {
        (void)line;
        (void)question;
        return false;
    }
};
