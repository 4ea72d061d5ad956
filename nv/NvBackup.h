#pragma once
#include <string>

#include "nv/NvJobHost.h"

class DiagCommands;

// Backs up the card on the line's link into backupPath: every item of the NV item
// list (nv/NvItemList.h) as a record of the backup file, then the card's sixteen RF
// calibration files into the backup's RF folder (nv_paths::RfDirectoryFor). `line` is
// the line index 0 to 7.
//
// The backup is made beside the old one and put in its place only when it succeeded,
// so a failed backup leaves the previous backup and its RF files as they were; each
// successful backup is then copied into the archive (nv/NvArchive.h), and
// archivedFile (when given) receives the archived copy, empty when archiving failed.
//
// Fails, with its own text, when the backup cannot be written; silently (the link's
// error text names the item and the reason) when item 22 or 550 is refused twice for a
// reason other than "not active"; and with a text naming the item or RF file when the
// card stops answering: an item read that gets no answer twice, or an RF file the card
// holds that does not arrive whole. Every failure leaves its text as the link's error
// text, for the job's end. Any other item the card refuses is stored with its status; RF files the card
// reports missing or holds empty are left out.
bool NvBackup(NvJobHost& host, DiagCommands& link, int line, const std::string& backupPath,
              NvJobKind job = NvJobKind::kNvJob, std::string* archivedFile = nullptr);
