#pragma once
#include <string>

class DiagCommands;

// One RF calibration file between the card's file system and the PC, over EFS2 on
// descriptor 0 in 512-byte blocks. The link's EFS2 variant is set by the caller (1 to
// read from the card, 2 to write to it). Once the card file is open it is closed on
// every path: a file left open would make the next transfer hit it.

// How a card file's copy to the PC ended. Only a file the card says it does not have
// (its open refused by the card) or holds empty is no loss; a file the card holds that
// did not arrive whole (no answer, the port gone, a broken or foreign reply, a refused
// or empty read) means the copy cannot stand for the card's calibration.
enum class RfBackupResult {
    kSaved,           // the PC file holds the whole card file
    kNotOnCard,       // missing or empty on the card: no PC file
    kTransferFailed,  // the card file did not arrive whole: no PC file
    kNotWritten,      // it arrived but the PC file could not be written
};

// Copies the card file into pcPath. The PC file is written under a temporary name and
// put in place only when the whole card file arrived; any other end leaves no PC file
// (and an earlier one untouched).
RfBackupResult BackupRfFile(DiagCommands& link, const std::string& pcPath, const std::string& cardPath);

// Writes pcPath into the card file. The PC file is read before the card file is
// opened (opening truncates it); the card's error numbers of open, write and close
// are tested, so false means the card may not hold the file. The PC file is left as
// it is: deleting it is the caller's decision, after a success only.
bool RestoreRfFile(DiagCommands& link, const std::string& pcPath, const std::string& cardPath);
