// SPDX-License-Identifier: Apache-2.0
/* KVTDMX32: the KVT DMX-512 PC card's port library, for C and C++ programs.

   Five functions speak the card's I/O-port protocol. Every argument is a 16-bit card value in a
   32-bit slot, passed by value; only the low 16 bits of each slot count. No pointer, string or
   handle crosses, and nothing reports an error: vbCardAdr's 0 is the only "no card".
   On 32-bit Windows the functions are __stdcall (the callee removes its own slots), exported
   undecorated from KVTDMX32.DLL with the ordinals 1 to 5; elsewhere they use the platform's C
   calling convention (libKVTDMX32.so). Calls to one card must not interleave: callers
   serialise them, for instance by making all of them from one thread.

   Linking: pkg-config --cflags --libs kvtdmx32; on Windows with mingw, -Iinclude -Llib
   -lKVTDMX32 in the installed folder (lib\KVTDMX32.def makes other compilers' import
   libraries). Loading at run time: the ...Proc types below
   are the types of what GetProcAddress or dlsym returns for each name. */
#ifndef KVTDMX32_H
#define KVTDMX32_H

#include <stdint.h>

#if defined(_WIN32)
#define KVTDMX32_CALL __stdcall
#else
#define KVTDMX32_CALL
#endif

#if !defined(_WIN32) && defined(__GNUC__)
#define KVTDMX32_API __attribute__((visibility("default")))
#else
/* KVTDMX32.DLL names its exports in a module definition file. */
#define KVTDMX32_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the card: probes the base ports 0x100, 0x120, 0x140 and 0x160 in this order and returns
   the first that answers (256, 288, 320 or 352), or 0 when none does. The argument is not read;
   pass 0. */
KVTDMX32_API int32_t KVTDMX32_CALL vbCardAdr(int32_t unused);

/* Writes the low byte of value to card memory address (0..65535, as 16 bits) of the card at
   base, a base port vbCardAdr returned. Returns 0. */
KVTDMX32_API int32_t KVTDMX32_CALL vbWByte(int32_t base, int32_t address, int32_t value);

/* Reads card memory address of the card at base. Returns the byte, 0..255. */
KVTDMX32_API int32_t KVTDMX32_CALL vbRByte(int32_t base, int32_t address);

/* Starts the card's DMX output. Returns base + 3, the start port. */
KVTDMX32_API int32_t KVTDMX32_CALL vbDMXStart(int32_t base);

/* Stops the card's DMX output. Returns base. */
KVTDMX32_API int32_t KVTDMX32_CALL vbDMXStop(int32_t base);

typedef int32_t(KVTDMX32_CALL* vbCardAdrProc)(int32_t unused);
typedef int32_t(KVTDMX32_CALL* vbWByteProc)(int32_t base, int32_t address, int32_t value);
typedef int32_t(KVTDMX32_CALL* vbRByteProc)(int32_t base, int32_t address);
typedef int32_t(KVTDMX32_CALL* vbDMXStartProc)(int32_t base);
typedef int32_t(KVTDMX32_CALL* vbDMXStopProc)(int32_t base);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* KVTDMX32_H */
