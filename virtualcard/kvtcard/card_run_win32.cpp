// SPDX-License-Identifier: Apache-2.0
// The part of `kvtcard run` that kvtcard.exe and kvtcardw.exe share.
#include "card_run_win32.h"

#include <cstdio>

#include "card_stop_win32.h"
#include "kvt/windows_error.h"
#include "kvtcard/net/ola_connection.h"

namespace kvt {

WindowsRunBase::~WindowsRunBase() {
    // release() gives up a handle without closing it, so the UniqueHandle destructors that run
    // after this body find nothing to close.
    if (eventsLiveWithProcess_) {
        (void)stop_.release();
        (void)unplugged_.release();
    }
}

bool WindowsRunBase::accepts(const RunOptions& options) {
    if (options.network.olaUniverse) {
        std::fprintf(stderr, "kvtcard: %s\n", net::kNoOlaOnWindowsText);
        return false;
    }
    return true;
}

bool WindowsRunBase::watchForStop(const RunOptions& options) {
    auto stop = createCardStopEvent(options.base);
    if (!stop) {
        std::fprintf(stderr, "kvtcard: cannot plug a card in at 0x%03x: %s\n",
                     static_cast<unsigned>(options.base), stop.error().c_str());
        return false;
    }
    stop_ = std::move(stop).value();
    // Manual reset and not set at first: once unplugged() sets it, it stays set, so a thread that
    // starts waiting later passes too.
    unplugged_ = UniqueHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!unplugged_) {
        std::fprintf(stderr, "kvtcard: cannot plug a card in at 0x%03x: %s\n",
                     static_cast<unsigned>(options.base), lastWindowsErrorText().c_str());
        return false;
    }
    return true;
}

void WindowsRunBase::unplugged() {
    // The flush comes before the event, since a thread released by it may let the process end
    // while messages are still buffered.
    std::fflush(stderr);
    ::SetEvent(unplugged_.get());
}

int WindowsRunBase::waitForStop(CardPlug& plug) {
    // No timeout: a waiting card costs no wake-ups (without the event, a look now and then).
    const HANDLE events[] = {stop_.get(), plug.lostEvent()};
    while (!plug.lost()) {
        // With both events set, the lowest index is reported, so a stop wins over a loss. Any
        // other result, the 100 ms timeout included, goes back to plug.lost().
        const DWORD woken = events[1] != nullptr
                                ? ::WaitForMultipleObjects(2, events, FALSE, INFINITE)
                                : ::WaitForSingleObject(stop_.get(), 100);
        if (woken == WAIT_OBJECT_0) return kExitOk;
    }
    return kExitNoCard;
}

}  // namespace kvt
