/*
 * Holds the fixed texts the download job shows on a line, each as an English and a Chinese string;
 * the host's text language picks one through In. The download steps either show a text in the
 * line's message area through Say, or hand it to EndDownloadJob as the text the job ends with.
 * kLineSuccess is a format string filled through StringPrintf.
 */
#pragma once
#include "platform/Language.h"

// Texts of the download job and its NV, lock-information and finishing steps, English
// and Chinese side by side.

// Status texts of the sequence.
inline constexpr BilingualText kChecking = {"Checking...", "检查..."};
inline constexpr BilingualText kChangeToDownMode = {"Change to down mode...", "切换至下载模式..."};
inline constexpr BilingualText kDisableAutoRun = {"Disable auto run...", "关闭自启动..."};
inline constexpr BilingualText kResetModemPrepare = {"Reset modem...", "重启设备..."};
inline constexpr BilingualText kSearchingPort = {"Searching port...", "搜口..."};
inline constexpr BilingualText kSwitchToDownloadMode = {"switch to DownLoad mode...", "切换到下载模式..."};
inline constexpr BilingualText kDownloadArmprg = {"Download armprg.bin...", "下载armprg文件..."};
inline constexpr BilingualText kSkipToArmprg = {"skip to armprg...", "切换到armprg文件处理..."};
inline constexpr BilingualText kDownloadFailTryAgain = {"download fail, try again..", "下载失败，重新开始.."};
inline constexpr BilingualText kCommunicateAgain = {"try to communicate with the armprg again...",
                                                    "重新与Armprg文件沟通.."};
inline constexpr BilingualText kEnterSecurityMode = {"enter security mode...", "进入security模式.."};
inline constexpr BilingualText kDownloadPartition = {"Download partition.mbn...", "下载partition文件.."};
inline constexpr BilingualText kDownloadDbl = {"Download dbl.mbn file...", "下载dbl.mbn文件.."};
inline constexpr BilingualText kDownloadFsbl = {"Download fsbl.mbn file...", "下载fsbl.mbn文件.."};
inline constexpr BilingualText kDownloadOsbl = {"Download osbl.mbn file...", "下载osbl.mbn文件.."};
inline constexpr BilingualText kDownloadAmss = {"Download amss.mbn file...", "下载amss.mbn文件.."};
inline constexpr BilingualText kDownloadDsp1 = {"Download dsp1.mbn file...", "下载dsp1.mbn文件.."};
inline constexpr BilingualText kDownloadDsp2 = {"Download dsp2.mbn file...", "下载dsp2.mbn文件.."};
inline constexpr BilingualText kDownloadEfs = {"Download efs.mbn file...", "下载efs.mbn文件.."};
inline constexpr BilingualText kDownloadCefs = {"Download cefs.mbn file...", "下载cefs.mbn文件.."};
inline constexpr BilingualText kDownloadCefsApps = {"Download cefs_app.mbn file...", "下载cefs_app.mbn文件.."};
inline constexpr BilingualText kResetModemAfter = {"reset modem...", "重启modem"};
inline constexpr BilingualText kVersionCheck = {"Version Check...", "版本检查..."};

// The message box of the endless port search after 300 searches.
inline constexpr BilingualText kReplugModem = {
    "Please pull out the modem, then inserts it again!The downloading operation will go on!",
    "请手动插拔设备, 下载将会继续!"};

// End texts of the sequence.
inline constexpr BilingualText kNoImei = {"No IMEI number, download is forbidden!", "设备IMEI号有误, 不允许升级!"};
inline constexpr BilingualText kVersionNotMatching = {
    "Current line device's version is not matching,can not use this software!",
    "当前线路的设备软件版本不匹配，请确认数据卡的版本!"};
inline constexpr BilingualText kSwitchToDownloadModeFail = {"switch to DownLoad mode fail!", "切换下载模式失败!"};
inline constexpr BilingualText kSendCommandsFail = {"Send Commands fail...", "指令发送失败..."};
inline constexpr BilingualText kDownloadArmprgFail = {"Download armprg.bin fail!", "下载armprg文件失败..."};
inline constexpr BilingualText kSkipToArmprgFail = {"skip to armprg fail!", "切换armprg文件失败..."};
inline constexpr BilingualText kCommunicateFail = {"communicate with the armprg fail, please check the connection!",
                                                   "重新与Armprg文件沟通失败.."};
// FinishDownloadJob ends the job with this text as FailPassesReset in two cases: the card does not
// come back, or the line is stopped before the success is recorded.
inline constexpr BilingualText kDownloadFail = {"Download fail, please check the log file to get fail information!",
                                                "下载失败,具体失败信息请看Logs目录下文件!"};
inline constexpr BilingualText kResetFail = {"reset  fail!", "重启终端失败"};
// FinishDownloadJob fills this with line + 1 and the job's whole seconds split into minutes and
// seconds, so both strings must keep three integer placeholders in that order. For example, line
// index 2 after 125 seconds reads "Line3 success!  It cost 2 minutes and 5 seconds".
inline constexpr BilingualText kLineSuccess = {"Line%d success!  It cost %d minutes and %d seconds",
                                               "线路%d下载成功！共花了%d分%d秒"};

// NV and finishing steps.
inline constexpr BilingualText kCannotCreateNvDirectoryDownload = {"can't create NV directory!", "无法创建NV备份路径!"};
inline constexpr BilingualText kCreateNvDirectorySuccess = {"create NV directory success!", "创建NV备份路径成功!"};
inline constexpr BilingualText kRestoreNvDownload = {"Restore NV", "恢复NV"};
// Ends the job only when the restore from the line's backup is stopped or fails without a reason
// of its own. Any reason the restore gave is shown instead of this text.
inline constexpr BilingualText kRestoreNvFailDownload = {"Restore NV fail!", "恢复NV失败"};
inline constexpr BilingualText kLoadNvDownload = {"Load NV ", "装载缺省NV区"};
// The fallback end text for the default NV file restore, used on the same terms as the backup
// restore's failure text.
inline constexpr BilingualText kLoadNvFailDownload = {"Load NV Fail", "装载缺省NV区失败"};
// Shown only when RecordLineAttempt reports that the record was written; otherwise the panel says
// nothing at this step.
inline constexpr BilingualText kWriteRecordSuccess = {"Write record success.", "写记录信息成功."};
inline constexpr BilingualText kCloseDownMode = {"Close down mode ...", "关闭下载模式..."};
// A switch-off that keeps failing after its retries is only reported here, and the job still ends
// with its success text.
inline constexpr BilingualText kCloseDownModeFail = {"Close down mode fail", "关闭下载模式失败"};
inline constexpr BilingualText kEnableAutoRun = {"Enable auto run ....", "打开自启动..."};
// Like the download-mode failure, this only reports the failure; the job goes on to the AT
// commands and its success.
inline constexpr BilingualText kEnableAutoRunFail = {"Enable auto run fail", "打开自启动失败"};
