#pragma once

class JobHost;

// The Download job of a line: the thread entry started by the line's START in the
// Download mode once the release check has passed. It takes the card from its normal
// firmware (or from the downloader or the loader it was met in) through the flash
// download and back, keeps its NV data, records the upgrade and ends through exactly
// one end step. Returns 0; the outcome is what it reported through the end step. The
// caller has marked the line busy and waited for its device watch to pause.
int RunDownloadJob(JobHost& host, int line);
