#pragma once
#include "platform/Language.h"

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
inline constexpr BilingualText kHelpDocument = {"Kestrel_DC_4417_4417A_help.doc",
                                                "Kestrel_DC_4417_4417A_help_Chinese.doc"};
inline constexpr BilingualText kNoHelpTool = {"Please install Office before open the help document.",
                                              "没有适合打开帮助文档的工具，请先安装Office。"};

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
    {1099, {"Start All", "全部开始"}},
    {1160, {"Reset USB", "重置USB"}},
    {1171, {"File Information", "文件信息"}},
    {1154, {"SW Directory", "软件版本目录"}},
    {1173, {"Config", "配置"}},
    {1174, {"About Backup and Restore NV", "关于NV"}},
    {1131, {"No backup and Restore", "不备份和恢复"}},
    {1132, {"RF", "仅恢复射频参数"}},
    {1133, {"RF and IMEI", "恢复射频参数和IMEI"}},
    {1175, {"Download Setting", "下载相关"}},
    {1156, {"Version Check", "版本校验"}},
    {1159, {"save lock informaiton", "保存锁网信息"}},
    // The Chinese switch never sets it: once English, it stays English.
    {1163, {"Enable Autorun function", nullptr}},
    {1157, {"Download EFS", "下载EFS文件"}},
    {1176, {"Action Mode", "操作模式"}},
    {1040, {"Download", "下载"}},
    {1042, {"Backup NV", "备份NV"}},
    {1043, {"Restore NV", "恢复NV"}},
    {1169, {"Chinese Version", "中文版本"}},
    {1170, {"English Version", "英文版本"}},
    {1177, {"Use custom ARMPRG from phone image directory", "使用版本软件目录下的插件文件"}},
    {1121, {"NV Directory", "NV备份目录"}},
    {1179, {"Export CSV", "导出CSV"}},
    {1180, {"Export SDI", "导出SDI"}},
    {1185, {"Clear", "清空记录"}},
    {1186, {"All Counts:", "所有记录:"}},
    {1187, {"Now Counts:", "当前记录:"}},
    {1188, {"Last Clear Time:", "上次清零时间:"}},
    {1189, {"Current Time:", "当前时间:"}},
    {1190, {"Record", "记录"}},
    {1008, {"START", "开始"}},
};
