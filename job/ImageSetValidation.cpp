/*
 * Checks a line's firmware directory before a download and provides the directory helpers used
 * alongside that check. ValidateImageSet first needs a loaded directory and, when asked, an
 * answering card. It then passes each release file through CheckReleaseFile and stops at the first
 * problem, warning through the prompt with the line counted from 1. Whether cefs_apps.mbn exists
 * chooses between checking the single efs.mbn and checking the cefs.mbn plus cefs_apps.mbn pair,
 * and the caller learns that choice through singleEfsImage.
 */
#include "job/ImageSetValidation.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "job/ImageSetTexts.h"
#include "job/LineMessageBox.h"
#include "platform/TextFormat.h"

namespace {

// A file shorter than this is no image.
constexpr off_t kMinimumImageBytes = 2;

bool Refuse(UserPrompt& prompt, const char* format, int line) {
    prompt.Tell(StringPrintf(format, line + 1), MessageIcon::Warning);
    return false;
}

// Maps the three file states onto this image's own texts; only Usable lets the check go on.
bool CheckImage(UserPrompt& prompt, const std::string& dir, const ImageFileTexts& texts, int line) {
    switch (CheckReleaseFile(dir + "/" + texts.fileName)) {
        case ReleaseFileState::CannotOpen: return Refuse(prompt, texts.cannotOpen, line);
        case ReleaseFileState::Wrong: return Refuse(prompt, texts.wrong, line);
        case ReleaseFileState::Usable: break;
    }
    return true;
}

}  // namespace

ReleaseFileState CheckReleaseFile(const std::string& path) {
    // Non-blocking, so that a FIFO planted in a release cannot hang the check; only
    // regular files are images.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReleaseFileState::CannotOpen;
    struct stat info {};
    bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    ::close(fd);
    if (!regular) return ReleaseFileState::CannotOpen;
    // A file of 0 or 1 byte counts as Wrong, so an empty amss.mbn gives its "Open wrong" text
    // while a missing one gives "can't open".
    return info.st_size < kMinimumImageBytes ? ReleaseFileState::Wrong : ReleaseFileState::Usable;
}

bool ValidateImageSet(int line, bool requireCard, const ImageSetInputs& inputs, bool& singleEfsImage,
                      UserPrompt& prompt) {
    const std::string& dir = inputs.firmwareDir;
    if (dir.empty()) return Refuse(prompt, kNoFirmwareLoaded, line);
    if (requireCard && inputs.cardPresence != 2) return Refuse(prompt, kNoPhoneConnected, line);

    // This is set before the file checks, so a refusal by one of them still leaves it set; the two
    // refusals above return before it is touched.
    singleEfsImage = !PathExists(dir + "/" + kCefsAppsImageTexts.fileName);

    // A missing, non-regular or too short armprg.bin all give the same text.
    if (inputs.useReleaseLoader && CheckReleaseFile(dir + "/" + kReleaseLoaderName) != ReleaseFileState::Usable) {
        return Refuse(prompt, kLoaderUnusable, line);
    }
    for (const ImageFileTexts& image : kFlashImageTexts) {
        if (!CheckImage(prompt, dir, image, line)) return false;
    }
    if (inputs.downloadEfs) {
        // With one EFS image only efs.mbn is checked; otherwise cefs.mbn is checked first, then
        // cefs_apps.mbn.
        if (singleEfsImage) return CheckImage(prompt, dir, kEfsImageTexts, line);
        if (!CheckImage(prompt, dir, kCefsImageTexts, line)) return false;
        if (!CheckImage(prompt, dir, kCefsAppsImageTexts, line)) return false;
    }
    return true;
}

bool PathExists(const std::string& path) {
    std::string target = path;
    if (!target.empty() && target.back() == '/') {
        if (target.size() == 1) return true;  // the root, like a drive root
        target.pop_back();
    }
    if (target.empty()) return false;
    struct stat info {};
    // Like a directory search: the entry itself counts, even a link that leads nowhere.
    return ::lstat(target.c_str(), &info) == 0;
}

bool CreateDirectoryIfMissing(const std::string& path, UserPrompt& prompt, int line, Language language) {
    if (PathExists(path)) return true;
    // Creates only the last level, so this fails when the parent directory is missing; the mode is
    // further limited by the process umask.
    if (::mkdir(path.c_str(), 0777) != 0) {
        const std::string text = StringPrintf(kCannotCreateDirectory, path.c_str());
        // A negative line, the default, means no line's job, so the box gets no line caption.
        if (line < 0) {
            prompt.Tell(text, MessageIcon::Warning);
        } else {
            TellLine(prompt, line, language, text, MessageIcon::Warning);
        }
        return false;
    }
    return true;
}
