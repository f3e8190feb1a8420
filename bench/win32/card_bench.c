// SPDX-License-Identifier: Apache-2.0
/* Nanoseconds per vbWByte and vbRByte call, and milliseconds per 32766-byte firmware-style load
   (each byte written and read back, as the desk's loader does), through KVTDMX32.DLL into the
   card that kvtcard.exe plugged in at 0x100. A 32-bit Windows program; see wine_card_bench.sh.
   Each figure is the median of its rounds, with the fastest and slowest round beside it. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

// Times port-library calls by loading the DLL at run time, resolving three of its functions into
// file-wide pointers and checking that the card is at the expected base. Three timed passes follow
// (writes, reads, then write-and-read-back), each refilling one shared array of rounds before
// report sorts and prints it. The exit code is 2 when the DLL does not load, and 1 when a function
// or the card is missing or bytes came back different.
typedef int32_t(__stdcall* OneSlotFunction)(int32_t);
typedef int32_t(__stdcall* TwoSlotFunction)(int32_t, int32_t);
typedef int32_t(__stdcall* ThreeSlotFunction)(int32_t, int32_t, int32_t);

// kRounds is odd so that the median is a real round: of 21 sorted values, index 10 has ten on
// either side.
enum { kBase = 0x100, kRounds = 21, kCalls = 1000000, kImageSize = 32766 };

static OneSlotFunction vbCardAdr;
static TwoSlotFunction vbRByte;
static ThreeSlotFunction vbWByte;

static double nowNs(void) {
    static LARGE_INTEGER frequency;
    LARGE_INTEGER counter;
    if (frequency.QuadPart == 0) QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&counter);
    return (double)counter.QuadPart * 1e9 / (double)frequency.QuadPart;
}

static int byValue(const void* a, const void* b) {
    const double x = *(const double*)a, y = *(const double*)b;
    // Gives -1, 0 or 1; a difference cut to int would make 12.3 and 12.7 look equal.
    return (x > y) - (x < y);
}

static void report(const char* what, const char* unit, double* rounds) {
    qsort(rounds, kRounds, sizeof rounds[0], byValue);
    printf("%-34s median %8.2f %s   (fastest %.2f, slowest %.2f, %d rounds)\n", what,
           rounds[kRounds / 2], unit, rounds[0], rounds[kRounds - 1], kRounds);
}

int main(void) {
    HMODULE library = LoadLibraryA("KVTDMX32.DLL");
    if (library == NULL) {
        fprintf(stderr, "LoadLibraryA(\"KVTDMX32.DLL\"): error %lu\n", GetLastError());
        return 2;
    }
    vbCardAdr = (OneSlotFunction)GetProcAddress(library, "vbCardAdr");
    vbRByte = (TwoSlotFunction)GetProcAddress(library, "vbRByte");
    vbWByte = (ThreeSlotFunction)GetProcAddress(library, "vbWByte");
    // The null tests must come first, since the last operand calls through the pointer.
    if (vbCardAdr == NULL || vbRByte == NULL || vbWByte == NULL || vbCardAdr(0) != kBase) {
        fprintf(stderr, "no card at 0x100: start kvtcard.exe run first\n");
        return 1;
    }
    double rounds[kRounds];
    volatile int32_t sink = 0;

    for (int r = 0; r < kRounds; ++r) {
        const double t0 = nowNs();
        // The mask keeps addresses within 1024..1535: i = 512 wraps back to 1024.
        for (int i = 0; i < kCalls; ++i) vbWByte(kBase, 1024 + (i & 511), i & 0xFF);
        rounds[r] = (nowNs() - t0) / kCalls;
    }
    report("vbWByte into the card", "ns", rounds);

    for (int r = 0; r < kRounds; ++r) {
        const double t0 = nowNs();
        for (int i = 0; i < kCalls; ++i) sink += vbRByte(kBase, 1024 + (i & 511));
        rounds[r] = (nowNs() - t0) / kCalls;
    }
    report("vbRByte from the card", "ns", rounds);

    long mismatches = 0;
    for (int r = 0; r < kRounds; ++r) {
        const double t0 = nowNs();
        for (int k = 0; k < kImageSize; ++k) {
            // Since 31 is odd, any 256 successive addresses get 256 different values: k = 0 gives
            // 7, k = 1 gives 38, and k = 256 gives 7 again.
            const int byte = (k * 31 + 7) & 0xFF;
            vbWByte(kBase, k, byte);
            mismatches += vbRByte(kBase, k) != byte;
        }
        rounds[r] = (nowNs() - t0) / 1e6;
    }
    report("32766-byte load, written and read", "ms", rounds);
    if (mismatches != 0) {
        fprintf(stderr, "%ld bytes read back differently\n", mismatches);
        return 1;
    }
    return sink == 42 ? 3 : 0;
}
