#pragma once
#include "app/FormIds.h"
#include "platform/Language.h"

// Texts of the view commands, the start-up, the frame's close request and the clock,
// English and Chinese side by side.

// ---- start-up and single instance ----
inline constexpr char kSingleInstanceName[] = "TXRQ310M1,0x12,0xab,0x4f,0x06,0xab,0x1e,0x2c,0x8d,0x9b,0x1d,0x66";
inline constexpr char kAlreadyRunning[] = "UI is running, Please close it and re-run this program!";
// The machine-wide lock file (first %s) cannot be used for the reason (second %s); the
// per-user one (third %s) is taken instead, which keeps out only this user's copies.
inline constexpr BilingualText kMachineLockFallback = {
    "The machine-wide station lock %s cannot be used (%s); using %s instead. A station started by another user "
    "is not kept out: make sure no other station drives these cards.",
    "无法使用本机的站点锁文件 %s (%s)，改用 %s。其他用户启动的程序不会被阻止：请确认没有其他程序在操作这些数据卡。"};
// MCDL_TIME_SCALE set to no scale (%s its text): the station does not start.
inline constexpr BilingualText kInvalidTimeScale = {
    "MCDL_TIME_SCALE needs a number above 0, not \"%s\". The station does not start.",
    "MCDL_TIME_SCALE 须为大于0的数，而不是\"%s\"。程序无法启动。"};

// ---- firmware and NV directories, files ----
inline constexpr char kSelectSoftwareDirTitle[] = "Please select software version directory";
inline constexpr char kChooseNvDirTitle[] = "Please choose the NV directory";
inline constexpr char kNotExistSuffix[] = " is not exist";
inline constexpr char kNotExistSelectAgainSuffix[] = " is not exist, please select again";
inline constexpr char kLoaderFilter[] = "Bin Files(*.bin) | *.bin;||";
inline constexpr char kNvFileFilter[] = "NVM Files(*.NVM) | *.NVM;||";
// A default NV file that cannot serve (%s the file), checked before any job starts.
inline constexpr BilingualText kDefaultNvMissing = {"The default NV file %s does not exist.", "缺省NV文件 %s 不存在。"};
inline constexpr BilingualText kDefaultNvUnreadable = {"The default NV file %s cannot be read: %s.",
                                                       "无法读取缺省NV文件 %s：%s。"};
inline constexpr BilingualText kDefaultNvNotNvFile = {
    "The default NV file %s is no NV file: its length %lld is not a whole number of 136-byte records.",
    "缺省NV文件 %s 不是NV文件：长度%lld不是136字节记录的整数倍。"};
inline constexpr BilingualText kDefaultNvEmpty = {"The default NV file %s holds no NV items.",
                                                  "缺省NV文件 %s 不含任何NV项。"};

// ---- DIAG port visibility toggle, release all ----
inline constexpr char kDataPortZero[] = "Data端口不能为 0 !";
inline constexpr char kRestoreDiagOk[] = "恢复DIAG口成功!";
inline constexpr char kRestoreDiagFailed[] = "恢复DIAG口失败!";
inline constexpr char kHideDiagOk[] = "隐藏DIAG口成功!";
inline constexpr char kHideDiagFailed[] = "隐藏DIAG口失败!";
inline constexpr char kConnectAllCaption[] = "全部连接";
inline constexpr char kReleaseAllCaption[] = "全部释放";

// ---- help ----
inline constexpr BilingualText kHelpDocument = {"Kestrel_DC_4417_4417A_help.doc",
                                                "Kestrel_DC_4417_4417A_help_Chinese.doc"};
inline constexpr BilingualText kNoHelpTool = {"Please install Office before open the help document.",
                                              "没有适合打开帮助文档的工具，请先安装Office。"};

// ---- help pages ----
// The same guide as each help document, for a browser where no word processor opens it.
inline constexpr BilingualText kHelpPage = {"Kestrel_DC_4417_4417A_help.html",
                                            "Kestrel_DC_4417_4417A_help_Chinese.html"};

// ---- counters ----
inline constexpr BilingualText kClearQuestion = {"Are you sure to clear?", "确认清除?"};
inline constexpr BilingualText kClearCaption = {"Clear", "清除"};
// The clock box and the clear time.
inline constexpr char kClockFormat[] = "%m/%d/%Y %H:%M";

// ---- the frame's close request ----
inline constexpr BilingualText kExitForbidden = {"It is forbidden to exit since the download process is running.",
                                                 "工具正在运行，不允许关闭。"};
// Phone texts that say line 1 holds no card in its normal program: closing then sends
// nothing to the card.
inline constexpr const char* kNoNormalCardPhoneTexts[] = {
    "",
    "No Phone",
    "SW donot support diag 57 command",
    "Phone in download mode",
    "SW donot support outer_version",
    "repairing",
};
inline constexpr char kAutorunOnCommand[] = "AT+XCDRUN=F";
inline constexpr char kAutorunSaveCommand[] = "AT+XCDRUN=9";

// ---- captions of the language switch (control id, English, Chinese) ----
struct CaptionText {
    int id;
    BilingualText text;  // a null text: the switch to that language leaves the caption as it is
};
inline constexpr CaptionText kLanguageCaptions[] = {
    {form_id::kStartAll, {"Start All", "全部开始"}},
    {form_id::kResetUsbButton, {"Reset USB", "重置USB"}},
    {form_id::kFileInfoGroup, {"File Information", "文件信息"}},
    {form_id::kSwDirectoryButton, {"SW Directory", "软件版本目录"}},
    {form_id::kConfigGroup, {"Config", "配置"}},
    {form_id::kAboutNvGroup, {"About Backup and Restore NV", "关于NV"}},
    {form_id::NvHandlingRadio(NvHandling::None), {"No backup and Restore", "不备份和恢复"}},
    {form_id::NvHandlingRadio(NvHandling::RfOnly), {"RF", "仅恢复射频参数"}},
    {form_id::NvHandlingRadio(NvHandling::RfAndImei), {"RF and IMEI", "恢复射频参数和IMEI"}},
    {form_id::kDownloadSettingGroup, {"Download Setting", "下载相关"}},
    {form_id::kVersionCheck, {"Version Check", "版本校验"}},
    {form_id::kSaveLockInfoCheck, {"save lock informaiton", "保存锁网信息"}},
    // The Chinese switch never sets it: once English, it stays English.
    {form_id::kAutorunCheck, {"Enable Autorun function", nullptr}},
    {form_id::kDownloadEfsCheck, {"Download EFS", "下载EFS文件"}},
    {form_id::kActionModeGroup, {"Action Mode", "操作模式"}},
    {form_id::ModeRadio(0, OperationMode::Download), {"Download", "下载"}},
    {form_id::ModeRadio(0, OperationMode::BackupNv), {"Backup NV", "备份NV"}},
    {form_id::ModeRadio(0, OperationMode::RestoreNv), {"Restore NV", "恢复NV"}},
    {form_id::kChineseButton, {"Chinese Version", "中文版本"}},
    {form_id::kEnglishButton, {"English Version", "英文版本"}},
    {form_id::kUseReleaseLoaderCheck, {"Use custom ARMPRG from phone image directory", "使用版本软件目录下的插件文件"}},
    {form_id::kNvDirectoryButton, {"NV Directory", "NV备份目录"}},
    {form_id::kExportCsv, {"Export CSV", "导出CSV"}},
    {form_id::kExportSdi, {"Export SDI", "导出SDI"}},
    {form_id::kClearButton, {"Clear", "清空记录"}},
    {form_id::kAllCountsLabel, {"All Counts:", "所有记录:"}},
    {form_id::kNowCountsLabel, {"Now Counts:", "当前记录:"}},
    {form_id::kLastClearTimeLabel, {"Last Clear Time:", "上次清零时间:"}},
    {form_id::kCurrentTimeLabel, {"Current Time:", "当前时间:"}},
    {form_id::kRecordGroup, {"Record", "记录"}},
    {form_id::StartButton(0), {"START", "开始"}},
};

// ---- the card's live state beside a line's verdict ----
// What the line's watch sees of its card, shown in the card-state control of the panel
// (the status image keeps the verdict of the last job meanwhile).
inline constexpr BilingualText kCardSearching = {"Searching...", "搜索中..."};
inline constexpr BilingualText kCardNoPhone = {"No Phone", "无设备应答"};
inline constexpr BilingualText kCardReady = {"Ready", "就绪"};
