#pragma once
#include <string>

#include "nv/NvHandling.h"
#include "nv/NvJobHost.h"

class DiagCommands;

// What kind of NV file a restore writes; the caller states it.
enum class NvSource {
    // The line's own backup (NV handling RF only or RF and IMEI, the Restore NV job). Checked against
    // the card's IMEI; its RF files are written back and then deleted from the PC.
    kLineBackup,
    // A backup of the archive (nv/NvArchive.h). Checked against the card's IMEI; its
    // RF files are written back and stay in the archive.
    kArchivedBackup,
    // A default NV file (NV handling DefaultNvFile), meant for any card: no IMEI check, its
    // item 550 is never written (each card keeps its own IMEI), and no RF files (those
    // belong to one card's backup).
    kDefaultNvFile,
};

struct NvRestoreOptions {
    NvSource source = NvSource::kLineBackup;
    // Only RfAndImei writes item 550 (the IMEI) of a backup back.
    NvHandling nvHandling = NvHandling::RfAndImei;
    NvJobKind job = NvJobKind::kNvJob;
};

// Writes the records of the NV file at path (136-byte records, only those read well)
// into the card on the line's link, each checked by reading it back, then the RF
// files of the backup, and brings the card back with mode 4. `line` is the line
// index 0 to 7.
//
// Refused before anything is written, each with a text: a file that cannot be read,
// a file whose length is not a multiple of 136, and (backups only) a backup whose IMEI
// item is not the IMEI the card reports, or a card without a valid IMEI, unless the
// host's ConfirmOtherImeiRestore says Yes (then logged with both IMEIs). A failing item
// ends the restore at once with the card left offline; a card that no longer answers
// at all is reported with the item and record it stopped at. An RF file the card did
// not take is kept on the PC and makes the restore fail after the remaining files and
// mode 4.
//
// failure, when given, receives the text that says why a failed restore failed (the
// refusal, the lost card, the RF file, offline mode or SPC refused), shown on the line
// as well; it is empty after a success, a stop, and an item the card refused (whose
// status the line showed).
bool NvRestore(NvJobHost& host, DiagCommands& link, int line, const std::string& path, const NvRestoreOptions& options,
               std::string* failure = nullptr);

// Restores a backup of the archive (the file a successful backup reported).
bool RestoreArchivedBackup(NvJobHost& host, DiagCommands& link, int line, const std::string& archivedFile,
                           NvHandling nvHandling, NvJobKind job = NvJobKind::kNvJob, std::string* failure = nullptr);
