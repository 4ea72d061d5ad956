#pragma once
#include <functional>
#include <string>
#include <vector>

class CMultiCDMADownLoadView;
class ViewCommands;
struct AppPaths;

// What the start-up needs from a front beyond the Front interface: setting a check box
// or radio, and the clock's 30-second timer. Empty functions are skipped.
struct StartUpHooks {
    std::function<void(int id, bool checked)> setChecked;
    std::function<void()> startClockTimer;
    // Between the steps that show something (the desktop lets its window paint).
    std::function<void()> refresh;
};

// Why the desktop must not start, checked before its window is made: MCDL_TIME_SCALE
// set to no scale, or a station config that cannot be read or does not parse. In the
// language of the settings file (English without a valid one); empty when it may start.
// Reads the files only.
std::string StationStartRefusal(const AppPaths& paths);

// The view's initial update after the single-instance check, in order: the dashboard
// programs ended, the boxes filled from line 1's settings, the default radios and
// check boxes, every panel shown, the start-up NV directory, the language, the logs
// directory (in the system directory), the record store, START disabled and line 1
// Searching, the DIAG port restore and the device watch of each shown or configured line
// 100 ms apart, the record lock
// opened, the clock and the counters.
void RunStationStartUp(CMultiCDMADownLoadView& view, ViewCommands& commands, const StartUpHooks& hooks = {});

// Shutdown after the close request allowed it: every device watch ended, the document
// writes the settings file and the view deletes its tool files.
void RunStationShutdown(CMultiCDMADownLoadView& view);

// Ends the dashboard programs: for each name up to three tries, each after a 100 ms
// pause, until one ends a process of that name. Returns how many names were ended.
int EndDashboardProcesses(const std::vector<std::string>& names,
                          const std::function<int(const std::string&)>& killByName);
