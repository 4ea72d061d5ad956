#pragma once
#include <vector>

#include "app/FormIds.h"

// The main form as a template: every control with its id, kind, place in dialog units
// and template caption, visible or hidden. The Qt form builds its widgets from this
// table; the ids are those of app/FormIds.h, by which the view core addresses controls.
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

// The line number at the left of each shown panel: the desktop's own labels, which the
// view core never addresses (ids outside its table).
inline constexpr form_id::LineIds kLineNumberLabels{1320, 1321, 1322, 1323, 1324, 1325, 1326, 1327};
inline constexpr int LineNumberLabel(int line) { return kLineNumberLabels[form_id::detail::Index(line)]; }

// Every control of the form, in creation order (group boxes first, so the controls
// they frame are drawn above them).
const std::vector<ControlTemplate>& FormControls();
// The template entry of one id, or null.
const ControlTemplate* FindControlTemplate(int id);

}  // namespace gui
