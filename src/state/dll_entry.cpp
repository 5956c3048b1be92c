// The DLL's entry point. Loading and unloading need nothing beyond the static
// initialisation and the exit-time teardown of the module state, so process
// and thread attach and detach do nothing and report success.
#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
