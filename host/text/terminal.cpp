/*
 * Answers from the C runtime's view of stdout, and allows colour only when NO_COLOR is unset or
 * empty and, on Windows, the console accepts the mode that colour needs.
 */
#include "host/text/terminal.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

bool stdoutIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stdout)) != 0;
#else
  return isatty(STDOUT_FILENO) != 0;
#endif
}

bool stdoutTakesColour() {
  const char* noColour = std::getenv("NO_COLOR");
  if ((noColour != nullptr && noColour[0] != '\0') || !stdoutIsTerminal()) return false;
#if defined(_WIN32)
  // A console shows escape sequences only once asked to.
  HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // The present mode is read first so that its other flags survive; if either call fails, there is
  // no colour.
  return GetConsoleMode(console, &mode) && SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
#else
  return true;
#endif
}
