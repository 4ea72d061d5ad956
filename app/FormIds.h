#pragma once
#include <array>
#include <cstddef>

#include "job/LineStatus.h"
#include "nv/NvHandling.h"

// Control ids of the main form: the one table the view core, the form template, the
// fronts and the tests name controls by. The per-line controls take the line index 0
// to 7.
namespace form_id {

inline constexpr int kLines = 8;
using LineIds = std::array<int, kLines>;

// ---- per line ----
inline constexpr LineIds kPortBoxes{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
inline constexpr LineIds kStartButtons{1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015};
inline constexpr LineIds kStopButtons{1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023};
inline constexpr LineIds kProgressBars{1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031};
inline constexpr LineIds kMessageBoxes{1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039};
inline constexpr LineIds kProgressTexts{1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108};
inline constexpr LineIds kStatusImages{1123, 1124, 1125, 1126, 1127, 1128, 1129, 1130};
inline constexpr LineIds kPhoneBoxes{1047, 1052, 1074, 1075, 1076, 1077, 1078, 1079};
inline constexpr LineIds kPortRestoreButtons{1140, 1141, 1142, 1143, 1144, 1145, 1146, 1148};
// The line binding buttons this station adds to each shown panel (not in the original
// template; ids outside its range).
inline constexpr LineIds kBindButtons{1300, 1301, 1302, 1303, 1304, 1305, 1306, 1307};
// The card's live state as the line's watch sees it ("Searching...", "No Phone",
// "Ready"), shown beside a verdict that stays on the status image (this station's own).
inline constexpr LineIds kCardStates{1310, 1311, 1312, 1313, 1314, 1315, 1316, 1317};
// Mode radios of each line, in the order of kOperationModes: Download, Repair, Backup
// NV, Restore NV.
inline constexpr std::array<std::array<int, kOperationModes.size()>, kLines> kModeRadios{{
    {1040, 1041, 1042, 1043},
    {1044, 1045, 1046, 1048},
    {1049, 1050, 1051, 1053},
    {1054, 1055, 1056, 1057},
    {1058, 1059, 1060, 1061},
    {1062, 1063, 1064, 1065},
    {1066, 1067, 1068, 1069},
    {1070, 1071, 1072, 1073},
}};

namespace detail {
inline constexpr size_t Index(int line) { return static_cast<size_t>(line); }
}  // namespace detail
inline constexpr int PortBox(int line) { return kPortBoxes[detail::Index(line)]; }
inline constexpr int StartButton(int line) { return kStartButtons[detail::Index(line)]; }
inline constexpr int StopButton(int line) { return kStopButtons[detail::Index(line)]; }
inline constexpr int ProgressBar(int line) { return kProgressBars[detail::Index(line)]; }
inline constexpr int MessageBox(int line) { return kMessageBoxes[detail::Index(line)]; }
inline constexpr int ProgressText(int line) { return kProgressTexts[detail::Index(line)]; }
inline constexpr int StatusImage(int line) { return kStatusImages[detail::Index(line)]; }
inline constexpr int PhoneBox(int line) { return kPhoneBoxes[detail::Index(line)]; }
inline constexpr int PortRestoreButton(int line) { return kPortRestoreButtons[detail::Index(line)]; }
inline constexpr int BindButton(int line) { return kBindButtons[detail::Index(line)]; }
inline constexpr int CardState(int line) { return kCardStates[detail::Index(line)]; }
inline constexpr int ModeRadio(int line, OperationMode mode) {
    for (size_t i = 0; i < kOperationModes.size(); ++i)
        if (kOperationModes[i] == mode) return kModeRadios[detail::Index(line)][i];
    return 0;
}

// The line a per-line control of the view core belongs to (port box, START, stop,
// progress bar, message box, progress text, status image, phone box), or -1.
inline constexpr int LineOf(int id) {
    for (const LineIds* ids : {&kPortBoxes, &kStartButtons, &kStopButtons, &kProgressBars, &kMessageBoxes,
                               &kProgressTexts, &kStatusImages, &kPhoneBoxes}) {
        for (int line = 0; line < kLines; ++line)
            if ((*ids)[detail::Index(line)] == id) return line;
    }
    return -1;
}

// The line of an id in one per-line list, or -1.
inline constexpr int LineIn(const LineIds& ids, int id) {
    for (int line = 0; line < kLines; ++line)
        if (ids[detail::Index(line)] == id) return line;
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
inline constexpr int kHideAll = 1149;  // no command
inline constexpr int kLoaderFileButton = 1081;
inline constexpr int kLoaderFileBox = 1080;
inline constexpr int kBootFileButton = 1136;
inline constexpr int kBootFileBox = 1137;
inline constexpr int kDefaultNvButton = 1135;
inline constexpr int kDefaultNvBox = 1139;
inline constexpr int kUnusedBox = 1161;  // a hidden box nothing writes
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
// NV handling radios, in the order of kNvHandlings.
inline constexpr std::array<int, kNvHandlings.size()> kNvHandlingRadios{1131, 1132, 1133, 1138};
inline constexpr int NvHandlingRadio(NvHandling handling) {
    for (size_t i = 0; i < kNvHandlings.size(); ++i)
        if (kNvHandlings[i] == handling) return kNvHandlingRadios[i];
    return 0;
}
// Check boxes.
inline constexpr int kEraseBootCheck = 1134;
inline constexpr int kVersionCheck = 1156;
inline constexpr int kDownloadEfsCheck = 1157;
inline constexpr int kSaveLockInfoCheck = 1159;
inline constexpr int kPcUiVersionCheck = 1162;
inline constexpr int kAutorunCheck = 1163;
inline constexpr int kUseReleaseLoaderCheck = 1177;

// ---- group boxes and labels ----
inline constexpr int kRecordGroup = 1190;
inline constexpr int kFileInfoGroup = 1171;
inline constexpr int kConfigGroup = 1173;
inline constexpr int kAboutNvGroup = 1174;
inline constexpr int kDownloadSettingGroup = 1175;
inline constexpr int kActionModeGroup = 1176;
inline constexpr int kAllCountsLabel = 1186;
inline constexpr int kNowCountsLabel = 1187;
inline constexpr int kLastClearTimeLabel = 1188;
inline constexpr int kCurrentTimeLabel = 1189;

}  // namespace form_id
