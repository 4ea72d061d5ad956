#pragma once
#include "platform/Language.h"

// Texts of device handling: the card's web interface, the tool programs. They exist in
// one language only (they go to the card, to file names or to the debug output, never
// to the operator's panels), but for the device access warning at the end.

namespace device_text {

// Web mode of a line, as the watch compares it.
inline constexpr char kWorkMode[] = "Work mode";
inline constexpr char kDebugMode[] = "Debug mode";
inline constexpr char kDownloadMode[] = "TXR Download mode";
inline constexpr char kUnknownMode[] = "Unknown";

// Markers in the card's answers.
inline constexpr char kCurrentModeWork[] = "CURRENT_MODE:1";
inline constexpr char kCurrentModeDebug[] = "CURRENT_MODE:2";
inline constexpr char kCurrentModeDownload[] = "CURRENT_MODE:0";
inline constexpr char kFactoryOk[] = "FACTORY:ok";
inline constexpr char kWorkOk[] = "WORK:ok";
inline constexpr char kDebugOk[] = "DEBUG:ok";

// Form bodies and target.
inline constexpr char kFactoryBody[] = "goformId=MODE_SWITCH&switchCmd=FACTORY&is_persist=0";
inline constexpr char kModeQueryBody[] = "goformId=MODE_SWITCH&switchCmd=CURRENT_MODE&is_persist=0";
inline constexpr char kFormPath[] = "/goform/goform_process";

// Debug output lines.
inline constexpr char kQuerySend[] = "Tools Current mode Send: ";
inline constexpr char kQueryReceive[] = "Tools Current mode receive: ";
inline constexpr char kFactorySend[] = "Tools Send: ";
inline constexpr char kFactoryReceive[] = "Tools receive: ";

// Request header lines, in the order they are sent.
inline constexpr char kAcceptLine[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, application/msword, "
    "application/vnd.ms-powerpoint, */*\r\n";
inline constexpr char kAcceptLanguageLine[] = "Accept-Language: en-us\r\n";
inline constexpr char kAcceptEncodingLine[] = "Accept-Encoding: gzip, deflate\r\n";
inline constexpr char kUserAgentLine[] = "User-Agent: Mozilla/4.0\r\n";
inline constexpr char kContentTypeLine[] = "Content-Type: application/x-www-form-urlencoded\r\n";

// Tool programs, written to the working directory.
inline constexpr char kCdromToolName[] = "CdromCmd.exe";
inline constexpr char kDriverInstallerName[] = "TXRDrvSetup.exe";

}  // namespace device_text

namespace device_text {

// Device access on Linux (the station's own texts, for the operator's console and the
// desktop's start-up warning), English and Chinese side by side.
inline constexpr char kUdevRuleFileName[] = "70-multicdmadownload.rules";
inline constexpr BilingualText kModemManagerWarning = {
    "ModemManager is running and the station's udev rule (70-multicdmadownload.rules) is not installed: "
    "ModemManager may open the cards' ports and disturb their jobs. Install the rule from the station's "
    "share/MultiCDMADownLoad/udev directory into /etc/udev/rules.d, then run "
    "\"udevadm control --reload\" and re-plug the cards (or stop ModemManager).",
    "ModemManager 正在运行，而本站的 udev 规则 (70-multicdmadownload.rules) 未安装：ModemManager "
    "可能打开数据卡的端口并干扰其任务。请将本站 share/MultiCDMADownLoad/udev 目录下的规则安装到 "
    "/etc/udev/rules.d，然后运行 \"udevadm control --reload\" 并重新插拔数据卡（或停止 ModemManager）。"};

}  // namespace device_text
