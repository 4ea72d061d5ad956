#pragma once

class JobHost;

// The steps the download job wraps around the flash download: what it keeps from the
// card before (NV item 22, the card information for the upgrade record, the NV
// backup), what it puts back after (item 22, the NV items or the default NV file) and
// how a successful job finishes. Each runs in the job's thread on line `line` (0 to 7).

// Reads NV item 22 (ten tries) and keeps it with its copy whose bytes 22 to 49 are 0.
void KeepNvItem22(JobHost& host, int line);
// Writes item 22 back as kept, its bytes 22 to 49 zeroed; nothing when it was not read
// in this job.
void PutBackNvItem22(JobHost& host, int line);
// The job time and the tool version into the line's record, with the IMEI the gate read
// and the version before when the card runs its normal firmware. A card in the
// downloader or the loader shows neither yet (KeepRecoveredCardInfo).
void KeepCardInfo(JobHost& host, int line);
// After the download's reset, for a card that was met in the downloader or the loader:
// its IMEI and release version as it shows them now, back in its firmware, into the
// line's record; each is empty when it cannot be read.
void KeepRecoveredCardInfo(JobHost& host, int line);
// With an NV handling that uses the line's backup: the NV directory and the backup into
// the line's backup file. A failure has ended the job (EndDownloadJob, FailAskReset)
// and gives false.
bool BackupBeforeDownload(JobHost& host, int line);
// The restore that nvHandling asks for after the download. A failure, or the line's stop
// before or during the restore, has ended the job (EndDownloadJob, FailAskReset: with
// the restore's reason when it gave one, else the phase's failure text) and gives false.
bool RestoreAfterDownload(JobHost& host, int line);
// Waits for the card, records the success, switches the download mode off and the
// auto-run on, and ends the job with the success text (EndDownloadJob, Success). A stop
// request before the success is recorded ends the job as a failed download instead
// (FailPassesReset); one after it cuts the switch-back short.
void FinishDownloadJob(JobHost& host, int line);
