#include "download/ImageWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>

#include "download/AckWindow.h"
#include "download/DiagLink.h"
#include "download/DownloadTexts.h"
#include "download/ImageWriteReporter.h"
#include "platform/Clock.h"
#include "platform/TextFormat.h"
#include "platform/Timeout.h"

namespace {

constexpr uint32_t kBlockSize = 1024;
// The send loop waits while more than this many blocks are unanswered (window of 10).
constexpr size_t kMostOutstanding = 9;
// A full window that has not moved for longer than this gets its last block once more.
constexpr uint32_t kStallMs = 14999;
constexpr int kOpenTries = 3;
constexpr uint32_t kOpenRetryPauseMs = 2000;
// The drain waits at most this many pauses for the last answers.
constexpr uint32_t kDrainPolls = 3;
constexpr uint32_t kDrainPauseMs = 150;
constexpr size_t kLongMissingList = 65;
constexpr uint32_t kLongMissingPauseMs = 2000;
constexpr size_t kMostMissing = 10000;

// The image file, read block by block at explicit offsets (never loaded whole).
class ImageFile {
public:
    ~ImageFile() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool Open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        struct stat st {};
        if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return false;
        length_ = static_cast<uint64_t>(st.st_size);
        return true;
    }
    uint64_t Length() const { return length_; }
    // Reads exactly length bytes at offset; false when the file is shorter now or unreadable.
    bool ReadAt(uint64_t offset, uint8_t* buffer, size_t length) {
        size_t done = 0;
        while (done < length) {
            ssize_t got = ::pread(fd_, buffer + done, length - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            done += static_cast<size_t>(got);
        }
        return true;
    }

private:
    int fd_ = -1;
    uint64_t length_ = 0;
};

class ImageWriterRun {
public:
    ImageWriterRun(DiagLink& link, ImageWriteReporter& reporter, int line)
        : link_(link), reporter_(reporter), line_(line) {}

    bool Run(const std::string& path, uint8_t type, int progressStart, int progressEnd);

private:
    void Report(const std::string& text) { reporter_.ReportLine(line_, text); }
    void ShowProgress(int value) { reporter_.ReportProgress(line_, value); }
    bool Open(uint8_t type);
    bool SendBlocks(int progressStart, int progressEnd);
    bool WaitForWindow(uint32_t lastAddress, uint32_t lastLength);
    void PollAndMatch();
    void Drain();
    bool RewriteMissing();
    void ReportMissingCount();

    DiagLink& link_;
    ImageWriteReporter& reporter_;
    int line_;
    ImageFile file_;
    uint32_t fileLength_ = 0;
    static constexpr uint32_t kBaseAddress = 0;
    std::array<uint8_t, kBlockSize> block_{};
    AckWindow window_;
};

bool ImageWriterRun::Run(const std::string& path, uint8_t type, int progressStart, int progressEnd) {
    if (!file_.Open(path)) {
        Report(download_text::kOpenFileFail);
        return false;
    }
    // Block addresses are 32-bit: a longer file cannot be addressed.
    if (file_.Length() < 1 || file_.Length() > std::numeric_limits<uint32_t>::max()) {
        Report(download_text::kFileLengthWrong);
        return false;
    }
    fileLength_ = static_cast<uint32_t>(file_.Length());
    if (!Open(type)) {
        Report(download_text::kOpenMultiFail);
        return false;
    }
    if (!SendBlocks(progressStart, progressEnd)) return false;
    Drain();
    if (!RewriteMissing()) return false;
    if (!link_.StreamClose()) {
        Report(download_text::kCloseFail);
        return false;
    }
    ShowProgress(progressEnd);
    return true;
}

bool ImageWriterRun::Open(uint8_t type) {
    for (int attempt = 1; attempt <= kOpenTries; ++attempt) {
        if (link_.StreamOpenMultiImage(type, nullptr, 0)) return true;
        if (attempt < kOpenTries && !link_.Pause(kOpenRetryPauseMs)) return false;
    }
    return false;
}

bool ImageWriterRun::SendBlocks(int progressStart, int progressEnd) {
    block_.fill(0);
    int progress = progressStart;
    ShowProgress(progress);
    // A range that is empty or reversed gives no steps (the division would be by zero).
    const bool stepping = progressEnd > progressStart;
    const uint32_t blocksPerStep =
        stepping ? (fileLength_ / kBlockSize) / static_cast<uint32_t>(progressEnd - progressStart) : 0;
    uint32_t blocksSinceStep = 0;

    uint32_t offset = 0;
    while (offset < fileLength_) {
        // Looked at every block: a large image takes many seconds between progress steps.
        if (reporter_.StopRequested(line_)) return false;
        const uint32_t length = std::min(kBlockSize, fileLength_ - offset);
        if (!file_.ReadAt(offset, block_.data(), length)) {
            Report(download_text::kReadFileFail.In(reporter_.TextLanguage()));
            return false;
        }
        const uint32_t address = kBaseAddress + offset;
        if (!link_.StreamWrite(block_.data(), address, length)) {
            Report(link_.GetErrorText());
            return false;
        }
        offset += length;
        if (stepping && ++blocksSinceStep >= blocksPerStep) {
            // The slice ends at progressEnd even when the rounding gives one step more.
            progress = std::min(progress + 1, progressEnd);
            ShowProgress(progress);
            blocksSinceStep = 0;
            if (reporter_.StopRequested(line_)) return false;
        }
        window_.AddOutstanding(address);
        if (!WaitForWindow(address, length)) return false;
    }
    return true;
}

void ImageWriterRun::PollAndMatch() {
    link_.PollReplies();
    window_.MatchAcks(link_.AckTable(), link_.AckCount());
}

bool ImageWriterRun::WaitForWindow(uint32_t lastAddress, uint32_t lastLength) {
    uint32_t noted = Clock::NowMs();
    bool resent = false;
    while (window_.OutstandingCount() > kMostOutstanding) {
        if (reporter_.StopRequested(line_)) return false;
        PollAndMatch();
        if (window_.MissingOverflow()) {
            ReportMissingCount();
            return false;
        }
        if (window_.OutstandingCount() <= kMostOutstanding) break;
        const uint32_t stalledMs = Clock::Since(noted);
        if (stalledMs > kStallMs) {
            // The card has stopped answering: one more try with the last block, then give up.
            if (resent) return false;
            if (!link_.StreamWrite(block_.data(), lastAddress, lastLength)) {
                Report(link_.GetErrorText());
                return false;
            }
            resent = true;
            noted = Clock::NowMs();
            continue;
        }
        // The next acknowledgement is read as soon as it arrives; without one the wait
        // ends at the stall deadline (in slices, for the stop).
        link_.WaitForInput(Clock::ToRealMs(kStallMs + 1 - stalledMs));
    }
    return true;
}

void ImageWriterRun::Drain() {
    // The last answers are taken as they come, within the drain's whole budget.
    const Timeout budget(kDrainPolls * kDrainPauseMs);
    while (window_.OutstandingCount() > 0) {
        PollAndMatch();
        if (window_.OutstandingCount() == 0 || budget.Reached()) break;
        link_.WaitForInput(budget.RemainingRealMs());
    }
    window_.MoveOutstandingToMissing();
}

void ImageWriterRun::ReportMissingCount() {
    const char* format = download_text::kBlocksWaiting.In(reporter_.TextLanguage());
    Report(StringPrintf(format, line_ + 1, static_cast<int>(window_.MissingCount())));
}

bool ImageWriterRun::RewriteMissing() {
    const size_t missing = window_.MissingCount();
    if (missing == 0) return true;
    ReportMissingCount();
    if (missing >= kLongMissingList && missing < kMostMissing && !link_.Pause(kLongMissingPauseMs)) return false;
    if (missing > kMostMissing || window_.MissingOverflow()) return false;
    Report(download_text::kRewriteBlocks);
    for (uint32_t address : window_.Missing()) {
        // Each waited re-write can take up to 45 s on a silent card: honour a stop in between.
        if (reporter_.StopRequested(line_)) return false;
        const uint32_t offset = address - kBaseAddress;
        if (offset >= fileLength_) continue;  // never sent from this file
        const uint32_t length = std::min(kBlockSize, fileLength_ - offset);
        if (!file_.ReadAt(offset, block_.data(), length)) {
            Report(download_text::kReadFileFail.In(reporter_.TextLanguage()));
            return false;
        }
        if (!link_.StreamWriteWait(block_.data(), address, length)) {
            Report(link_.GetErrorText());
            return false;
        }
    }
    return true;
}

}  // namespace

bool WriteImage(DiagLink& link, ImageWriteReporter& reporter, int line, const std::string& path, uint8_t type,
                int progressStart, int progressEnd) {
    ImageWriterRun run(link, reporter, line);
    return run.Run(path, type, progressStart, progressEnd);
}
