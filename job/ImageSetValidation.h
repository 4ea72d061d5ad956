#pragma once
#include <string>

#include "platform/Language.h"
#include "platform/UserPrompt.h"

// What the release check reads from the line's settings and the run-time options.
struct ImageSetInputs {
    std::string firmwareDir;
    int cardPresence = 0;           // 2 when a card answers
    bool useReleaseLoader = false;  // the RAM loader comes from the firmware directory
    bool downloadEfs = true;        // the EFS images are part of the download
};

// Tests the release a line points at, file by file, before a download starts, so a
// missing or empty image stops the job before the card is touched. The first problem
// is shown in a message box and the result is false. singleEfsImage is set on the way:
// true when the directory holds no cefs_apps.mbn (one efs.mbn). `line` counts from 0;
// requireCard false skips the card test.
bool ValidateImageSet(int line, bool requireCard, const ImageSetInputs& inputs, bool& singleEfsImage,
                      UserPrompt& prompt);

// True when a directory entry exists at `path`; one trailing "/" is ignored ("/"
// itself exists).
bool PathExists(const std::string& path);

// Creates one directory level when it is missing. A failure shows
// "Cannot create directory:<path>" and returns false; for a line's job (`line` from 0)
// the box's caption names the line in `language`.
bool CreateDirectoryIfMissing(const std::string& path, UserPrompt& prompt, int line = -1,
                              Language language = Language::English);

// The result of opening a release file: usable, cannot be opened (missing, not a
// regular file, no rights), or wrong (shorter than 2 bytes).
enum class ReleaseFileState { Usable, CannotOpen, Wrong };
ReleaseFileState CheckReleaseFile(const std::string& path);
