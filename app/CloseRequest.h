#pragma once
#include <functional>

class CMultiCDMADownLoadView;
class ViewCommands;

// The main frame's close request (close box, Alt+F4, Exit). While any line is busy it
// shows the refusal in the current language and returns false. Otherwise, when line 1
// holds a card in its normal program and the device watch switched a card during this
// run without a download finishing since, it gives line 1's card its download mode off
// and its autorun back (two vendor DIAG commands, two AT commands, failures not
// reported), with line 1's watch paused meanwhile. Returns true: the station may close.
bool RunCloseRequest(CMultiCDMADownLoadView& view, ViewCommands& commands);

// A close the station is told to make (the session ends, the process is asked to
// terminate) rather than one the operator asks for: the stop button of every busy line,
// then wait(ready) until each has been released through its end step, so that the close
// request finds no line busy. wait must serve the lines' calls to the interface thread.
void StopLinesForClose(CMultiCDMADownLoadView& view, const std::function<void(const std::function<bool()>&)>& wait);
