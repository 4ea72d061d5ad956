#include "app/gui/PanelLayout.h"

#include <algorithm>
#include <map>

namespace gui {
namespace {

using namespace form_id;

// The bottom of line 1's row: template controls below it move down with extra rows.
constexpr int kFirstRowBottomDlu = 22;

// The column of per-line buttons used when more than one panel is shown.
constexpr int kColumnStart = 462;
constexpr int kStartX = kColumnStart;
constexpr int kStopX = kStartX + 18;
constexpr int kDownloadRadioX = kStopX + 20;
constexpr int kRadioWidth = 48;
constexpr int kBackupRadioX = kDownloadRadioX + kRadioWidth + 2;
constexpr int kRestoreRadioX = kBackupRadioX + kRadioWidth + 2;
constexpr int kBindX = kRestoreRadioX + kRadioWidth + 4;
constexpr int kBindWidth = 36;
constexpr int kWideFormWidth = kBindX + kBindWidth + 8;

DluRect Moved(DluRect rect, int dy) {
    rect.y += dy;
    return rect;
}

}  // namespace

int ClampVisibleLines(int visibleLines) { return std::clamp(visibleLines, 1, kMaxVisibleLines); }

FormGeometry LayoutForm(int visibleLines) {
    const int shown = ClampVisibleLines(visibleLines);
    const int shift = kPanelPitchDlu * (shown - 1);

    std::map<int, PlacedControl> placed;
    for (const ControlTemplate& c : FormControls()) {
        DluRect rect = c.rect;
        if (c.visible && rect.y >= kFirstRowBottomDlu) rect.y += shift;
        placed[c.id] = PlacedControl{c.id, rect, c.visible};
    }
    auto place = [&placed](int id, DluRect rect) { placed[id] = PlacedControl{id, rect, true}; };

    // The panel rows of lines 2 to n take line 1's row, moved down.
    const DluRect portBox = FindControlTemplate(PortBox(0))->rect;
    const DluRect phoneBox = FindControlTemplate(PhoneBox(0))->rect;
    const DluRect progressBar = FindControlTemplate(ProgressBar(0))->rect;
    const DluRect progressText = FindControlTemplate(ProgressText(0))->rect;
    const DluRect messageBox = FindControlTemplate(MessageBox(0))->rect;
    const DluRect statusImage = FindControlTemplate(StatusImage(0))->rect;
    for (int line = 1; line < shown; ++line) {
        const int dy = kPanelPitchDlu * line;
        place(PortBox(line), Moved(portBox, dy));
        place(PhoneBox(line), Moved(phoneBox, dy));
        place(ProgressBar(line), Moved(progressBar, dy));
        place(ProgressText(line), Moved(progressText, dy));
        place(MessageBox(line), Moved(messageBox, dy));
        place(StatusImage(line), Moved(statusImage, dy));
    }

    FormGeometry geometry;
    if (shown == 1) {
        // The free spots of the original form: between the mode radios and START for
        // the binding button, below START for line 1's stop button (the template
        // hides it, which leaves the operator no way to stop a download).
        place(BindButton(0), DluRect{393, 73, 59, 12});
        place(StopButton(0), DluRect{393, 121, 59, 12});
    } else {
        geometry.widthDlu = kWideFormWidth;
        for (int line = 0; line < shown; ++line) {
            const int y = portBox.y + kPanelPitchDlu * line;
            if (line > 0) {
                place(StartButton(line), DluRect{kStartX, y, 16, 12});
                place(ModeRadio(line, OperationMode::Download), DluRect{kDownloadRadioX, y + 1, kRadioWidth, 10});
                place(ModeRadio(line, OperationMode::BackupNv), DluRect{kBackupRadioX, y + 1, kRadioWidth, 10});
                place(ModeRadio(line, OperationMode::RestoreNv), DluRect{kRestoreRadioX, y + 1, kRadioWidth, 10});
            }
            place(StopButton(line), DluRect{kStopX, y, 16, 12});
            place(BindButton(line), DluRect{kBindX, y, kBindWidth, 12});
        }
    }
    geometry.heightDlu = kFormHeightDlu + shift;

    for (const ControlTemplate& c : FormControls()) geometry.controls.push_back(placed[c.id]);
    return geometry;
}

}  // namespace gui
