// SPDX-License-Identifier: Apache-2.0
// The card's page server: HTTP and the page's WebSockets on a thread of its own, with limits
// that keep a slow, half-open or hostile client from holding the page or the card.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kvt/result.h"
#include "kvtcard/web/page_requests.h"

namespace kvt::web {

struct PageLimits {
    std::size_t headerBytes = 8 * 1024;
    std::size_t bodyBytes = 32 * 1024;         // all 512 channels as JSON take about 2 KB
    std::size_t webSocketMessageBytes = 1024;  // the page sends nothing but pongs
    std::size_t connections = 24;              // HTTP connections; the oldest gives way
    std::size_t webSockets = 8;
    std::chrono::seconds requestTime{10};    // to send a whole request, or to send nothing more
    std::chrono::seconds webSocketIdle{30};  // a ping after half of it; no answer ends it
    std::size_t queuedMessages = 16;         // a browser further behind gets the whole state anew
};

// Threads: its own, which sleeps in the system's wait while no browser looks: no timer runs then.
// Every call to `requests` comes from that thread.
class PageServer {
  public:
    // Listens at address:port. When that port is taken and `anyPortIfTaken`, at a free port the
    // system picks. A Failure saying why when it cannot listen at all.
    static Result<std::unique_ptr<PageServer>> listen(PageRequests& requests,
                                                      const std::string& address,
                                                      std::uint16_t port, bool anyPortIfTaken,
                                                      PageLimits limits = {});
    virtual ~PageServer() = default;
    virtual std::uint16_t port() const = 0;
    // How often the server's thread has looked at the card for its browsers.
    virtual std::uint64_t looks() const = 0;
};

}  // namespace kvt::web
