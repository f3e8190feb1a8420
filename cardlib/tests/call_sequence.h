// SPDX-License-Identifier: Apache-2.0
/* A fixed sequence of calls into the library, run alike by a Linux program and by a 32-bit
   Windows program under Wine, so that their results and port traces can be compared. Every
   slot carries junk in its upper half: only the low 16 bits may count. Plain C, for both. */
#pragma once

#include <stdint.h>

struct KvtCall {
    const char* function;
    unsigned slotCount;
    uint32_t slots[3];
    int32_t emptyBusResult; /* what the call returns with no card anywhere */
};

static const struct KvtCall kvtCallSequence[] = {
    {"vbCardAdr", 1, {0xBEEF0000u, 0, 0}, 0},
    {"vbWByte", 3, {0xDEAD0100u, 0xDEAD03F5u, 0xDEAD01FFu}, 0},
    {"vbWByte", 3, {0xFFFF0100u, 0x00000400u, 0x12340007u}, 0},
    {"vbRByte", 2, {0xDEAD0140u, 0xDEAD03F9u}, 255},
    {"vbRByte", 2, {0x5A5A0160u, 0x5A5AFFFFu, 0}, 255},
    {"vbDMXStart", 1, {0xDEAD0100u, 0, 0}, 259},
    {"vbDMXStop", 1, {0xDEAD0100u, 0, 0}, 256},
    {"vbDMXStart", 1, {0x80000160u, 0, 0}, 355},
    {"vbDMXStop", 1, {0xFFFF0120u, 0, 0}, 288},
};

static const unsigned kvtCallCount = sizeof kvtCallSequence / sizeof kvtCallSequence[0];
