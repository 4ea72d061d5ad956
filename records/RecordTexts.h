#pragma once
#include <cstddef>

#include "platform/Language.h"

// Texts of the record subsystem, English and Chinese side by side (UTF-8). The record
// store picks its language from the system's language, not the station's setting.

// Record file encryption failures (one report per failure: the lead line, the
// specific message, then the system's error number).
inline constexpr const char kCryptErrorLead[] = "An error occurred in running the program. \n";
inline constexpr const char kCryptErrorNumber[] = "Error number %x.\n";

struct CryptMessages {
    const char* sourceOpen;
    const char* destinationOpen;
    const char* hash;
    const char* outOfMemory;
    const char* read;
    const char* cipher;
    const char* write;
};

inline constexpr CryptMessages kEncryptMessages = {
    "Error opening source plaintext file!",
    "Error opening destination ciphertext file!",
    "Error during CryptHashData. \n",
    "Out of memory. \n",
    "Error reading plaintext!\n",
    "Error during CryptEncrypt. \n",
    "Error writing ciphertext.",
};

inline constexpr CryptMessages kDecryptMessages = {
    "Error opening ciphertext file!", "Error opening plaintext file!",
    "Error during CryptHashData!",    "Out of memory!\n",
    "Error reading ciphertext!",      "Error during CryptDecrypt!",
    "Error writing plaintext!",
};

// Upgrade record store and SDI export.
inline constexpr BilingualText kSdiExportFailed = {"Export record sdi failed for unknown error",
                                                   "加密记录文件导出失败！"};
inline constexpr BilingualText kSdiExportDone = {"File save success!", "文件导出成功!"};

// CSV export.
inline constexpr BilingualText kCsvExportFailed = {"Export record CSV failed!", "CSV格式记录文件导出失败！"};
inline constexpr BilingualText kCsvExportDone = {"CSV file save success!", "CSV文件导出成功!"};

// File names and dialog texts.
inline constexpr const char kSeedFileName[] = "RecordCSV.sdi";
inline constexpr const char kStoreFileName[] = "tplcsv.ds.dll";
inline constexpr const char kWorkingCopyFileName[] = "tplcsv.txt";
inline constexpr const char kRecordLockFileName[] = "tplcsv.lock";
inline constexpr const char kSdiDefaultExtension[] = "RecordCSV.sdi";
inline constexpr const char kSdiFilter[] = "TXR Record File(*.sdi) | *.sdi; ||";
inline constexpr const char kSdiProposedName[] = "%sDLCSV.sdi";
// The CSV export proposes the records by name and date ("%s" the date, or the PC's
// disk serial and the date), never a bare ".csv", which would be a hidden file.
inline constexpr const char kCsvExportName[] = "Records_%s.csv";
inline constexpr const char kCsvExportNameWithMachine[] = "Records_%s_%s.csv";
inline constexpr const char kCsvExportDateFormat[] = "%Y-%m-%d";
inline constexpr const char kCsvExportExtension[] = "csv";
inline constexpr const char kCsvFilter[] = "csv file(*.csv) | *.csv; ||";

// Record line: shortVersion, toolVersion, reserved1, imei, reserved3, reserved4,
// versionBefore, versionAfter, startTime, endTime, YES/NO, machine id; CR LF ends it
// (the working copy was a text-mode file).
inline constexpr const char kRecordLineFormat[] = "%s, %s, T:%s, T:%s, T:%s, T:%s, %s, %s, %s, %s, %s, %s\r\n";
// How a record line is read back: its fields, what separates them, the mark of fields 3 to 6.
inline constexpr size_t kRecordFieldCount = 12;
inline constexpr const char kRecordFieldSeparator[] = ", ";
inline constexpr const char kRecordFieldMark[] = "T:";
inline constexpr const char kRecordTimeFormat[] = "%Y:%m:%d:%H:%M:%S";

// Upgrade counters.
inline constexpr const char kCountersSection[] = "CountsInfo";
inline constexpr const char kClearTimeFormat[] = "%m/%d/%Y %H:%M";
inline constexpr const char kNeverClearedText[] = "0/0/0 00:00";
inline constexpr const char kCountsFormat[] = "%u/%u";

// Action logs.
inline constexpr const char kLogHeaderCurrentVersion[] = "Current Version(bd_sw_inner_ver_str) : ";
inline constexpr const char kLogHeaderDownloadVersion[] = "Download Version : ";
inline constexpr const char kLogHeaderLoaderPath[] = "Armprg path : ";
inline constexpr const char kLogStampFormat[] = "%d.%d.%d %d:%d:%d——";
// YYYYMMDDhhmmss: one name per second, and names sort by time.
inline constexpr const char kLogFileStampFormat[] = "%04d%02d%02d%02d%02d%02d";
inline constexpr const char kActionLogPathFormat[] = "%s/ActionLog%d_%s.txt";
// The name of a log whose plain name is taken already: the stamp, then _2, _3, ...
inline constexpr const char kActionLogTakenPathFormat[] = "%s/ActionLog%d_%s_%d.txt";
