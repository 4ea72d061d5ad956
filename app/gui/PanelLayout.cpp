#include "app/gui/PanelLayout.h"

#include <algorithm>
#include <map>

namespace gui {
namespace {

using namespace form_id;

// The bottom of line 1's row: template controls below it move down with extra rows.
constexpr int kFirstRowBottomDlu = 22;

// A slot of a panel row: left edge and width.
struct RowSlot {
    int x;
    int width;
};

// The row of one panel when more than one is shown: the boxes a little narrower than
// the template's, then the status image (wide enough for Searching...), START, STOP,
// the three mode radios and Bind. Widths hold the longer caption of the two languages
// with a few pixels to spare; the row ends within a 1280-pixel screen.
constexpr RowSlot kRowPort{8, 35};
constexpr RowSlot kRowPhone{45, 82};
constexpr RowSlot kRowProgress{129, 44};
constexpr RowSlot kRowProgressText{175, 26};
constexpr RowSlot kRowMessage{203, 120};
constexpr RowSlot kRowStatus{325, 40};
constexpr RowSlot kRowStart{368, 38};
constexpr RowSlot kRowStop{408, 35};
constexpr RowSlot kRowDownload{446, 45};
constexpr RowSlot kRowBackup{492, 48};
constexpr RowSlot kRowRestore{541, 49};
constexpr RowSlot kRowBind{593, 24};
constexpr int kRowFormWidth = kRowBind.x + kRowBind.width + 6;
// Boxes as the template's; buttons a unit taller (Chinese captions need it), radios
// as tall as the boxes.
constexpr int kRowBoxHeight = 12;
constexpr int kRowButtonHeight = 13;
constexpr int kRowStatusDy = 1;
constexpr int kRowStatusHeight = 11;

static_assert(kRowButtonHeight < kPanelPitchDlu, "the buttons of two rows must not touch");

DluRect InRow(RowSlot slot, int y, int height) { return DluRect{slot.x, y, slot.width, height}; }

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

    FormGeometry geometry;
    if (shown == 1) {
        // The free spots of the original form: between the mode radios and START for
        // the binding button, below START for line 1's stop button (the template
        // hides it, which leaves the operator no way to stop a download).
        place(BindButton(0), DluRect{393, 73, 59, 13});
        place(StopButton(0), DluRect{393, 121, 59, 13});
    } else {
        // Every shown line, line 1 included, gets one row of the same controls; line
        // 1's tall START and its radios leave the template's spots for its row.
        geometry.widthDlu = kRowFormWidth;
        const int top = FindControlTemplate(PortBox(0))->rect.y;
        for (int line = 0; line < shown; ++line) {
            const int y = top + kPanelPitchDlu * line;
            place(PortBox(line), InRow(kRowPort, y, kRowBoxHeight));
            place(PhoneBox(line), InRow(kRowPhone, y, kRowBoxHeight));
            place(ProgressBar(line), InRow(kRowProgress, y, kRowBoxHeight));
            place(ProgressText(line), InRow(kRowProgressText, y + 2, kRowBoxHeight - 2));
            place(MessageBox(line), InRow(kRowMessage, y, kRowBoxHeight));
            place(StatusImage(line), InRow(kRowStatus, y + kRowStatusDy, kRowStatusHeight));
            place(StartButton(line), InRow(kRowStart, y, kRowButtonHeight));
            place(StopButton(line), InRow(kRowStop, y, kRowButtonHeight));
            place(ModeRadio(line, OperationMode::Download), InRow(kRowDownload, y, kRowBoxHeight));
            place(ModeRadio(line, OperationMode::BackupNv), InRow(kRowBackup, y, kRowBoxHeight));
            place(ModeRadio(line, OperationMode::RestoreNv), InRow(kRowRestore, y, kRowBoxHeight));
            place(BindButton(line), InRow(kRowBind, y, kRowButtonHeight));
        }
    }
    geometry.heightDlu = kFormHeightDlu + shift;

    for (const ControlTemplate& c : FormControls()) geometry.controls.push_back(placed[c.id]);
    return geometry;
}

}  // namespace gui
