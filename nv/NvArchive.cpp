/*
 * Copies a finished backup into the archive. The IMEI read from the backup's own records picks a
 * folder under the archive root, and a new time-stamped subfolder is made inside it. The backup
 * file and the RF files present in its RF folder are copied into that subfolder. When any copy
 * fails, the new subfolder is removed again and archivedFile is emptied.
 */
#include "nv/NvArchive.h"

#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "nv/NvBackupFile.h"
#include "nv/NvPaths.h"
#include "platform/AtomicFile.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be read or parsed, or that holds no well-read item 550 record, is filed under
// "no-IMEI".
std::string ArchiveImeiFolder(const std::string& backupPath) {
    std::string bytes;
    std::vector<nv_file::NvRecord> records;
    if (ReadWholeFile(backupPath, bytes) &&
        nv_file::ParseRecords({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, records)) {
        if (auto imei = nv_file::BackupImei(records)) return nv_file::ImeiText(*imei);
    }
    return "no-IMEI";
}

std::string LocalTimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// A folder name not taken yet: two backups of one card within a second get two.
bool MakeNewFolder(const std::string& parent, const std::string& name, std::string& folder) {
    for (int k = 0; k < 1000; ++k) {
        // The first try is the bare name and later tries add a suffix: k=1 gives "<name>_2/".
        // EEXIST means the name is taken and the next is tried. Any other mkdir error ends the
        // search, and after 1000 taken names it gives up.
        folder = parent + name + (k == 0 ? std::string() : "_" + std::to_string(k + 1)) + "/";
        if (::mkdir(folder.c_str(), 0777) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

bool CopyBackup(const std::string& backupPath, const std::string& folder, std::string& archivedFile) {
    archivedFile = folder + fs::path(backupPath).filename().string();
    if (!CopyFileAtomically(backupPath, archivedFile)) return false;
    const std::string rfDir = nv_paths::RfDirectoryFor(backupPath);
    const std::string archivedRfDir = nv_paths::RfDirectoryFor(archivedFile);
    // The archived RF folder is created before the source folder is checked, so an archived backup
    // of a card without RF files still gets an empty RF folder.
    if (::mkdir(archivedRfDir.c_str(), 0777) != 0) return false;
    std::error_code error;
    if (!fs::is_directory(rfDir, error)) return true;  // a card without RF files
    for (const char* name : nv_file::kRfFileNames) {
        const std::string from = rfDir + name;
        // Only names that exist as regular files in the source RF folder are copied; missing ones
        // are skipped without failing.
        if (!fs::is_regular_file(from, error)) continue;
        if (!CopyFileAtomically(from, archivedRfDir + name)) return false;
    }
    return true;
}

}  // namespace

bool ArchiveBackup(const std::string& backupPath, int line, std::string& archivedFile) {
    archivedFile.clear();
    const std::string imeiFolder = nv_paths::NvArchiveRoot(backupPath) + ArchiveImeiFolder(backupPath) + "/";
    std::error_code error;
    fs::create_directories(imeiFolder, error);
    if (error) return false;
    std::string folder;
    if (!MakeNewFolder(imeiFolder, LocalTimeStamp() + "_Line" + std::to_string(line + 1), folder)) return false;
    if (!CopyBackup(backupPath, folder, archivedFile)) {
        // Only the new time-stamped folder is removed; the IMEI folder made by create_directories
        // stays, possibly empty.
        fs::remove_all(folder, error);
        archivedFile.clear();
        return false;
    }
    return true;
}
