#pragma once
#include "platform/Language.h"

// Texts of the NV backup and restore, English and Chinese side by side (UTF-8). Several
// exist in one language only: the restore's own texts and status names are English in
// both. Kept letter for letter, the trailing blank of "Restore NV Item = %d " included.
// The texts of the Backup NV and Restore NV jobs are the job's own.
namespace nv_text {

// ---- NV backup ----
inline constexpr BilingualText kCreateBackupFileFailed = {"save NV data to Fail(create backup file fail)!",
                                                          "保存NV失败(创建NV文件失败)!"};
// Shown per item, not stamped.
inline constexpr BilingualText kBackupItem = {"Backup NV Item ID = %d ...", "备份NV Item ID = %d ..."};
// The backup could not be written out or put in place; the previous backup is kept.
inline constexpr BilingualText kWriteBackupFileFailed = {
    "save NV data to Fail(write backup file fail)! The previous backup is kept.",
    "保存NV失败(写NV文件失败)! 原有的备份保持不变。"};
// The card stopped answering (nothing received, the port gone, a broken or foreign
// reply) at an item (%d) after its second read; %s the link's reason. Nothing is kept
// of this backup.
inline constexpr BilingualText kCardStoppedAnswering = {
    "save NV data to Fail(the card stopped answering at NV item %d: %s)! The previous backup is kept.",
    "保存NV失败(读NV项%d时卡停止应答: %s)! 原有的备份保持不变。"};
// The operator stopped the line during the backup, at an item (%d).
inline constexpr BilingualText kBackupStopped = {
    "save NV data to Fail(stopped by the operator at NV item %d)! The previous backup is kept.",
    "保存NV失败(操作员在NV项%d处停止)! 原有的备份保持不变。"};
// An RF calibration file (%s) the card holds did not arrive whole.
inline constexpr BilingualText kRfFileNotBackedUp = {
    "save NV data to Fail(RF file %s could not be read from the card)! The previous backup is kept.",
    "保存NV失败(无法从卡中读出RF文件%s)! 原有的备份保持不变。"};
inline constexpr BilingualText kBackupArchived = {"NV backup archived in %s", "NV备份已存档: %s"};
inline constexpr BilingualText kArchiveFailed = {"NV backup could not be archived in %s", "NV备份无法存档: %s"};

// ---- NV restore (English only, but for the safety checks) ----
inline constexpr const char* kCannotOpenNvFile = "can't open the NV file!";
inline constexpr const char* kOfflineFailed = "Enter offline mode fail when restore NV!";
inline constexpr const char* kSendSpc = "Send SPC";
inline constexpr const char* kSendSpcError = "SendSPC Error!";
inline constexpr const char* kRestoreItem = "Restore NV Item = %d ";
inline constexpr const char* kRestoreAgain = "Restore this NV again...";
// A file that is not whole 136-byte records: nothing of it is written.
inline constexpr BilingualText kNvFileDamaged = {
    "can't restore the NV file: its length %lld is not a multiple of 136 bytes, nothing was written!",
    "无法恢复NV文件: 长度%lld不是136的整数倍, 未写入任何数据!"};
// The backup holds another card's IMEI: its calibration must not go into this card.
inline constexpr BilingualText kAnotherCardsBackup = {
    "The NV file is the backup of another card (IMEI %s, this card: IMEI %s), restore refused!",
    "该NV文件是另一张卡的备份(IMEI %s, 本卡IMEI %s), 拒绝恢复!"};
// An RF calibration file the card did not take; its PC copy stays for another try.
inline constexpr BilingualText kRfFileNotRestored = {
    "RF file %s could not be written back to the card, it is kept on the PC", "RF文件%s未能写回卡中, 已保留在电脑上"};
// Which place the RF files of a restore come from (%s the directory): the backup's own
// RF folder, or the NV directory for a backup made before the RF folders.
inline constexpr BilingualText kRfFilesFromOwnFolder = {"RF files restored from the backup's RF folder %s",
                                                        "RF文件取自备份的RF文件夹%s"};
inline constexpr BilingualText kRfFilesFromNvDirectory = {
    "RF files restored from the NV directory %s (backup made before the RF folders)",
    "RF文件取自NV目录%s(RF文件夹之前的备份)"};

// ---- NV status names (English in both languages) ----
inline constexpr const char* kUnknownStatus = "Unknown status!";

}  // namespace nv_text

// The name of an NV status as the backup file stores it: 0 to 10 the card's NV
// status, -1 (0xFFFF) no answer; any other value "Unknown status!".
inline const char* NvStatusName(int status) {
    switch (status) {
        case 0: return "NV_DONE_S";
        case 1: return "NV_BUSY_S";
        case 2: return "NV_BADCMD_S";
        case 3: return "NV_FULL_S";
        case 4: return "NV_FAIL_S";
        case 5: return "NV_NOTACTIVE_S";
        case 6: return "NV_BADPARM_S";
        case 7: return "NV_READONLY_S";
        case 8: return "NV_BADTG_S";
        case 9: return "NV_NOMEM_S";
        case 10: return "NV_NOTALLOC_S";
        case -1:
        case 0xFFFF: return "NV_RWOPFAILED_S";
        default: return nv_text::kUnknownStatus;
    }
}

// ---- NV restore: the IMEI guard and a card lost part-way ----
namespace nv_text {

// The question before a backup goes into a card whose IMEI is not the backup's, or that
// has no valid IMEI; the answer is No unless the operator says Yes.
inline constexpr BilingualText kRestoreOtherImeiQuestion = {
    "Line %d: the NV file is the backup of IMEI %s, but this card reports IMEI %s. Restore it into this card anyway?\n"
    "Answer Yes only to repair a card whose own IMEI is damaged.",
    "线路%d: 该NV文件是IMEI %s的备份, 但本卡的IMEI是%s。仍要恢复到本卡吗?\n仅在修复IMEI已损坏的卡时才选择“是”。"};
inline constexpr BilingualText kRestoreNoImeiQuestion = {
    "Line %d: this card has no valid IMEI (read: %s). Restore the NV file (backup of IMEI %s) into it anyway?\n"
    "Answer Yes only to repair a card whose own IMEI is damaged.",
    "线路%d: 本卡没有有效的IMEI(读出: %s)。仍要将该NV文件(IMEI "
    "%s的备份)恢复到本卡吗?\n仅在修复IMEI已损坏的卡时才选择“是”。"};
inline constexpr BilingualText kNoImeiRestoreRefused = {"This card has no valid IMEI (read: %s), restore refused!",
                                                        "本卡没有有效的IMEI(读出: %s), 拒绝恢复!"};
// Logged when the operator let the restore go on: both IMEIs, for the record.
inline constexpr BilingualText kOtherImeiRestoreAccepted = {
    "Restore accepted by the operator: the backup of IMEI %s goes into this card (IMEI %s)",
    "操作员确认恢复: IMEI %s的备份写入本卡(IMEI %s)"};
// In place of an IMEI that could not be read at all.
inline constexpr BilingualText kImeiNone = {"none", "无"};
// The card gave no answer at all part-way: how far the restore got.
inline constexpr BilingualText kRestoreCardLost = {
    "The card stopped answering at NV item %d (record %d of %d): the card is only partly restored!",
    "卡在NV项%d处停止响应(第%d条, 共%d条): 卡只恢复了一部分!"};

}  // namespace nv_text
