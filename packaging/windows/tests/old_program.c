// SPDX-License-Identifier: Apache-2.0
/* A 32-bit program of the kind the card was made for: compiled with KVTDMX32.h and linked with
   the import library, so Windows loads KVTDMX32.DLL for it by the usual search (its own folder
   first). It finds the card, writes channel 1 and reads it back, and names the DLL it got.
     old_program [start|stop]    also starts or stops the card's DMX output
   Exit code 0 when a card answered and kept the byte, 1 otherwise. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "KVTDMX32.h"

int main(int argc, char** argv) {
    char dll[MAX_PATH] = "?";
    GetModuleFileNameA(GetModuleHandleA("KVTDMX32.DLL"), dll, sizeof dll);
    printf("dll: %s\n", dll);
    /* The card may have been plugged in a moment ago: the library looks again every 50 ms. */
    int32_t base = 0;
    for (int i = 0; i < 100 && base == 0; ++i) {
        base = vbCardAdr(0);
        if (base == 0) Sleep(50);
    }
    printf("base: %d\n", (int)base);
    if (base == 0) return 1;
    vbWByte(base, 1024, 77);
    const int32_t back = vbRByte(base, 1024);
    printf("channel 1: %d\n", (int)back);
    if (argc > 1 && strcmp(argv[1], "start") == 0) vbDMXStart(base);
    if (argc > 1 && strcmp(argv[1], "stop") == 0) vbDMXStop(base);
    return back == 77 ? 0 : 1;
}
