#pragma once
#include <string>

class JobHost;

// The Backup NV and Restore NV jobs of a line: thread entries started by the line's
// START in those modes, each ending with EndLineJob. They return 0; the outcome is what
// they reported through the end step. The caller has marked the line busy and waited
// for its device watch to pause.
int RunBackupJob(JobHost& host, int line);
int RunRestoreJob(JobHost& host, int line);
// The Restore NV job from a backup of the archive (the file a successful backup put
// there) instead of the line's backup; checked against the card's IMEI like it.
// NV handling RfOnly passes over the IMEI item; any other handling restores every item.
int RunRestoreArchivedJob(JobHost& host, int line, const std::string& archivedFile);
