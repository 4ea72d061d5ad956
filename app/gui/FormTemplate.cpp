#include "app/gui/FormTemplate.h"

#include <algorithm>

namespace gui {
namespace {

using K = ControlKind;
using namespace form_id;

// A hidden control: the template stacks them at one spot.
ControlTemplate Hidden(int id, ControlKind kind, const char* caption, DluRect rect = {8, 8, 60, 12}) {
    // Hidden entries all share one spot, {8, 8, 60, 12}, unless a rect is given. They still get a
    // widget like every other entry.
    return ControlTemplate{id, kind, rect, caption, false};
}

// Runs only once, from FormControls. Reordering the push_backs changes which widgets lie above
// which.
std::vector<ControlTemplate> BuildTemplate() {
    std::vector<ControlTemplate> t;

    // Group boxes first: the controls inside them come later and so lie above them.
    t.push_back({kRecordGroup, K::Group, {8, 73, 373, 56}, "Record", true});
    // These groups are hidden but still in the table, so their ids keep a widget of their own.
    t.push_back(Hidden(kFileInfoGroup, K::Group, "文件信息", {8, 8, 120, 60}));
    t.push_back(Hidden(kConfigGroup, K::Group, "配置", {8, 8, 120, 60}));
    t.push_back(Hidden(kAboutNvGroup, K::Group, "关于NV", {8, 8, 120, 60}));
    t.push_back(Hidden(kDownloadSettingGroup, K::Group, "下载相关", {8, 8, 120, 60}));
    t.push_back(Hidden(kActionModeGroup, K::Group, "操作模式", {8, 8, 120, 60}));

    // Line 1's panel, as the template shows it.
    t.push_back({PortBox(0), K::Edit, {8, 8, 35, 12}, "", true});
    t.push_back({PhoneBox(0), K::Edit, {46, 8, 105, 12}, "", true});
    t.push_back({ProgressBar(0), K::Progress, {154, 8, 76, 12}, "", true});
    t.push_back({ProgressText(0), K::Text, {235, 10, 28, 10}, "0/100", true});
    t.push_back({MessageBox(0), K::Edit, {264, 8, 152, 12}, "", true});
    t.push_back({StatusImage(0), K::Image, {419, 9, 33, 11}, "", true});
    t.push_back({ModeRadio(0, OperationMode::Download), K::Radio, {397, 31, 62, 10}, "下载", true});
    // The Repair radio shares the Download radio's spot, {397, 31}, and is the hidden one of the
    // pair.
    t.push_back({ModeRadio(0, OperationMode::Repair), K::Radio, {397, 31, 62, 10}, "维修", false});
    t.push_back({ModeRadio(0, OperationMode::BackupNv), K::Radio, {397, 45, 62, 10}, "备份NV", true});
    t.push_back({ModeRadio(0, OperationMode::RestoreNv), K::Radio, {397, 60, 61, 10}, "恢复NV", true});
    // START is 59 × 29 units, which is 118 × 58 pixels at two pixels a unit. That height passes
    // the form's 40-pixel mark for the large icon.
    t.push_back({StartButton(0), K::Button, {393, 89, 59, 29}, "START", true});
    // STOP and the port-restore button sit hidden on START's top-left corner.
    t.push_back({StopButton(0), K::Button, {393, 89, 20, 12}, " ！", false});
    t.push_back({PortRestoreButton(0), K::Button, {393, 89, 40, 12}, "恢复端口", false});

    // Lines 2 to 8: every control present, hidden, stacked on line 1's places.
    for (int line = 1; line < kLines; ++line) {
        t.push_back(Hidden(PortBox(line), K::Edit, "", {8, 8, 35, 12}));
        t.push_back(Hidden(PhoneBox(line), K::Edit, "", {46, 8, 105, 12}));
        t.push_back(Hidden(ProgressBar(line), K::Progress, "", {154, 8, 76, 12}));
        t.push_back(Hidden(ProgressText(line), K::Text, "0/100", {235, 10, 28, 10}));
        t.push_back(Hidden(MessageBox(line), K::Edit, "", {264, 8, 152, 12}));
        t.push_back(Hidden(StatusImage(line), K::Image, "", {419, 9, 33, 11}));
        t.push_back(Hidden(StartButton(line), K::Button, ">", {393, 89, 20, 12}));
        t.push_back(Hidden(StopButton(line), K::Button, " ！", {393, 89, 20, 12}));
        // The captions must follow the order of kOperationModes. There are four of them, so the
        // mode list must not grow past four.
        static const char* const modeCaptions[] = {"下载", "维修", "备份NV", "恢复NV"};
        for (size_t m = 0; m < kOperationModes.size(); ++m) {
            t.push_back(Hidden(ModeRadio(line, kOperationModes[m]), K::Radio, modeCaptions[m], {397, 31, 62, 10}));
        }
        t.push_back(Hidden(PortRestoreButton(line), K::Button, "恢复端口", {393, 89, 40, 12}));
    }

    // Shared controls.
    t.push_back({kSwDirectoryButton, K::Button, {8, 30, 60, 12}, "SW Directory", true});
    t.push_back({kFirmwareDirBox, K::Edit, {74, 30, 307, 12}, "", true});
    t.push_back({kNvDirectoryButton, K::Button, {8, 50, 60, 12}, "NV Directory", true});
    t.push_back({kNvDirBox, K::Edit, {74, 50, 307, 12}, "", true});
    t.push_back({kExportCsv, K::Button, {19, 88, 50, 12}, "Export CSV", true});
    t.push_back({kExportSdi, K::Button, {19, 108, 50, 12}, "Export SDI", true});
    t.push_back({kAllCountsLabel, K::Label, {81, 91, 50, 8}, "All Counts:", true});
    t.push_back({kAllCountsBox, K::Edit, {133, 89, 40, 12}, "", true});
    t.push_back({kNowCountsLabel, K::Label, {81, 110, 50, 8}, "Now Counts:", true});
    t.push_back({kNowCountsBox, K::Edit, {133, 108, 40, 12}, "", true});
    t.push_back({kLastClearTimeLabel, K::Label, {181, 92, 64, 8}, "Last Clear Time:", true});
    t.push_back({kLastClearTimeBox, K::Edit, {247, 90, 75, 12}, "", true});
    t.push_back({kCurrentTimeLabel, K::Label, {188, 110, 57, 8}, "Current Time:", true});
    t.push_back({kCurrentTimeBox, K::Edit, {247, 107, 75, 12}, "", true});
    t.push_back({kClearButton, K::Button, {329, 89, 44, 12}, "Clear", true});

    // Hidden shared controls: they still hold values the jobs use.
    t.push_back(Hidden(kStartAll, K::Button, "全部开始"));
    t.push_back(Hidden(kStopAll, K::Button, "全部停止"));
    t.push_back(Hidden(kReleaseAll, K::Button, "全部释放"));
    t.push_back(Hidden(kRestoreAllPorts, K::Button, "恢复全部端口"));
    t.push_back(Hidden(kHideAll, K::Button, "全部隐藏"));
    t.push_back(Hidden(NvHandlingRadio(NvHandling::None), K::Radio, "不备份和恢复"));
    t.push_back(Hidden(NvHandlingRadio(NvHandling::RfOnly), K::Radio, "仅恢复射频参数"));
    t.push_back(Hidden(NvHandlingRadio(NvHandling::RfAndImei), K::Radio, "恢复射频参数和IMEI"));
    t.push_back(Hidden(NvHandlingRadio(NvHandling::DefaultNvFile), K::Radio, "不备份,装载缺省NV文件"));
    t.push_back(Hidden(kEraseBootCheck, K::Check, "擦Boot区"));
    t.push_back(Hidden(kVersionCheck, K::Check, "版本检验"));
    t.push_back(Hidden(kDownloadEfsCheck, K::Check, "下载efs文件"));
    t.push_back(Hidden(kSaveLockInfoCheck, K::Check, "保存锁网信息"));
    t.push_back(Hidden(kPcUiVersionCheck, K::Check, "PC上的UI版本和要下载的UI一致"));
    t.push_back(Hidden(kAutorunCheck, K::Check, "升级后打开自启动功能(U盘项目无效)"));
    t.push_back(Hidden(kUseReleaseLoaderCheck, K::Check, "使用版本软件目录下的插件文件"));
    t.push_back(Hidden(kLoaderFileButton, K::Button, "选择升级软件"));
    t.push_back(Hidden(kBootFileButton, K::Button, "选择Boot文件"));
    t.push_back(Hidden(kDefaultNvButton, K::Button, "缺省NV文件"));
    t.push_back(Hidden(kResetUsbButton, K::Button, "重置USB"));
    t.push_back(Hidden(kChineseButton, K::Button, "中文版本"));
    t.push_back(Hidden(kEnglishButton, K::Button, "English Version"));
    t.push_back(Hidden(kLoaderFileBox, K::Edit, ""));
    t.push_back(Hidden(kBootFileBox, K::Edit, ""));
    t.push_back(Hidden(kDefaultNvBox, K::Edit, ""));
    t.push_back(Hidden(kUnusedBox, K::Edit, ""));

    // The station's additions to every panel; the panel layout shows the ones of the
    // shown lines: the binding button, the line number and the card's live state.
    for (int line = 0; line < kLines; ++line) {
        t.push_back(Hidden(BindButton(line), K::Button, "Bind", {393, 73, 59, 12}));
        // There are eight captions, so kLines above eight would index past the array.
        static const char* const numbers[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
        t.push_back(Hidden(LineNumberLabel(line), K::Label, numbers[line], {0, 8, 7, 12}));
        t.push_back(Hidden(CardState(line), K::Text, "", {414, 22, 50, 8}));
    }
    return t;
}

}  // namespace

// Built on the first call; local static initialisation happens once, even across threads.
// References and pointers into it stay valid for the rest of the program.
const std::vector<ControlTemplate>& FormControls() {
    static const std::vector<ControlTemplate> controls = BuildTemplate();
    return controls;
}

// Searches the whole table in order and returns the first entry with that id, or null when no
// entry has it.
const ControlTemplate* FindControlTemplate(int id) {
    const auto& controls = FormControls();
    auto it = std::find_if(controls.begin(), controls.end(), [id](const ControlTemplate& c) { return c.id == id; });
    return it == controls.end() ? nullptr : &*it;
}

}  // namespace gui
