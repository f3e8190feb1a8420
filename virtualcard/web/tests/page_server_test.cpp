// SPDX-License-Identifier: Apache-2.0
// The page's server over real sockets on the loopback address: the limits, the answers to
// what no browser sends, and the WebSocket's messages.
#include "kvtcard/web/page_server.h"

#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <mutex>
#include <string>
#include <vector>

#include "recording_web_card.h"

namespace kvt::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;

// A fixed token of 64 hex digits lets the tests put the same value in the header, the cookie and
// the security settings.
constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// Each test gets its own server, card and message list. The helpers block on plain client sockets
// in the test's thread, so the server has to do its work outside that thread.
class PageServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        PageSecurity security;
        security.token = kToken;
        security.cookieName = "kvtcard-0x100";
        // What the requests report lands in said_. The lock is needed because the report can come
        // from the server's side while the test is reading the list.
        requests_ = std::make_unique<PageRequests>(card_, security, [this](const std::string& s) {
            std::lock_guard lock(mutex_);
            said_.push_back(s);
        });
        PageLimits limits;
        // One second keeps the truncated requests short: their clients send nothing more and wait
        // for the server to hang up.
        limits.requestTime = std::chrono::seconds(1);
        limits.connections = 4;
        // Port 0 lets the system pick a free port, so parallel runs don't collide. Clients must
        // therefore ask server_->port() for the real one.
        auto server = PageServer::listen(*requests_, "127.0.0.1", 0, false, limits);
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    tcp::socket connect() {
        tcp::socket socket(io_);
        socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), server_->port()));
        return socket;
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(server_->port()); }

    // Sends raw bytes and reads what comes back until the server closes or 5 s pass.
    std::string exchange(const std::string& bytes) {
        auto socket = connect();
        asio::write(socket, asio::buffer(bytes));
        return readAll(socket);
    }
    // Returns on an error or once the blank line after the headers is in. A server that closes
    // without a word yields an empty string, which statusOf turns into 0. The caller's socket is
    // left non-blocking after a successful read.
    static std::string readAll(tcp::socket& socket) {
        std::string answer;
        char chunk[4096];
        beast::error_code ec;
        while (true) {
            const std::size_t n = socket.read_some(asio::buffer(chunk), ec);
            answer.append(chunk, n);
            if (ec || answer.find("\r\n\r\n") != std::string::npos) {
                // Headers are in; the bodies here are small and follow in the same segment.
                if (!ec) {
                    // One more read picks up a body that came apart from the headers. Non-blocking
                    // mode keeps it from waiting when nothing is there: the read then gives 0
                    // bytes and the append adds nothing.
                    socket.non_blocking(true);
                    const std::size_t more = socket.read_some(asio::buffer(chunk), ec);
                    answer.append(chunk, more);
                }
                return answer;
            }
        }
    }
    // Shows the token in a header of its own, where the PUT and the WebSocket below use the cookie
    // together with an Origin.
    std::string get(const std::string& target) {
        return exchange("GET " + target + " HTTP/1.1\r\nHost: " + host() +
                        "\r\nX-Kvtcard-Token: " + kToken + "\r\nConnection: close\r\n\r\n");
    }
    // Returns a copy taken under the lock, so a test can walk the lines while the server may still
    // add some.
    std::vector<std::string> said() {
        std::lock_guard lock(mutex_);
        return said_;
    }

    asio::io_context io_;
    testing::RecordingWebCard card_;
    std::mutex mutex_;
    std::vector<std::string> said_;
    std::unique_ptr<PageRequests> requests_;
    // Declared last so that it is destroyed first: the server refers to the requests, and these
    // refer to the card and, through the callback, to the mutex and the list.
    std::unique_ptr<PageServer> server_;
};

unsigned statusOf(const std::string& answer) {
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9:
    // "HTTP/1.1 431 ..." gives 431. Anything else, an empty answer included, gives 0.
    if (!answer.starts_with("HTTP/1.1 ")) return 0;
    return static_cast<unsigned>(std::stoi(answer.substr(9, 3)));
}

TEST_F(PageServerTest, WhatNoBrowserSendsGetsItsAnswerAndTheCardGoesOn) {
    struct Case {
        const char* what;
        std::string bytes;
        unsigned status;  // 0: closed without an answer
    };
    const std::string h = "Host: " + host() + "\r\n";
    // The large body is merely announced, never sent, so 413 has to come from the Content-Length
    // alone. The last two cases leave the server waiting for bytes, and their 0 stands for a
    // connection closed without a status line.
    const Case cases[] = {
        {"junk", "HELLO WORLD\r\n\r\n", 400},
        {"no HTTP version", "GET /\r\n\r\n", 400},
        {"header too large",
         "GET / HTTP/1.1\r\n" + h + "X-Junk: " + std::string(9000, 'a') + "\r\n\r\n", 431},
        {"body too large", "PUT /api/slots HTTP/1.1\r\n" + h + "Content-Length: 100000\r\n\r\n",
         413},
        {"bad content length", "PUT /api/slots HTTP/1.1\r\n" + h + "Content-Length: x\r\n\r\n",
         400},
        {"truncated: header never ends", "GET / HTTP/1.1\r\n" + h, 0},
        {"truncated: body never comes",
         "PUT /api/slots HTTP/1.1\r\n" + h + "Content-Length: 10\r\n\r\n{", 0},
    };
    for (const auto& c : cases) {
        const std::string answer = exchange(c.bytes);
        EXPECT_EQ(statusOf(answer), c.status) << c.what << ": " << answer;
    }
    // A good request after all the bad ones shows that none of them stopped the server.
    EXPECT_EQ(statusOf(get("/api/state")), 200u);
    const auto lines = said();
    const auto malformed = std::count_if(lines.begin(), lines.end(), [](const std::string& s) {
        return s.find("malformed") != std::string::npos;
    });
    // Several bad requests went in, yet exactly one line may mention it, so a noisy client cannot
    // fill the log.
    EXPECT_EQ(malformed, 1) << "said once";
    EXPECT_TRUE(card_.actions.empty());
}

TEST_F(PageServerTest, IdleConnectionsGiveWayToNewOnes) {
    std::vector<tcp::socket> idle;
    // The vector keeps all six sockets open; a socket going out of scope would close itself and
    // free its place. The request below is then the seventh connection against a limit of 4.
    for (int i = 0; i < 6; ++i) idle.push_back(connect());
    // More than the limit of 4 hold connections without a word: a new client is still served.
    EXPECT_EQ(statusOf(get("/api/state")), 200u);
    char byte;
    beast::error_code ec;
    // Nothing was sent on this socket, so the read can end only when the server sends something or
    // closes. An error means that it closed.
    idle.front().read_some(asio::buffer(&byte, 1), ec);
    EXPECT_TRUE(ec) << "the oldest idle connection was closed";
}

TEST_F(PageServerTest, WebSocketGetsTheWholeStateThenOnlyChanges) {
    beast::websocket::stream<tcp::socket> ws(connect());
    // The handshake doesn't add an Origin or a cookie by itself, as a browser would, so the
    // decorator puts both on the upgrade request.
    ws.set_option(beast::websocket::stream_base::decorator([&](beast::websocket::request_type& r) {
        r.set(beast::http::field::origin, "http://" + host());
        r.set(beast::http::field::cookie, std::string("kvtcard-0x100=") + kToken);
    }));
    ws.handshake(host(), "/ws");
    beast::flat_buffer buffer;
    // The client has sent no message yet: the whole state comes unasked, right after the
    // handshake.
    ws.read(buffer);
    const Json first = Json::parse(beast::buffers_to_string(buffer.data()));
    EXPECT_EQ(first["slots"].size(), 512u);
    // A read appends to the buffer, so without clearing it the next parse would see both messages
    // joined together.
    buffer.clear();

    const std::string body = R"({"channel":5,"value":200})";
    const std::string put = exchange(
        "PUT /api/slots HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: http://" + host() +
        "\r\nCookie: kvtcard-0x100=" + kToken +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body);
    EXPECT_EQ(statusOf(put), 200u) << put;
    // Waits for the message that the PUT sets off on the other connection. Comparing the whole
    // object rules out a second full state. The pair holds the channel as counted from 1: channel
    // 5 is index 4 in the card's snapshot.
    ws.read(buffer);
    EXPECT_EQ(Json::parse(beast::buffers_to_string(buffer.data())),
              Json::parse(R"({"slotChanges":[[5,200]]})"));
    buffer.clear();

    // The page has nothing to say; a message larger than its limit ends the socket.
    beast::error_code ec;
    // The write may well succeed, since it can finish before the server reacts. Its result is
    // therefore not checked, and the read after it has to fail.
    ws.write(asio::buffer(std::string(4096, 'x')), ec);
    ws.read(buffer, ec);
    EXPECT_TRUE(ec);
    EXPECT_EQ(statusOf(get("/api/state")), 200u);
}

// The Origin matches the host and the upgrade headers are complete, so the missing cookie is what
// separates this request from the accepted handshake above.
TEST_F(PageServerTest, WebSocketWithoutTheTokenIsRefused) {
    const std::string answer =
        exchange("GET /ws HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: http://" + host() +
                 "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13"
                 "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n");
    EXPECT_EQ(statusOf(answer), 403u) << answer;
}

TEST_F(PageServerTest, TakenPortGivesAFreeOneWhenAsked) {
    // The fixture's server still holds this port. With false as the last argument, listen has to
    // give an error instead of moving to another port.
    const auto taken = PageServer::listen(*requests_, "127.0.0.1", server_->port(), false);
    ASSERT_FALSE(taken);
    EXPECT_NE(taken.error().find("cannot listen"), std::string::npos);
    testing::RecordingWebCard other;
    // The second server needs requests of its own, because listen writes the port it got into
    // their security settings. They are declared before the server, so they outlive it.
    PageRequests otherRequests(other, requests_->security(), [](const std::string&) {});
    const auto second = PageServer::listen(otherRequests, "127.0.0.1", server_->port(), true);
    ASSERT_TRUE(second) << second.error();
    EXPECT_NE((*second)->port(), server_->port());
    // The settings were copied from the first server's requests, so this shows that listen
    // replaced the port with the one really taken.
    EXPECT_EQ(otherRequests.security().port, (*second)->port());
}

}  // namespace
}  // namespace kvt::web
