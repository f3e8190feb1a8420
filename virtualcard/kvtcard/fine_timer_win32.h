// SPDX-License-Identifier: Apache-2.0
// Windows' timer in 1 ms steps while the card's output stage runs: its sleeps until the next frame
// would otherwise end on the default step of about 16 ms and stretch the frames.
#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <timeapi.h>

namespace kvt {

class FineTimer {
  public:
    FineTimer() : fine_(::timeBeginPeriod(1) == TIMERR_NOERROR) {}
    ~FineTimer() {
        if (fine_) ::timeEndPeriod(1);
    }
    FineTimer(const FineTimer&) = delete;
    FineTimer& operator=(const FineTimer&) = delete;

  private:
    bool fine_;
};

}  // namespace kvt
