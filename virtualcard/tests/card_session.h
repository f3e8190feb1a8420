// SPDX-License-Identifier: Apache-2.0
/* What a program does with a freshly plugged-in card at 0x100 (type code 128): finds it, writes
   DMX channels 1 to 3, reads one back, starts output and reads the type code the start presents.
   Run alike through the Linux library and through KVTDMX32.DLL under Wine, so that their results
   and port traces can be compared, and the values checked at a receiver. Plain C, for both. */
#pragma once

#include <stdint.h>

struct KvtCardCall {
    const char* function;
    unsigned argumentCount;
    int32_t arguments[3];
    int32_t result; /* what the call returns with the card plugged in */
};

static const struct KvtCardCall kvtCardSession[] = {
    {"vbCardAdr", 1, {0, 0, 0}, 256},
    {"vbRByte", 2, {0x100, 1017, 0}, 0}, /* no type code before the first start */
    {"vbWByte", 3, {0x100, 1024, 10}, 0},
    {"vbWByte", 3, {0x100, 1025, 20}, 0},
    {"vbWByte", 3, {0x100, 1026, 30}, 0},
    {"vbRByte", 2, {0x100, 1025, 0}, 20},
    {"vbDMXStart", 1, {0x100, 0, 0}, 259},
    {"vbRByte", 2, {0x100, 1017, 0}, 128},
};

static const unsigned kvtCardSessionLength = sizeof kvtCardSession / sizeof kvtCardSession[0];
