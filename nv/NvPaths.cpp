/*
 * Derives every backup path from the backup file's path by string work alone. The RF and staged
 * names come from the path with a trailing ".nvm" removed, and the archive root comes from its
 * directory. Only BackupFileCanBeCreated touches the file system.
 */
#include "nv/NvPaths.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>

namespace nv_paths {
namespace {

namespace fs = std::filesystem;

// The backup path without its ".nvm" extension.
std::string Stem(const std::string& backupPath) {
    static const std::string kExtension = ".nvm";
    // The length test is strict, so a path that is exactly ".nvm" stays whole. "a/Channel1.nvm"
    // becomes "a/Channel1", while "x.bak" is kept as it is and gives "x.bak_RF/".
    if (backupPath.size() > kExtension.size() &&
        backupPath.compare(backupPath.size() - kExtension.size(), kExtension.size(), kExtension) == 0)
        return backupPath.substr(0, backupPath.size() - kExtension.size());
    return backupPath;
}

std::string DirectoryOf(const std::string& path) {
    fs::path parent = fs::path(path).parent_path();
    std::string dir = parent.empty() ? std::string(".") : parent.string();
    if (dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

std::string RfDirectoryFor(const std::string& backupPath) { return Stem(backupPath) + "_RF/"; }

std::string BackupDirectoryOf(const std::string& backupPath) { return DirectoryOf(backupPath); }

std::string StagedBackupPath(const std::string& backupPath) { return backupPath + ".new"; }

std::string StagedRfDirectory(const std::string& backupPath) { return Stem(backupPath) + "_RF.new/"; }

std::string NvArchiveRoot(const std::string& backupPath) { return DirectoryOf(backupPath) + "NvArchive/"; }

bool BackupFileCanBeCreated(const std::string& backupPath) {
    static std::atomic<unsigned> counter{0};
    // The process id and a counter shared by all calls give each probe its own name, so concurrent
    // probes for the same backup path do not collide on O_EXCL.
    const std::string probe = backupPath + ".probe." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

}  // namespace nv_paths
