// SPDX-License-Identifier: Apache-2.0
/* A C program built against the installed library as its users build theirs
   (pkg-config --cflags --libs kvtdmx32): finds the card plugged in at 0x100, writes and reads
   back a channel slot, starts and stops the output. Exit 0 when every answer is right. */
#include <KVTDMX32.h>
#include <stdio.h>

static int failures = 0;

static void expect(const char* what, int32_t got, int32_t wanted) {
    if (got != wanted) {
        fprintf(stderr, "FAIL %s: %d, expected %d\n", what, (int)got, (int)wanted);
        ++failures;
    }
}

int main(void) {
    /* The header's pointer types fit the functions it declares. */
    vbCardAdrProc cardAdr = &vbCardAdr;
    vbWByteProc wByte = &vbWByte;
    vbRByteProc rByte = &vbRByte;
    vbDMXStartProc dmxStart = &vbDMXStart;
    vbDMXStopProc dmxStop = &vbDMXStop;

    const int32_t base = cardAdr(0);
    expect("vbCardAdr", base, 0x100);
    if (base != 0x100) return 1;
    expect("vbWByte", wByte(base, 1023 + 7, 0x1C8), 0); /* only the low byte is stored */
    expect("vbRByte of channel 7", rByte(base, 1023 + 7), 0xC8);
    expect("vbRByte of the probe cell", rByte(base, 0), 0xAA);
    expect("vbDMXStart", dmxStart(base), base + 3);
    expect("vbDMXStop", dmxStop(base), base);
    return failures == 0 ? 0 : 1;
}
