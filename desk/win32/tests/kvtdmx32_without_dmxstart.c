/* SPDX-License-Identifier: Apache-2.0 */
/* A KVTDMX32.DLL that lacks vbDMXStart and hands the other four to the real DLL, copied beside
   it as KVTREAL.DLL, so that a desk with a card meets the missing export only when it starts
   the output. */
#include <windows.h>

#include "KVTDMX32.h"

static void (*real(const char* name))(void) {
    static HMODULE library;
    if (library == NULL) library = LoadLibraryA("KVTREAL.DLL");
    return library != NULL ? (void (*)(void))GetProcAddress(library, name) : NULL;
}

int32_t KVTDMX32_CALL vbCardAdr(int32_t unused) {
    return ((vbCardAdrProc)real("vbCardAdr"))(unused);
}
int32_t KVTDMX32_CALL vbWByte(int32_t base, int32_t address, int32_t value) {
    return ((vbWByteProc)real("vbWByte"))(base, address, value);
}
int32_t KVTDMX32_CALL vbRByte(int32_t base, int32_t address) {
    return ((vbRByteProc)real("vbRByte"))(base, address);
}
int32_t KVTDMX32_CALL vbDMXStop(int32_t base) { return ((vbDMXStopProc)real("vbDMXStop"))(base); }
