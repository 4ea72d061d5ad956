#pragma once

// Ctrl-C (SIGINT) and SIGTERM while a station command runs its lines. The first one is
// counted for the command to see (it stops its lines and waits for their end steps);
// the second one ends the program at once (exit 1), without waiting for them.
void CatchStationInterrupts();

// True once an interrupt came.
bool StationInterrupted();

// Text written to standard output when the second interrupt ends the program at once
// (the live display's cursor shown again); null for none. The text must stay valid.
void SetQuitText(const char* text);
