// SPDX-License-Identifier: Apache-2.0
// The library's entry point on Windows: nothing to set up or release when processes or threads
// come and go, so every notification succeeds.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
