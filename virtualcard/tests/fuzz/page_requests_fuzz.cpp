// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: any bytes as one HTTP request to the card's page, read by Beast's parser
// with the server's limits and answered by the page's requests. Sanitizers catch a bad access;
// the checks below catch an answer that lets a request without the card's secret change it.
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kvtcard/web/page_requests.h"
#include "kvtcard/web/page_server.h"

namespace {

using namespace kvt;
using namespace kvt::web;

class FuzzedCard final : public WebCard {
  public:
    CardSnapshot snapshot;
    int changes = 0;
    const CardSnapshot& look(std::chrono::steady_clock::time_point) override { return snapshot; }
    void setChannels(int first, std::span<const std::uint8_t> values) override {
        if (!channelsFitHere(first, values.size())) std::abort();
        ++changes;
    }
    void blackout() override { ++changes; }
    void start() override { ++changes; }
    void stop() override { ++changes; }

  private:
    static bool channelsFitHere(int first, std::size_t count) {
        return first >= 1 && count >= 1 && first + static_cast<int>(count) - 1 <= 512;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const PageLimits limits;
    http::request_parser<http::string_body> parser;
    parser.header_limit(static_cast<std::uint32_t>(limits.headerBytes));
    parser.body_limit(limits.bodyBytes);
    parser.eager(true);
    boost::beast::error_code ec;
    parser.put(boost::asio::buffer(data, size), ec);
    if (ec || !parser.is_done()) return 0;

    FuzzedCard card;
    PageSecurity security;
    security.token = std::string(64, 'a');
    security.port = 8256;
    security.cookieName = "kvtcard-0x100";
    PageRequests requests(card, security, [](const std::string&) {});
    const Request request = parser.release();
    const PageAnswer answer = requests.answer(request);
    // Only a request that carries the token changes the card (the fuzzer may find it: 'a'*64).
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (card.changes > 0 && text.find(security.token) == std::string::npos) std::abort();
    if (answer.response.result_int() < 100 && !answer.upgrade) std::abort();
    return 0;
}
