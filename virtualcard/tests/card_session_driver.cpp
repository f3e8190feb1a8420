// SPDX-License-Identifier: Apache-2.0
// Runs the card session through the Linux library, loaded by file name, against the card that
// `kvtcard run` plugged in; prints each result, exits non-zero when one differs. Its output and
// port trace are what KVTDMX32.DLL with kvtcard.exe must reproduce under Wine.
#include <cstdio>
#include <string_view>

#include "card_session.h"
#include "kvt/testing/loaded_card_library.h"

int main() {
    const kvt::testing::LoadedCardLibrary library(KVT_LIBRARY_PATH);
    int failures = 0;
    for (unsigned i = 0; i < kvtCardSessionLength; ++i) {
        const KvtCardCall& call = kvtCardSession[i];
        const std::int32_t* a = call.arguments;
        const std::string_view name = call.function;
        std::int32_t result = 0;
        if (name == "vbCardAdr") result = library.vbCardAdr(a[0]);
        if (name == "vbWByte") result = library.vbWByte(a[0], a[1], a[2]);
        if (name == "vbRByte") result = library.vbRByte(a[0], a[1]);
        if (name == "vbDMXStart") result = library.vbDMXStart(a[0]);
        if (name == "vbDMXStop") result = library.vbDMXStop(a[0]);
        std::printf("%s = %d\n", call.function, static_cast<int>(result));
        if (result != call.result) {
            std::fprintf(stderr, "%s returned %d, expected %d\n", call.function,
                         static_cast<int>(result), static_cast<int>(call.result));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
