#pragma once
#include <string>

// Every successful backup is also kept in the archive (nv_paths::NvArchiveRoot), in a
// folder of its own by IMEI and time, which no later backup or restore touches: when
// the line's backup is replaced (a second backup, a retried job after a restore that
// wiped the card) the earlier one is still there. A restore from an archived backup
// is NvRestore with NvSource::kArchivedBackup.

// Copies the backup now at backupPath and the RF files saved with it into a new
// archive folder "<root>/<IMEI>/<YYYYMMDD-HHMMSS>_Line<N>[_k]/"; `line` is the line
// index 0 to 7. On success archivedFile is the copy of the backup file. On failure
// nothing is left in the archive.
bool ArchiveBackup(const std::string& backupPath, int line, std::string& archivedFile);
