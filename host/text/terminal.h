#pragma once
// Whether stdout is a terminal a person watches, and whether it takes colours.

bool stdoutIsTerminal();
// Only on a terminal, never with NO_COLOR set (to anything but the empty text).
bool stdoutTakesColour();
