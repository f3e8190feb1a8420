// SPDX-License-Identifier: Apache-2.0
// The background card's icon in the notification area: its state in the tooltip, and a menu to
// open the card's page or stop the card. A thread of its own with a hidden window, so that
// Windows' messages (a click, the end of the session) are answered while the card runs.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace kvt {

struct TrayActions {
    // The tooltip's text now (UTF-8); asked about once a second.
    std::function<std::string()> summary;
    // "Seite der Karte öffnen"; none: the menu has no such entry.
    std::function<void()> openPage;
    // "Karte beenden", and the session's end: asks the card to unplug.
    std::function<void()> stop;
    // At the session's end, after stop(): returns once the card is unplugged (or after a while),
    // since Windows ends the process as soon as the window has answered.
    std::function<void()> waitUntilUnplugged;
};

class TrayIcon {
  public:
    explicit TrayIcon(TrayActions actions);
    // Takes the icon away and ends the thread.
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

  private:
    void run(std::stop_token stop);

    TrayActions actions_;
    unsigned long threadId_ = 0;
    std::jthread thread_;
};

}  // namespace kvt
