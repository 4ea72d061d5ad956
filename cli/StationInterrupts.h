#pragma once

// Ctrl-C (SIGINT) and SIGTERM while a station command runs its lines. Each one is
// counted for the command to see; with quitOnSecond the second one ends the program at
// once (exit 1), without waiting for the jobs' end steps.
void CatchStationInterrupts(bool quitOnSecond);

// True once an interrupt came.
bool StationInterrupted();
