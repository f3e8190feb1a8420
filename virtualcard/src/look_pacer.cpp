// SPDX-License-Identifier: Apache-2.0
// The monitor's look rate: lively for a spell after each change, quiet otherwise.
#include "kvtcard/look_pacer.h"

namespace kvt {

LookPacer::TimePoint LookPacer::looked(TimePoint at, bool changed) {
    if (changed) {
        changedOnce_ = true;
        lastChange_ = at;
    }
    const bool lively = changedOnce_ && at - lastChange_ < kLivelySpell;
    return at + (lively ? kLivelyInterval : kQuietInterval);
}

}  // namespace kvt
