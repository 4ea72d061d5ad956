#pragma once
#include "platform/Language.h"

namespace gui {

class MainForm;

// The captions and tooltips of every line panel's START, STOP and Bind buttons and mode
// radios, and the tooltip of its line number, in one language: the template's ">" and
// " ！" become words the operator can read, and the radios of lines 2 to 8 read as line
// 1's do.
void SetPanelCaptions(MainForm& form, Language language);

}  // namespace gui
