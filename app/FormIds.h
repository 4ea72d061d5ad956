#pragma once
#include <array>

// Control ids of the main form. The per-line controls take the line index 0 to 7.
namespace form_id {

inline constexpr int kLines = 8;

// ---- per line ----
inline constexpr int PortBox(int line) { return 1000 + line; }
inline constexpr int StartButton(int line) { return 1008 + line; }
inline constexpr int StopButton(int line) { return 1016 + line; }
inline constexpr int ProgressBar(int line) { return 1024 + line; }
inline constexpr int MessageBox(int line) { return 1032 + line; }
inline constexpr int ProgressText(int line) { return 1101 + line; }
inline constexpr int StatusImage(int line) { return 1123 + line; }
inline constexpr std::array<int, kLines> kPhoneBoxes = {1047, 1052, 1074, 1075, 1076, 1077, 1078, 1079};
inline constexpr int PhoneBox(int line) { return kPhoneBoxes[static_cast<size_t>(line)]; }
// Mode radios of each line: Download, Repair, Backup NV, Restore NV.
inline constexpr std::array<std::array<int, 4>, kLines> kModeRadios = {{{1040, 1041, 1042, 1043},
                                                                        {1044, 1045, 1046, 1048},
                                                                        {1049, 1050, 1051, 1053},
                                                                        {1054, 1055, 1056, 1057},
                                                                        {1058, 1059, 1060, 1061},
                                                                        {1062, 1063, 1064, 1065},
                                                                        {1066, 1067, 1068, 1069},
                                                                        {1070, 1071, 1072, 1073}}};
inline constexpr std::array<int, kLines> kPortRestoreButtons = {1140, 1141, 1142, 1143, 1144, 1145, 1146, 1148};

// The line a per-line control belongs to, or -1.
inline constexpr int LineOf(int id) {
    if (id >= 1000 && id < 1032) return (id - 1000) % 8;  // port box, START, stop, progress bar
    if (id >= 1032 && id < 1040) return id - 1032;        // message box
    if (id >= 1101 && id < 1109) return id - 1101;        // progress text
    if (id >= 1123 && id < 1131) return id - 1123;        // status image
    for (int i = 0; i < kLines; ++i)
        if (kPhoneBoxes[static_cast<size_t>(i)] == id) return i;
    return -1;
}

// ---- shared controls ----
inline constexpr int kSwDirectoryButton = 1154;
inline constexpr int kFirmwareDirBox = 1155;
inline constexpr int kNvDirectoryButton = 1121;
inline constexpr int kNvDirBox = 1122;
inline constexpr int kStartAll = 1099;
inline constexpr int kStopAll = 1100;
inline constexpr int kReleaseAll = 1109;
inline constexpr int kRestoreAllPorts = 1147;
inline constexpr int kLoaderFileButton = 1081;
inline constexpr int kLoaderFileBox = 1080;
inline constexpr int kBootFileButton = 1136;
inline constexpr int kBootFileBox = 1137;
inline constexpr int kDefaultNvButton = 1135;
inline constexpr int kDefaultNvBox = 1139;
inline constexpr int kResetUsbButton = 1160;
inline constexpr int kChineseButton = 1169;
inline constexpr int kEnglishButton = 1170;
inline constexpr int kExportCsv = 1179;
inline constexpr int kExportSdi = 1180;
inline constexpr int kAllCountsBox = 1181;
inline constexpr int kNowCountsBox = 1182;
inline constexpr int kLastClearTimeBox = 1183;
inline constexpr int kCurrentTimeBox = 1184;
inline constexpr int kClearButton = 1185;
// NV handling radios: 0 no backup and restore, 1 RF, 2 RF and IMEI, 3 default NV file.
inline constexpr std::array<int, 4> kNvHandlingRadios = {1131, 1132, 1133, 1138};
// Check boxes.
inline constexpr int kEraseBootCheck = 1134;
inline constexpr int kVersionCheck = 1156;
inline constexpr int kDownloadEfsCheck = 1157;
inline constexpr int kSaveLockInfoCheck = 1159;
inline constexpr int kPcUiVersionCheck = 1162;
inline constexpr int kAutorunCheck = 1163;
inline constexpr int kUseReleaseLoaderCheck = 1177;

}  // namespace form_id
