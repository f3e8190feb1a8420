// SPDX-License-Identifier: Apache-2.0
// What the card's page answers to one HTTP request: its files, its JSON API and the WebSocket
// upgrade, behind the checks that keep other users and other web sites out. No sockets here,
// so a table of requests shows every answer.
#pragma once

#include <boost/beast/http.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kvtcard/web/card_settings.h"
#include "kvtcard/web/card_view.h"
#include "kvtcard/web/web_card.h"

namespace kvt::web {

namespace http = boost::beast::http;
using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Who may use the page and under which names it is reached.
struct PageSecurity {
    std::string token;                    // 64 hex digits, from the card's ticket
    std::optional<std::string> password;  // asked (HTTP Basic) on a page off the loopback address
    std::string address = "127.0.0.1";    // where it listens; "0.0.0.0" for every interface
    std::uint16_t port = 0;
    std::string cookieName;              // "kvtcard-0x100": cookies are per host, not per port
    std::vector<std::string> hostNames;  // this machine's names, besides "localhost"
};

// The header that carries the token for a program (curl); a web page of another site cannot
// send it without a preflight, which the card never grants.
inline constexpr std::string_view kTokenHeader = "X-Kvtcard-Token";

struct PageAnswer {
    Response response;
    bool upgrade = false;  // a WebSocket upgrade, checked: the server takes the connection over
};

// Threads: the page's server thread only.
class PageRequests {
  public:
    using Say = std::function<void(const std::string&)>;

    // `settings`: the panel's outputs (GET and POST /api/settings); nullptr for a page without.
    PageRequests(WebCard& card, PageSecurity security, Say say, CardSettings* settings = nullptr);

    PageAnswer answer(const Request& request);
    // The answer to what could not be read as a request; said on the card's output the first
    // time only, so that a client sending junk cannot flood it.
    Response malformed(http::status status, std::string_view why, std::string_view peer);

    // The whole state, for a browser whose WebSocket just opened.
    Json stateNow();
    const PageSecurity& security() const { return security_; }
    WebCard& card() { return card_; }
    // The port the server got, which may differ from the one asked for; before it serves.
    void listeningAt(std::uint16_t port) { security_.port = port; }

  private:
    enum class Access { Granted, NoToken, NoPassword };
    bool hostIsOwn(std::string_view host) const;
    Access access(const Request& request, bool& byHeader) const;
    Response page(const Request& request, std::string_view name);
    Response api(const Request& request, bool byHeader);
    Response change(const Request& request, std::string_view target, const Json& body);
    Response saveSettings(const Request& request, const Json& body);
    Response forbidden(const Request& request, Access why);

    WebCard& card_;
    CardSettings* settings_;
    PageSecurity security_;
    Say say_;
    FrameRate rate_;
    bool saidMalformed_ = false;
};

// A JSON error answer: {"error": message}.
Response jsonError(http::status status, std::string_view message, unsigned version, bool keepAlive);

}  // namespace kvt::web
