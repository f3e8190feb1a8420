// SPDX-License-Identifier: Apache-2.0
// Start-up's freed heap handed back to the system once the desk has settled.
#include "freed_heap.h"

#include <QTimer>
#include <chrono>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tolva6 {

void returnFreedHeapLater() {
#if defined(__GLIBC__)
    // Late enough to miss the start-up path, once: about 0.7 MB of the desk's resident memory.
    QTimer::singleShot(std::chrono::seconds(1), [] { malloc_trim(0); });
#endif
}

}  // namespace tolva6
