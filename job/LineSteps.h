#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>

#include "job/ImageSizeOrder.h"

class JobHost;
struct LineContext;

// The per-line steps that move a card between its normal firmware, the DMSS downloader
// and the streaming RAM loader, find it again afterwards and check it before a
// re-flash. Each step works on one line's record, DIAG link and AT channel, carries its
// own tries and pauses (through Clock) and returns true or false; it reports only the
// texts named with it, through the panel. The line job, the NV jobs and the device
// watch call them from their own thread. Every pause and wait of a step ends on the
// line's stop request; the step then gives false (or stops trying).
class LineSteps {
public:
    LineSteps(JobHost& host, int line);

    int LineIndex() const { return line_; }
    LineContext& Context();

    // ---- ports and card state ----

    // Reopens the DIAG link's port on the line's diagPort (115200 8-N-1).
    bool OpenDiagPort();
    // The same for the AT channel on dataPort; answers time out after 1000 ms, 2 tries.
    bool OpenDataPort();
    // Asks the card, in the mode the line's flags expect, whether it answers; keeps or
    // clears the flags and sets cardPresence and the phone text.
    bool ProbeCard();
    // Reads the IMEI, shows it in the message box and keeps it as the line's IMEI; false
    // when it cannot be read or is fifteen zeros.
    bool CheckImei();
    // Fills cardVersionText with version slot 8 (empty when the third read failed).
    void ReadCardVersion();
    // The first of GetVersionStrings, DmssNop, StreamHello that answers decides which
    // program the card runs (the device watch's first look at a card).
    void IdentifyCardMode();
    // Marks the line as having no card answering ("No Phone", both mode flags clear).
    void MarkNoCard();
    // AT command on the line's DATA port; true when answered and not an error answer.
    bool SendAtCommand(const std::string& text);

    // ---- release checks ----

    // Searches the card's version (cut before its last capital "V") in the image.
    bool MatchReleaseVersion(const std::string& imagePath, const std::string& version);
    // Searches text in every byte of the image (NULs read as blanks).
    bool FindTextInImage(const std::string& path, const std::string& text);
    // Which of A and B is longer, or which of them cannot be opened (A is tried first).
    static ImageSizeOrder CompareImageSizes(const std::string& pathA, const std::string& pathB);
    // The 128-byte location record of dsp2.mbn (marker 2C 1A BE 6E at a multiple of 4).
    bool ReadLocationRecord(std::span<uint8_t, 128> record);
    // The card's own download check with the location record; one more try after
    // pauseMs when refused, whose verdict is not used.
    bool RunDownloadCheck(uint32_t pauseMs);
    // Answers the card's challenge with the MD5 digest of it.
    bool AnswerCardChallenge();

    // ---- downloader and loader ----

    // Sends a card running its normal firmware into the DMSS downloader and reconnects.
    // Holds the mode-switch lock while the card switches and while its port is searched;
    // it is free again on every return. The wait for the lock ends on the line's stop.
    bool SwitchToDownloadMode();
    // Writes armprg.bin (release or default, per useReleaseLoader) into the downloader.
    bool LoadLoader();
    // Starts the RAM loader and greets it.
    bool StartLoader();
    // Resets the loader and waits until the card answers again in normal mode. The port
    // search has no limit but ends when the line's stop is requested.
    bool ResetAndReconnect();
    // The partition table (at most 1024 bytes) to the loader.
    bool SendPartitionTable();

    // The line's stop request is raised.
    bool StopRequested();

private:
    void Say(const std::string& text);
    // Sleeps unless the line's stop is raised; false when it was.
    bool Pause(uint32_t ms);
    // The mode-switch lock; owns nothing when the line's stop ended the wait for it.
    std::unique_lock<std::mutex> LockModeSwitch();
    bool FindDiagPortOnce();

    JobHost& host_;
    int line_;
};
