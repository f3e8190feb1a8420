// SPDX-License-Identifier: Apache-2.0
// What both Windows runs share, kvtcard.exe's in its console and kvtcardw.exe's with its icon:
// the options they refuse, the card's stop event, Windows' fine timer while the stage runs, and
// the wait for a stop or for the card's loss.
#pragma once

#include <windows.h>

#include <optional>

#include "fine_timer_win32.h"
#include "kvt/unique_handle.h"
#include "run_card.h"

namespace kvt {

// Threads: the main thread calls everything; stopEvent() and unpluggedEvent() may be waited on
// and set from any thread (a console handler, the icon's window) while the run lasts.
class WindowsRunBase : public RunPlatform {
  public:
    // `eventsLiveWithProcess`: the two events are never closed, for a console handler, which runs
    // on a thread of Windows' own and may still wait on them while the process ends.
    explicit WindowsRunBase(bool eventsLiveWithProcess = false)
        : eventsLiveWithProcess_(eventsLiveWithProcess) {}
    ~WindowsRunBase() override;

    // There is no olad on Windows: --ola is a bad argument, refused before a card is plugged in.
    // This build has no monitor either, so a run is headless with or without --headless.
    bool accepts(const RunOptions& options) override;
    // Makes the card's stop event (set by `kvtcard stop`) and the event set once it is unplugged.
    bool watchForStop(const RunOptions& options) override;
    void stageStarting() override { timer_.emplace(); }
    void stageStopped() override { timer_.reset(); }
    void unplugged() override;

  protected:
    // Until the stop event is set (kExitOk) or another kvtcard took the card (kExitNoCard).
    int waitForStop(CardPlug& plug);
    HANDLE stopEvent() const { return stop_.get(); }
    // Set once the card is unplugged and every message written.
    HANDLE unpluggedEvent() const { return unplugged_.get(); }

  private:
    const bool eventsLiveWithProcess_;
    UniqueHandle stop_;
    UniqueHandle unplugged_;
    std::optional<FineTimer> timer_;
};

}  // namespace kvt
