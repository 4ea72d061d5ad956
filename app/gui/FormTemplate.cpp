#include "app/gui/FormTemplate.h"

#include <algorithm>

namespace gui {
namespace {

using K = ControlKind;

// A hidden control: the template stacks them at one spot.
ControlTemplate Hidden(int id, ControlKind kind, const char* caption, DluRect rect = {8, 8, 60, 12}) {
    return ControlTemplate{id, kind, rect, caption, false};
}

std::vector<ControlTemplate> BuildTemplate() {
    std::vector<ControlTemplate> t;

    // Group boxes first: the controls inside them come later and so lie above them.
    t.push_back({1190, K::Group, {8, 73, 373, 56}, "Record", true});
    t.push_back(Hidden(1171, K::Group, "文件信息", {8, 8, 120, 60}));
    t.push_back(Hidden(1173, K::Group, "配置", {8, 8, 120, 60}));
    t.push_back(Hidden(1174, K::Group, "关于NV", {8, 8, 120, 60}));
    t.push_back(Hidden(1175, K::Group, "下载相关", {8, 8, 120, 60}));
    t.push_back(Hidden(1176, K::Group, "操作模式", {8, 8, 120, 60}));

    // Line 1's panel, as the template shows it.
    t.push_back({1000, K::Edit, {8, 8, 35, 12}, "", true});
    t.push_back({1047, K::Edit, {46, 8, 105, 12}, "", true});
    t.push_back({1024, K::Progress, {154, 8, 76, 12}, "", true});
    t.push_back({1101, K::Text, {235, 10, 28, 10}, "0/100", true});
    t.push_back({1032, K::Edit, {264, 8, 152, 12}, "", true});
    t.push_back({1123, K::Image, {419, 9, 33, 11}, "", true});
    t.push_back({1040, K::Radio, {397, 31, 62, 10}, "下载", true});
    t.push_back({1041, K::Radio, {397, 31, 62, 10}, "维修", false});
    t.push_back({1042, K::Radio, {397, 45, 62, 10}, "备份NV", true});
    t.push_back({1043, K::Radio, {397, 60, 61, 10}, "恢复NV", true});
    t.push_back({1008, K::Button, {393, 89, 59, 29}, "START", true});
    t.push_back({1016, K::Button, {393, 89, 20, 12}, " ！", false});
    t.push_back({1140, K::Button, {393, 89, 40, 12}, "恢复端口", false});

    // Lines 2 to 8: every control present, hidden, stacked on line 1's places.
    for (int line = 1; line < kLines; ++line) {
        t.push_back(Hidden(kPortBoxIds[line], K::Edit, "", {8, 8, 35, 12}));
        t.push_back(Hidden(kPhoneBoxIds[line], K::Edit, "", {46, 8, 105, 12}));
        t.push_back(Hidden(kProgressBarIds[line], K::Progress, "", {154, 8, 76, 12}));
        t.push_back(Hidden(kProgressTextIds[line], K::Text, "0/100", {235, 10, 28, 10}));
        t.push_back(Hidden(kMessageBoxIds[line], K::Edit, "", {264, 8, 152, 12}));
        t.push_back(Hidden(kStatusImageIds[line], K::Image, "", {419, 9, 33, 11}));
        t.push_back(Hidden(kStartButtonIds[line], K::Button, ">", {393, 89, 20, 12}));
        t.push_back(Hidden(kStopButtonIds[line], K::Button, " ！", {393, 89, 20, 12}));
        static const char* const modeCaptions[] = {"下载", "维修", "备份NV", "恢复NV"};
        for (int m = 0; m < 4; ++m) {
            t.push_back(Hidden(kModeRadioIds[line][m], K::Radio, modeCaptions[m], {397, 31, 62, 10}));
        }
        t.push_back(Hidden(kPortRestoreIds[line], K::Button, "恢复端口", {393, 89, 40, 12}));
    }

    // Shared controls.
    t.push_back({1154, K::Button, {8, 30, 60, 12}, "SW Directory", true});
    t.push_back({1155, K::Edit, {74, 30, 307, 12}, "", true});
    t.push_back({1121, K::Button, {8, 50, 60, 12}, "NV Directory", true});
    t.push_back({1122, K::Edit, {74, 50, 307, 12}, "", true});
    t.push_back({1179, K::Button, {19, 88, 50, 12}, "Export CSV", true});
    t.push_back({1180, K::Button, {19, 108, 50, 12}, "Export SDI", true});
    t.push_back({1186, K::Label, {81, 91, 50, 8}, "All Counts:", true});
    t.push_back({1181, K::Edit, {133, 89, 40, 12}, "", true});
    t.push_back({1187, K::Label, {81, 110, 50, 8}, "Now Counts:", true});
    t.push_back({1182, K::Edit, {133, 108, 40, 12}, "", true});
    t.push_back({1188, K::Label, {181, 92, 64, 8}, "Last Clear Time:", true});
    t.push_back({1183, K::Edit, {247, 90, 75, 12}, "", true});
    t.push_back({1189, K::Label, {188, 110, 57, 8}, "Current Time:", true});
    t.push_back({1184, K::Edit, {247, 107, 75, 12}, "", true});
    t.push_back({1185, K::Button, {329, 89, 44, 12}, "Clear", true});

    // Hidden shared controls: they still hold values the jobs use.
    t.push_back(Hidden(1099, K::Button, "全部开始"));
    t.push_back(Hidden(1100, K::Button, "全部停止"));
    t.push_back(Hidden(1109, K::Button, "全部释放"));
    t.push_back(Hidden(1147, K::Button, "恢复全部端口"));
    t.push_back(Hidden(1149, K::Button, "全部隐藏"));
    t.push_back(Hidden(1131, K::Radio, "不备份和恢复"));
    t.push_back(Hidden(1132, K::Radio, "仅恢复射频参数"));
    t.push_back(Hidden(1133, K::Radio, "恢复射频参数和IMEI"));
    t.push_back(Hidden(1138, K::Radio, "不备份,装载缺省NV文件"));
    t.push_back(Hidden(1134, K::Check, "擦Boot区"));
    t.push_back(Hidden(1156, K::Check, "版本检验"));
    t.push_back(Hidden(1157, K::Check, "下载efs文件"));
    t.push_back(Hidden(1159, K::Check, "保存锁网信息"));
    t.push_back(Hidden(1162, K::Check, "PC上的UI版本和要下载的UI一致"));
    t.push_back(Hidden(1163, K::Check, "升级后打开自启动功能(U盘项目无效)"));
    t.push_back(Hidden(1177, K::Check, "使用版本软件目录下的插件文件"));
    t.push_back(Hidden(1081, K::Button, "选择升级软件"));
    t.push_back(Hidden(1136, K::Button, "选择Boot文件"));
    t.push_back(Hidden(1135, K::Button, "缺省NV文件"));
    t.push_back(Hidden(1160, K::Button, "重置USB"));
    t.push_back(Hidden(1169, K::Button, "中文版本"));
    t.push_back(Hidden(1170, K::Button, "English Version"));
    t.push_back(Hidden(1080, K::Edit, ""));
    t.push_back(Hidden(1137, K::Edit, ""));
    t.push_back(Hidden(1139, K::Edit, ""));
    t.push_back(Hidden(1161, K::Edit, ""));

    // The binding buttons; the panel layout shows the ones of the shown lines.
    for (int line = 0; line < kLines; ++line) {
        t.push_back(Hidden(kBindButtonIds[line], K::Button, "Bind", {393, 73, 59, 12}));
    }
    return t;
}

}  // namespace

const std::vector<ControlTemplate>& FormControls() {
    static const std::vector<ControlTemplate> controls = BuildTemplate();
    return controls;
}

const ControlTemplate* FindControlTemplate(int id) {
    const auto& controls = FormControls();
    auto it = std::find_if(controls.begin(), controls.end(), [id](const ControlTemplate& c) { return c.id == id; });
    return it == controls.end() ? nullptr : &*it;
}

}  // namespace gui
