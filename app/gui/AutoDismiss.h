#pragma once
class QMessageBox;

namespace gui {

// For tests and demonstrations only: with MCDL_GUI_DISMISS_MS set to a number of
// milliseconds, a message box of the desktop station answers itself with its default
// button after that long, so a station run without an operator never waits on one.
// Unset (the normal case), boxes wait for the operator.
void ArmAutoDismiss(QMessageBox& box);

}  // namespace gui
