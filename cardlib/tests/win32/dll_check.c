// SPDX-License-Identifier: Apache-2.0
/* Loads KVTDMX32.DLL by name as a 32-bit Windows program would and checks its binary interface:
   every function found by name and by ordinal at the same address, called the Win32 way with junk
   in the upper halves of its slots, removes exactly its own slots from the stack, and returns
   the empty bus's result. Also checks the version record. Prints each result as the Linux call
   sequence program does; exit code 0 when all checks hold. */
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "../call_sequence.h"
#include "KVTDMX32.h"

/* The header that 32-bit Windows programs compile against declares what this program checks
   below: __stdcall functions of one, two and three 32-bit slots. */
_Static_assert(__builtin_types_compatible_p(vbCardAdrProc, int32_t(__stdcall*)(int32_t)),
               "vbCardAdr is not __stdcall with one slot");
_Static_assert(__builtin_types_compatible_p(vbDMXStartProc, int32_t(__stdcall*)(int32_t)),
               "vbDMXStart is not __stdcall with one slot");
_Static_assert(__builtin_types_compatible_p(vbDMXStopProc, int32_t(__stdcall*)(int32_t)),
               "vbDMXStop is not __stdcall with one slot");
_Static_assert(__builtin_types_compatible_p(vbRByteProc, int32_t(__stdcall*)(int32_t, int32_t)),
               "vbRByte is not __stdcall with two slots");
_Static_assert(__builtin_types_compatible_p(vbWByteProc,
                                            int32_t(__stdcall*)(int32_t, int32_t, int32_t)),
               "vbWByte is not __stdcall with three slots");

struct Export {
    const char* name;
    WORD ordinal;
};

static const struct Export kExports[] = {
    {"vbCardAdr", 1}, {"vbDMXStart", 2}, {"vbDMXStop", 3}, {"vbRByte", 4}, {"vbWByte", 5},
};

static int failures = 0;

static void fail(const char* what, const char* detail) {
    fprintf(stderr, "FAIL %s: %s\n", what, detail);
    ++failures;
}

/* Pushes the slots last first, calls fn, and reports how far ESP moved across the call: 0 when
   the callee removed its own slots. ESP is put back either way, so a wrong callee cannot wreck
   this frame. */
static int32_t callWin32(FARPROC fn, const uint32_t* slots, uint32_t count, int32_t* espMoved) {
    int32_t result;
    int32_t moved;
    uint32_t left = count;
    __asm__ volatile(
        "movl %%esp, %%esi\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edi,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n"
        "2:\n\t"
        "call *%%ebx\n\t"
        "movl %%esp, %%edx\n\t"
        "subl %%esi, %%edx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result), "=d"(moved), "+c"(left)
        : "b"(fn), "D"(slots)
        : "esi", "memory", "cc");
    *espMoved = moved;
    return result;
}

static FARPROC findExport(HMODULE library, const char* name) {
    FARPROC byName = GetProcAddress(library, name);
    if (byName == NULL) {
        fail(name, "not exported under this name");
        return NULL;
    }
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
        if (strcmp(kExports[i].name, name) != 0) continue;
        FARPROC byOrdinal = GetProcAddress(library, MAKEINTRESOURCEA(kExports[i].ordinal));
        if (byOrdinal != byName) fail(name, "its ordinal leads elsewhere");
        return byName;
    }
    fail(name, "not one of the five functions");
    return NULL;
}

static void checkVersionString(const void* block, const char* key, const char* expected) {
    char path[96];
    snprintf(path, sizeof path, "\\StringFileInfo\\040704E4\\%s", key);
    char* value = NULL;
    UINT length = 0;
    if (!VerQueryValueA(block, path, (LPVOID*)&value, &length) || length == 0) {
        fail("version record", path);
    } else if (strcmp(value, expected) != 0) {
        fail(key, value);
    }
}

static void checkVersionRecord(HMODULE library) {
    char file[MAX_PATH];
    if (GetModuleFileNameA(library, file, sizeof file) == 0) {
        fail("version record", "no file name");
        return;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(file, &ignored);
    static char block[8192];
    if (size == 0 || size > sizeof block || !GetFileVersionInfoA(file, 0, size, block)) {
        fail("version record", "missing");
        return;
    }
    checkVersionString(block, "CompanyName", "KVT");
    checkVersionString(block, "ProductName", "KVTDMX32");
    checkVersionString(block, "FileVersion", "1.00");
    checkVersionString(block, "ProductVersion", "1.00");
    checkVersionString(block, "OriginalFilename", "KVTDMX32.DLL");

    VS_FIXEDFILEINFO* fixed = NULL;
    UINT length = 0;
    if (!VerQueryValueA(block, "\\", (LPVOID*)&fixed, &length) || length < sizeof *fixed ||
        fixed->dwFileVersionMS != 0x00010000u || fixed->dwProductVersionMS != 0x00010000u) {
        fail("version record", "fixed file and product version are not 1.0");
    }
    WORD* translation = NULL;
    if (!VerQueryValueA(block, "\\VarFileInfo\\Translation", (LPVOID*)&translation, &length) ||
        length < 4 || translation[0] != 0x0407) {
        fail("version record", "language is not German");
    }
}

int main(void) {
    /* The same bytes as the Linux program: no CR before each LF. */
    _setmode(_fileno(stdout), _O_BINARY);

    HMODULE library = LoadLibraryA("KVTDMX32.DLL");
    if (library == NULL) {
        fprintf(stderr, "FAIL LoadLibraryA(\"KVTDMX32.DLL\"): error %lu\n", GetLastError());
        return 2;
    }
    for (size_t i = 0; i < sizeof kExports / sizeof kExports[0]; ++i) {
        findExport(library, kExports[i].name);
    }

    for (unsigned i = 0; i < kvtCallCount; ++i) {
        const struct KvtCall* call = &kvtCallSequence[i];
        FARPROC fn = GetProcAddress(library, call->function);
        if (fn == NULL) continue; /* already reported */
        int32_t moved = 0;
        const int32_t result = callWin32(fn, call->slots, call->slotCount, &moved);
        printf("%s = %d\n", call->function, (int)result);
        if (moved != 0) {
            char detail[64];
            snprintf(detail, sizeof detail, "left the stack pointer %+d bytes off", (int)moved);
            fail(call->function, detail);
        }
        if (result != call->emptyBusResult) {
            char detail[64];
            snprintf(detail, sizeof detail, "returned %d, expected %d", (int)result,
                     (int)call->emptyBusResult);
            fail(call->function, detail);
        }
    }

    checkVersionRecord(library);
    if (!FreeLibrary(library)) fail("FreeLibrary", "the library refused to detach");
    fflush(stdout);
    return failures == 0 ? 0 : 1;
}
