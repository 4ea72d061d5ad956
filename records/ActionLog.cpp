#include "records/ActionLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/TextFormat.h"
#include "records/RecordTexts.h"

std::string LogStamp(const LocalTime& when) {
    return StringPrintf(kLogStampFormat, when.year, when.month, when.day, when.hour, when.minute, when.second);
}

std::string LogFileStamp(const LocalTime& when) {
    return StringPrintf(kLogFileStampFormat, when.year, when.month, when.day, when.hour, when.minute, when.second);
}

std::string ActionLogPath(const std::string& logsDir, int line, const LocalTime& when, int copy) {
    if (copy <= 1) return StringPrintf(kActionLogPathFormat, logsDir.c_str(), line + 1, LogFileStamp(when).c_str());
    return StringPrintf(kActionLogTakenPathFormat, logsDir.c_str(), line + 1, LogFileStamp(when).c_str(), copy);
}

namespace {

// Enough for every job a line can end within one second.
constexpr int kMaxLogCopies = 1000;

// Creates a log file under a name nobody has: O_EXCL makes taking the name and creating
// the file one step, so two savers never share a file. -1 when none can be made.
int CreateNewLogFile(const std::string& logsDir, int line, const LocalTime& when) {
    for (int copy = 1; copy <= kMaxLogCopies; ++copy) {
        const std::string path = ActionLogPath(logsDir, line, when, copy);
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

void ActionLogBook::LogMessage(int line, const std::string& text, bool stamped, bool loggingOn) {
    if (!loggingOn || !Valid(line)) return;
    const std::string stamp = stamped ? LogStamp(now_()) : std::string();
    std::lock_guard lock(locks_[static_cast<size_t>(line)]);
    std::string& buffer = buffers_[static_cast<size_t>(line)];
    buffer += stamp;
    buffer += text;
    buffer += "\n";
}

void ActionLogBook::BeginLineLog(int line, const std::string& currentVersion, const std::string& downloadVersion,
                                 const std::string& loaderPath, bool loggingOn) {
    if (!loggingOn || !Valid(line)) return;
    std::lock_guard lock(locks_[static_cast<size_t>(line)]);
    std::string& buffer = buffers_[static_cast<size_t>(line)];
    buffer.clear();
    buffer += kLogHeaderCurrentVersion + currentVersion + "\n";
    buffer += kLogHeaderDownloadVersion + downloadVersion + "\n";
    buffer += kLogHeaderLoaderPath + loaderPath + "\n";
    buffer += "\n";
}

void ActionLogBook::AppendLineLog(int line, const std::string& text, bool loggingOn) {
    if (!loggingOn || !Valid(line)) return;
    std::lock_guard lock(locks_[static_cast<size_t>(line)]);
    buffers_[static_cast<size_t>(line)] += text + "\n";
}

bool ActionLogBook::SaveActionLog(int line, const std::string& logsDir) const {
    if (!Valid(line)) return false;
    const LocalTime when = now_();
    // The log is a text file as operators read it elsewhere: CR LF line ends. The file
    // is written from this copy, outside the lock.
    std::string content;
    std::unique_lock lock(locks_[static_cast<size_t>(line)]);
    for (char c : buffers_[static_cast<size_t>(line)]) {
        if (c == '\n') content += '\r';
        content += c;
    }
    lock.unlock();
    int fd = CreateNewLogFile(logsDir, line, when);
    if (fd < 0) return false;
    const char* data = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}

std::string ActionLogBook::Buffer(int line) const {
    if (!Valid(line)) return {};
    std::lock_guard lock(locks_[static_cast<size_t>(line)]);
    return buffers_[static_cast<size_t>(line)];
}
