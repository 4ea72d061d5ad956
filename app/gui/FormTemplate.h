#pragma once
#include <array>
#include <vector>

// The main form as a template: every control with its id, kind, place in dialog units
// and template caption, visible or hidden. The Qt form builds its widgets from this
// table; the ids are the ones the view core addresses controls by.
namespace gui {

enum class ControlKind {
    Edit,  // read-only edit box
    Button,
    Radio,
    Check,
    Progress,  // progress bar, range 0 to 100
    Text,      // static text that the view changes (the progress text)
    Label,     // static caption
    Group,     // group box frame
    Image,     // status image
};

struct DluRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    DluRect rect;
    const char* caption = "";
    bool visible = false;
};

// Form size in dialog units, and the pixels of one dialog unit (the form's 9 pt
// "System" font has 8 × 16 pixel base units: 2 pixels per unit both ways).
inline constexpr int kFormWidthDlu = 467;
inline constexpr int kFormHeightDlu = 136;
inline constexpr int kPixelsPerDluX = 2;
inline constexpr int kPixelsPerDluY = 2;

inline constexpr int DluToPixelsX(int dlu) { return dlu * kPixelsPerDluX; }
inline constexpr int DluToPixelsY(int dlu) { return dlu * kPixelsPerDluY; }

inline constexpr int kLines = 8;

// Per-line control ids, index = line (0 to 7).
inline constexpr std::array<int, kLines> kPortBoxIds{1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
inline constexpr std::array<int, kLines> kPhoneBoxIds{1047, 1052, 1074, 1075, 1076, 1077, 1078, 1079};
inline constexpr std::array<int, kLines> kProgressBarIds{1024, 1025, 1026, 1027, 1028, 1029, 1030, 1031};
inline constexpr std::array<int, kLines> kProgressTextIds{1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108};
inline constexpr std::array<int, kLines> kMessageBoxIds{1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039};
inline constexpr std::array<int, kLines> kStatusImageIds{1123, 1124, 1125, 1126, 1127, 1128, 1129, 1130};
inline constexpr std::array<int, kLines> kStartButtonIds{1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015};
inline constexpr std::array<int, kLines> kStopButtonIds{1016, 1017, 1018, 1019, 1020, 1021, 1022, 1023};
inline constexpr std::array<int, kLines> kPortRestoreIds{1140, 1141, 1142, 1143, 1144, 1145, 1146, 1148};
// Mode radios of each line: Download, Repair, Backup NV, Restore NV.
inline constexpr std::array<std::array<int, 4>, kLines> kModeRadioIds{{
    {1040, 1041, 1042, 1043},
    {1044, 1045, 1046, 1048},
    {1049, 1050, 1051, 1053},
    {1054, 1055, 1056, 1057},
    {1058, 1059, 1060, 1061},
    {1062, 1063, 1064, 1065},
    {1066, 1067, 1068, 1069},
    {1070, 1071, 1072, 1073},
}};
// The line binding buttons this station adds to each shown panel (not in the
// original template; ids outside its range).
inline constexpr std::array<int, kLines> kBindButtonIds{1300, 1301, 1302, 1303, 1304, 1305, 1306, 1307};

// The NV handling radios, in nvHandling order 0 to 3.
inline constexpr std::array<int, 4> kNvHandlingRadioIds{1131, 1132, 1133, 1138};

// Every control of the form, in creation order (group boxes first, so the controls
// they frame are drawn above them).
const std::vector<ControlTemplate>& FormControls();
// The template entry of one id, or null.
const ControlTemplate* FindControlTemplate(int id);

}  // namespace gui
