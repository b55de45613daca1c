// The Windows entry point of a module library: it only records the instance
// handle. Linux shared objects have no counterpart.
#if defined(_WIN32)
#include <windows.h>

HINSTANCE libraryInstance = nullptr;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD, LPVOID) {
  libraryInstance = instance;
  return TRUE;
}
#endif
