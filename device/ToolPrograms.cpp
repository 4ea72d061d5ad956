/*
 * Holds two tool programs as byte ranges inside the station and writes one out as an executable
 * file on request. StartToolProgram starts a file at the given path detached and relays the lines
 * it prints, and DeleteToolFiles removes the files again. WriteToolResource refuses to replace a
 * copy that a process is still running.
 */
#include "device/ToolPrograms.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "device/DeviceTexts.h"
#include "platform/DebugOutput.h"
#include "platform/ProcessList.h"
#include "platform/ProcessSpawn.h"

// Begin and end of each tool's bytes, placed in the program by the build.
extern "C" const unsigned char mcdl_tool_163_begin[];
extern "C" const unsigned char mcdl_tool_163_end[];
extern "C" const unsigned char mcdl_tool_165_begin[];
extern "C" const unsigned char mcdl_tool_165_end[];

ToolResource FindToolResource(int id) {
    switch (id) {
        case kCdromToolResource:
            return {mcdl_tool_163_begin, static_cast<size_t>(mcdl_tool_163_end - mcdl_tool_163_begin)};
        case kDriverInstallerResource:
            return {mcdl_tool_165_begin, static_cast<size_t>(mcdl_tool_165_end - mcdl_tool_165_begin)};
        default: return {};
    }
}

namespace {

// A copy of the tool that a process still runs: the system refuses it for writing
// (ETXTBSY), or a process's executable is this very file.
bool IsRunningCopy(const std::string& path) {
    struct stat info {};
    // A missing path, a link or anything other than a regular file is never taken for a running
    // copy.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    } else if (errno == ETXTBSY) {
        return true;
    }
    return IsProgramFileRunning(path);
}

}  // namespace

bool WriteToolResource(int id, const std::string& path) {
    ToolResource resource = FindToolResource(id);
    if (resource.data == nullptr) return false;
    // The running copy is left alone and this write fails.
    if (IsRunningCopy(path)) return false;
    // The old name is removed first (a missing file is fine), so that the exclusive create below
    // can succeed; O_EXCL with O_NOFOLLOW then fails if anything reappears at that name.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    // Partial writes advance done and an interrupted write is retried. A write that returns 0
    // counts as failure, so the loop cannot spin.
    while (ok && done < resource.size) {
        ssize_t n = ::write(fd, resource.data + done, resource.size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) ok = false;
    // After a failed write or close the partial file is removed, so nothing is left at path.
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool StartToolProgram(const std::string& path, const std::string& usbIds, ToolOutput output) {
    std::string error;
    std::vector<std::string> env;
    if (!usbIds.empty()) env.push_back("MCDL_USB_IDS=" + usbIds);
    // The tools name themselves in their lines; a program they start (modprobe) does not.
    std::string name = path.substr(path.rfind('/') + 1);
    name = name.substr(0, name.find('.'));
    // Name and output are captured by value, so the relay stays usable after this call returns. A
    // line that already starts with "name:" is passed on unchanged.
    auto relay = [name, output = std::move(output)](const std::string& text) {
        const std::string marked = text.rfind(name + ":", 0) == 0 ? text : name + ": " + text;
        WriteDebugOutput(marked);
        if (output) output(marked);
    };
    // A positive result from the spawn counts as started; otherwise the spawn's error text goes to
    // the debug output.
    const bool started = SpawnDetachedReading(path, {}, env, relay, error) > 0;
    if (!started) WriteDebugOutput(error);
    return started;
}

std::string CdromToolPath(const std::string& workingDir) { return workingDir + "/" + device_text::kCdromToolName; }

std::string DriverInstallerPath(const std::string& workingDir) {
    return workingDir + "/" + device_text::kDriverInstallerName;
}

void DeleteToolFiles(const std::string& workingDir) {
    for (const std::string& path : {CdromToolPath(workingDir), DriverInstallerPath(workingDir)}) {
        struct stat info {};
        // lstat does not follow links, so a link at the name is itself removed; directories are
        // left alone.
        if (::lstat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) ::unlink(path.c_str());
    }
}
