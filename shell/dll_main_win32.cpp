// dll_main_win32.cpp - the load notification: the module keeps its instance
// handle for the dialog template and the string table, and always agrees.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) PlatformSetModuleInstance(instance);
  return TRUE;
}
