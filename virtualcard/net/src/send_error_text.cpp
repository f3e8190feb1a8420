// SPDX-License-Identifier: Apache-2.0
// Names the usual network errors in German; anything else keeps the system's own text.
#include "kvtcard/net/send_error_text.h"

#include <cerrno>

namespace kvt::net {

// Builds the text for a failed send by matching the bare error number, not its category, against
// errno values; the Windows senders reach the same cases because winsockError first turns the
// matching Winsock codes into POSIX ones.
std::string sendErrorText(const Ipv4Endpoint& to, std::error_code error) {
    std::string reason;
    switch (error.value()) {
        case ENETUNREACH:
            reason = "Netz nicht erreichbar";
            break;
        case EHOSTUNREACH:
            reason = "Ziel nicht erreichbar";
            break;
        case EACCES:
        case EPERM:
            reason = "Senden nicht erlaubt";
            break;
        case ENETDOWN:
            reason = "Netz ist ausgefallen";
            break;
        // A non-blocking socket reports a full buffer this way instead of waiting; winsockError
        // maps WSAENOBUFS here too.
        case EAGAIN:
            reason = "Sendepuffer voll";
            break;
        case EADDRNOTAVAIL:
            reason = "Adresse nicht verfügbar";
            break;
        default:
            reason = error.message();
            break;
    }
    return "Senden an " + to.toString() + " fehlgeschlagen: " + reason;
}

}  // namespace kvt::net
