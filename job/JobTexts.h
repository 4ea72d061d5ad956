#pragma once
#include "platform/Language.h"

// Texts of the line steps, the job ends and the NV jobs, English and Chinese side by
// side. A text that exists in one language only has the same text in both places.

// Phone box texts of the card probe.
inline constexpr const char kPhoneNoPhone[] = "No Phone";
inline constexpr const char kPhoneNoDiag57[] = "SW donot support diag 57 command";
inline constexpr const char kPhoneInDownloadMode[] = "Phone in download mode";
inline constexpr const char kPhoneNull[] = "NULL";

// Image and loader steps (English or Chinese only, as noted).
inline constexpr const char kCannotOpenEfsFile[] = "can't open the efs file!";
inline constexpr const char kCannotOpenReleaseLoader[] = "Line%d can't open the armprg.bin!";
inline constexpr const char kCannotOpenDefaultLoader[] = "Line%d :\tOpen armprg.bin fail!";
inline constexpr const char kPartitionOpenFailed[] = "打开文件失败！";
inline constexpr const char kPartitionLengthWrong[] = "文件长度不正确";
inline constexpr const char kDsp2OpenFailed[] = "open file fail";
inline constexpr const char kNoLocationData[] = "Can't find the location data!";

// The caption of a message box about one line whose text does not name it: the line
// number (from 1), then the caption the box would have otherwise.
inline constexpr BilingualText kLineBoxCaption = {"Line%d - %s", "线路%d - %s"};

// Job end.
inline constexpr BilingualText kManualResetPrompt = {"Line%d fail，please reset the modem manually",
                                                     "线路%d任务失败，请手动重启相应手机"};
// Shown after a job whose upgrade record could not be written; the record store's own
// report follows.
inline constexpr BilingualText kRecordNotWritten = {"Line%d: the upgrade record of this card was not written!\n%s",
                                                    "线路%d：该设备的升级记录未能写入!\n%s"};

// Panel.
inline constexpr const char kUnknownStatus[] = "出现不可知的状态类型！";
inline constexpr const char* kStatusImageFailures[] = {"Load Ready图标失败！", "Load Running图标失败！",
                                                       "Load Pass图标失败！",  "Load Fail图标失败！",
                                                       "Load Fail图标失败！",  "Load Stopped图标失败！"};

// Line start.
inline constexpr const char kNoNvDirectory[] = "Line%d No NV directory!";
inline constexpr const char kCannotCreateNvFile[] = "Line%d can't create or open NV file!";

// NV jobs.
inline constexpr BilingualText kCannotCreateNvDirectory = {"can't create NV directory!",
                                                           "不能建立NV区目录，请检查备份路径设置是否正确!"};
inline constexpr BilingualText kVersionCheckBackup = {"Version Check...", "Version Check..."};
inline constexpr BilingualText kVersionCheckRestore = {"Version Check...", "版本信息校验..."};
inline constexpr BilingualText kBackupNvStart = {"Backup NV...", "备份NV..."};
inline constexpr BilingualText kBackupNvFail = {"Backup NV fail!", "备份NV区失败"};
inline constexpr BilingualText kBackupNvSuccess = {"Backup NV success", "备份NV区成功"};
inline constexpr BilingualText kRestoreNvStart = {"Restore NV", "重载NV区参数"};
inline constexpr BilingualText kRestoreNvFail = {"Restore NV fail!", "重载NV区参数失败"};
inline constexpr BilingualText kLoadDefaultNvStart = {"装载缺省NV区", "装载缺省NV区"};
inline constexpr BilingualText kLoadDefaultNvFail = {"装载缺省NV区失败", "装载缺省NV区失败"};
inline constexpr BilingualText kRestoreNvSuccess = {"Restore NV success", "恢复NV区成功"};
