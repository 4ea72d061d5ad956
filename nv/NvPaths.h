#pragma once
#include <string>

// Where the files of an NV backup live. A backup is its file (ChannelN.nvm) and the
// RF calibration files saved with it, kept in a folder beside the file named after
// it (ChannelN_RF/): each line's RF files stay apart, and a restore reads only the
// RF files of the backup it restores (or, for a backup older than these folders, the
// RF files beside it in the NV directory). Successful backups are also copied into an
// archive beside them that nothing overwrites.
namespace nv_paths {

// "<dir>/Channel1.nvm" -> "<dir>/Channel1_RF/" (with the trailing separator).
std::string RfDirectoryFor(const std::string& backupPath);
// The directory holding the backup file, with the trailing separator ("./" for a bare
// name). Backups made before the RF folders kept their RF files here.
std::string BackupDirectoryOf(const std::string& backupPath);
// Where a backup is staged while it is being made ("<dir>/Channel1.nvm.new" and
// "<dir>/Channel1_RF.new/"); nothing reads them.
std::string StagedBackupPath(const std::string& backupPath);
std::string StagedRfDirectory(const std::string& backupPath);

// The archive of the backups made into backupPath's directory: "<dir>/NvArchive/",
// holding "<IMEI>/<YYYYMMDD-HHMMSS>_Line<N>/Channel<N>.nvm" and its "Channel<N>_RF/".
std::string NvArchiveRoot(const std::string& backupPath);

// True when a backup can be written to backupPath's directory. The backup file itself
// is not touched: the check creates and removes a file beside it (the previous backup
// must survive a start that fails later).
bool BackupFileCanBeCreated(const std::string& backupPath);

}  // namespace nv_paths
