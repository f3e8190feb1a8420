// SPDX-License-Identifier: Apache-2.0
// Start-up's freed heap handed back to the system once the desk has settled.
#pragma once

namespace tolva6 {

// Shortly after the window shows: by then the card message and the first paint have freed what
// they needed, which the C library would otherwise keep resident for the desk's whole run.
void returnFreedHeapLater();

}  // namespace tolva6
