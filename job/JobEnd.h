#pragma once
#include <cstdint>
#include <string>

#include "job/LineStatus.h"

class JobHost;

// The end of every job of a line: the final text on the panel and in the action log,
// the log file, and the release of the line. Called from the job's own thread.

enum class JobKind { Download, Other };

// The last call of a download job once its log header is written: with logging on the
// text is logged and the log saved first; then the text is shown and the line released.
void EndDownloadJob(JobHost& host, int line, const std::string& text, JobResult result);

// The last call of an NV job, and of a download job stopped at its first gates: the
// text is shown, the log saved (whatever the switch), the text shown again, the line
// released.
void EndLineJob(JobHost& host, int line, const std::string& text, JobResult result);

// The line's upgrade record with `succeeded`, and the counted attempt, under the record
// lock. A record that cannot be written is not shown here (the interface thread may be
// waiting for the lock): its report goes into the line's recordFailure. True when the
// record was written; false also without a record store.
bool RecordLineAttempt(JobHost& host, int line, bool succeeded);

// The station's end of a job. `linkMode` is the mode the line's DIAG link is in
// (DiagLinkCore::Mode): a card the station resets is reset in the protocol it is
// talking at that moment. The verdict (Pass; Stopped when a job that did not succeed was
// stopped by the operator; Fail otherwise) goes to the panel with `endText`, the text
// the job ended with, and the line's IMEI. A success fills the progress bar; after a
// failure it keeps where the job got to. Clears the line's busy flag as its last step,
// after the verdict, the reset, the failure record of a download and the wake-up of the
// watch.
void ReleaseLine(JobHost& host, int line, JobResult result, int32_t linkMode, JobKind kind, const std::string& endText);
