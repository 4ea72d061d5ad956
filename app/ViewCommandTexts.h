#pragma once

// Texts of the view commands, the start-up, the frame's close request and the clock,
// English and Chinese side by side.

// ---- start-up and single instance ----
inline constexpr char kSingleInstanceName[] = "TXRQ310M1,0x12,0xab,0x4f,0x06,0xab,0x1e,0x2c,0x8d,0x9b,0x1d,0x66";
inline constexpr char kAlreadyRunning[] = "UI is running, Please close it and re-run this program!";

// ---- firmware and NV directories, files ----
inline constexpr char kSelectSoftwareDirTitle[] = "Please select software version directory";
inline constexpr char kChooseNvDirTitle[] = "Please choose the NV directory";
inline constexpr char kNotExistSuffix[] = " is not exist";
inline constexpr char kNotExistSelectAgainSuffix[] = " is not exist, please select again";
inline constexpr char kLoaderFilter[] = "Bin Files(*.bin) | *.bin;||";
inline constexpr char kNvFileFilter[] = "NVM Files(*.NVM) | *.NVM;||";

// ---- DIAG port visibility toggle, release all ----
inline constexpr char kDataPortZero[] = "Data端口不能为 0 !";
inline constexpr char kRestoreDiagOk[] = "恢复DIAG口成功!";
inline constexpr char kRestoreDiagFailed[] = "恢复DIAG口失败!";
inline constexpr char kHideDiagOk[] = "隐藏DIAG口成功!";
inline constexpr char kHideDiagFailed[] = "隐藏DIAG口失败!";
inline constexpr char kConnectAllCaption[] = "全部连接";
inline constexpr char kReleaseAllCaption[] = "全部释放";

// ---- help ----
inline constexpr char kHelpDocumentChinese[] = "Kestrel_DC_4417_4417A_help_Chinese.doc";
inline constexpr char kHelpDocumentEnglish[] = "Kestrel_DC_4417_4417A_help.doc";
inline constexpr char kNoHelpToolChinese[] = "没有适合打开帮助文档的工具，请先安装Office。";
inline constexpr char kNoHelpToolEnglish[] = "Please install Office before open the help document.";

// ---- counters ----
inline constexpr char kClearQuestionChinese[] = "确认清除?";
inline constexpr char kClearCaptionChinese[] = "清除";
inline constexpr char kClearQuestionEnglish[] = "Are you sure to clear?";
inline constexpr char kClearCaptionEnglish[] = "Clear";
// The clock box and the clear time.
inline constexpr char kClockFormat[] = "%m/%d/%Y %H:%M";

// ---- the frame's close request ----
inline constexpr char kExitForbiddenEnglish[] = "It is forbidden to exit since the download process is running.";
inline constexpr char kExitForbiddenChinese[] = "工具正在运行，不允许关闭。";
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

// ---- captions of the language switch (control id, Chinese, English) ----
struct CaptionText {
    int id;
    const char* chinese;  // null: the Chinese switch leaves the caption as it is
    const char* english;
};
inline constexpr CaptionText kLanguageCaptions[] = {
    {1099, "全部开始", "Start All"},
    {1160, "重置USB", "Reset USB"},
    {1171, "文件信息", "File Information"},
    {1154, "软件版本目录", "SW Directory"},
    {1173, "配置", "Config"},
    {1174, "关于NV", "About Backup and Restore NV"},
    {1131, "不备份和恢复", "No backup and Restore"},
    {1132, "仅恢复射频参数", "RF"},
    {1133, "恢复射频参数和IMEI", "RF and IMEI"},
    {1175, "下载相关", "Download Setting"},
    {1156, "版本校验", "Version Check"},
    {1159, "保存锁网信息", "save lock informaiton"},
    // The Chinese switch never sets it: once English, it stays English.
    {1163, nullptr, "Enable Autorun function"},
    {1157, "下载EFS文件", "Download EFS"},
    {1176, "操作模式", "Action Mode"},
    {1040, "下载", "Download"},
    {1042, "备份NV", "Backup NV"},
    {1043, "恢复NV", "Restore NV"},
    {1169, "中文版本", "Chinese Version"},
    {1170, "英文版本", "English Version"},
    {1177, "使用版本软件目录下的插件文件", "Use custom ARMPRG from phone image directory"},
    {1121, "NV备份目录", "NV Directory"},
    {1179, "导出CSV", "Export CSV"},
    {1180, "导出SDI", "Export SDI"},
    {1185, "清空记录", "Clear"},
    {1186, "所有记录:", "All Counts:"},
    {1187, "当前记录:", "Now Counts:"},
    {1188, "上次清零时间:", "Last Clear Time:"},
    {1189, "当前时间:", "Current Time:"},
    {1190, "记录", "Record"},
    {1008, "开始", "START"},
};
