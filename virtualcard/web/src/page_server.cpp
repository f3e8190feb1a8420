// SPDX-License-Identifier: Apache-2.0
// Boost.Beast over Asio: one io_context on one thread. While nobody is connected only the accept
// is pending, so the thread sleeps in the system's wait; the looks at the card run only while a
// browser has the page's WebSocket open.
#include "kvtcard/web/page_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <deque>
#include <list>
#include <thread>
#include <vector>

#include "kvtcard/look_pacer.h"
#include "page_socket.h"

namespace kvt::web {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using beast::error_code;

// Turns TCP connections into answers about one card and into live views of it. PageServerImpl
// gives each accepted socket to an HttpSession, which reads a request, has PageRequests answer it
// and writes the response before reading the next. An upgrade moves the socket into a
// SocketSession, which joins the Hub once the handshake is done; the Hub's timer then drives the
// looks and hands each change to the joined sessions. The handlers run on one thread, so lists,
// queues and tracker need no lock. Sessions are kept alive by their pending operations, while the
// lists hold weak pointers.
class Hub;

// One browser's WebSocket: the card's state goes out, nothing but control frames comes in.
class SocketSession : public std::enable_shared_from_this<SocketSession> {
  public:
    SocketSession(tcp::socket socket, Hub& hub, const PageLimits& limits)
        : ws_(std::move(socket)), hub_(hub), limits_(limits) {}

    void accept(const Request& request);
    void send(std::shared_ptr<const std::string> message);

  private:
    void read();
    void write();
    void end();

    websocket::stream<beast::tcp_stream> ws_;
    Hub& hub_;
    const PageLimits& limits_;
    beast::flat_buffer buffer_;
    std::deque<std::shared_ptr<const std::string>> queue_;
    // True from the finished handshake until end(); outside that span send() drops its message.
    bool open_ = false;
};

// The browsers' shared view: looks at the card 25 times a second while any WebSocket is open
// and sends each the same changes. Unlike the monitor it does not slow down on a quiet card: a
// remote at the fixtures wants the first change at once, and the looks end with the last browser.
class Hub {
  public:
    Hub(asio::io_context& io, PageRequests& requests, const PageLimits& limits)
        : timer_(io), requests_(requests), limits_(limits), card_(requests.card()) {}

    bool full() {
        prune();
        return sessions_.size() >= limits_.webSockets;
    }
    void join(const std::shared_ptr<SocketSession>& session) {
        prune();
        sessions_.push_back(session);
        if (sessions_.size() == 1) {
            // The first browser: the looks begin from what it is about to be sent.
            const auto now = std::chrono::steady_clock::now();
            tracker_.reset();
            // The returned message is dropped, as the newcomer gets the whole state below; the
            // call gives the tracker its starting point.
            tracker_.next(card_.look(now), now);
            schedule(now);
        }
        // A newcomer gets the whole state; the others go on from what they have.
        session->send(wholeState());
    }
    // Removes the session and any expired ones. The timer stops with the last of them, and the
    // next join() starts it again.
    void leave(const SocketSession* session) {
        std::erase_if(sessions_, [&](const auto& weak) {
            const auto strong = weak.lock();
            return !strong || strong.get() == session;
        });
        if (sessions_.empty()) timer_.cancel();  // nobody looks: no more wake-ups
    }
    // The whole state, for a browser that fell behind.
    std::shared_ptr<const std::string> wholeState() {
        return std::make_shared<const std::string>(requests_.stateNow().dump());
    }
    std::uint64_t looks() const { return looks_.load(std::memory_order_relaxed); }

  private:
    void prune() {
        std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
    }
    void look();
    void schedule(SteadyTime now);

    asio::steady_timer timer_;
    PageRequests& requests_;
    const PageLimits& limits_;
    std::vector<std::weak_ptr<SocketSession>> sessions_;
    CardViewTracker tracker_;
    // Atomic because looks() can be called from outside the page's thread. It is a plain count
    // that orders no other data, so relaxed access is enough.
    std::atomic<std::uint64_t> looks_{0};
    WebCard& card_;
};

void Hub::look() {
    // A wait that had already ended when leave() cancelled the timer still arrives here without an
    // error; returning before schedule() ends the chain.
    if (sessions_.empty()) return;
    looks_.fetch_add(1, std::memory_order_relaxed);
    const auto now = std::chrono::steady_clock::now();
    const auto message = tracker_.next(card_.look(now), now);
    if (message) {
        // The text is made once and shared by the sessions' queues, however many browsers are
        // open.
        const auto text = std::make_shared<const std::string>(message->body.dump());
        // An asynchronous write never runs its handler inside the call that starts it, so a
        // failing session cannot reach leave() and change sessions_ during this loop.
        for (const auto& weak : sessions_) {
            if (const auto session = weak.lock()) session->send(text);
        }
    }
    // Counts from the start of this look, not its end. At 25 looks a second the step is 40 ms, so
    // a look that takes 5 ms is followed by a wait of 35 ms. A late look moves the later ones
    // along instead of causing a burst to catch up.
    schedule(now);
}

void Hub::schedule(SteadyTime now) {
    // Setting a new expiry cancels a wait still pending, whose handler then gets an error and does
    // not look, so two chains of looks do not build up.
    timer_.expires_at(now + LookPacer::kLivelyInterval);
    timer_.async_wait([this](error_code ec) {
        if (!ec) look();
    });
}

void SocketSession::accept(const Request& request) {
    // The WebSocket stream keeps its own timeouts, set below; a deadline on the TCP stream beneath
    // it could cut off a healthy session.
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeout{};
    timeout.handshake_timeout = limits_.requestTime;
    timeout.idle_timeout = limits_.webSocketIdle;
    // A ping goes out after half the idle time without traffic, and the browser's pong counts as
    // traffic. With an idle time of 60 s, a quiet but living browser is pinged after 30 s and
    // stays, while a vanished one is dropped.
    timeout.keep_alive_pings = true;
    ws_.set_option(timeout);
    ws_.read_message_max(limits_.webSocketMessageBytes);
    ws_.set_option(websocket::stream_base::decorator(
        [](websocket::response_type& response) { response.set(http::field::server, "kvtcard"); }));
    ws_.async_accept(request, [self = shared_from_this()](error_code ec) {
        // A failed handshake has not joined the Hub, so there is nothing to leave; the session
        // goes with this handler.
        if (ec) return;
        // Must come before join(), which sends the whole state at once: send() would drop it while
        // open_ is false.
        self->open_ = true;
        self->hub_.join(self);
        self->read();
    });
}

void SocketSession::read() {
    // A read is kept pending although no message is expected, because Beast handles pings, pongs
    // and the close frame during reads. It also holds the session alive, as the Hub has only a
    // weak pointer.
    ws_.async_read(buffer_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec) return self->end();
        self->buffer_.clear();  // the page has nothing to say over its socket
        self->read();
    });
}

void SocketSession::send(std::shared_ptr<const std::string> message) {
    if (!open_) return;
    // With a limit of 8 and 8 messages queued, the 7 behind the front are dropped and the new one
    // is replaced by the whole state, leaving 2. No write() is needed here, since the one under
    // way goes on to the next entry.
    if (queue_.size() >= limits_.queuedMessages) {
        // Too far behind for changes to add up: the message being written stays, the rest
        // become the whole state.
        queue_.erase(queue_.begin() + 1, queue_.end());
        queue_.push_back(hub_.wholeState());
        return;
    }
    queue_.push_back(std::move(message));
    // A size of 1 means the queue was empty and no write was running. Otherwise the running
    // write's handler gets to this message; Beast allows one write at a time on a stream.
    if (queue_.size() == 1) write();
}

void SocketSession::write() {
    ws_.text(true);
    ws_.async_write(asio::buffer(*queue_.front()),
                    [self = shared_from_this()](error_code ec, std::size_t) {
                        if (ec) return self->end();
                        self->queue_.pop_front();
                        if (!self->queue_.empty()) self->write();
                    });
}

void SocketSession::end() {
    // A broken connection can fail both the pending read and the pending write; the second to
    // report returns here, so the Hub is left once.
    if (!open_) return;
    open_ = false;
    queue_.clear();
    hub_.leave(this);
}

// One HTTP connection: requests one after another, each within the limits.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
  public:
    HttpSession(tcp::socket socket, PageRequests& requests, Hub& hub, const PageLimits& limits)
        : stream_(std::move(socket)), requests_(requests), hub_(hub), limits_(limits) {}

    void start() { read(); }
    // Also called by the accept loop to push out the oldest connection. The pending operation then
    // fails and its handler calls close() again, so errors from shutting down a closed socket are
    // ignored.
    void close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

  private:
    void read();
    void answer(http::status malformed, std::string_view why);
    void respond(Response response);

    beast::tcp_stream stream_;
    PageRequests& requests_;
    Hub& hub_;
    const PageLimits& limits_;
    // Kept from one request to the next, since a read may already have taken in the start of the
    // following one. The 8192 bytes cap what is not yet parsed; the body gathers in the parser.
    beast::flat_buffer buffer_{8192};
    // A Beast parser serves one message, so read() makes a new one each time.
    std::optional<http::request_parser<http::string_body>> parser_;
    // A member because async_write refers to the response until its handler runs.
    Response response_;
};

void HttpSession::read() {
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
    parser_->body_limit(limits_.bodyBytes);
    // One deadline for the whole request, including the wait for its first byte: bytes trickling
    // in do not extend it, and an idle kept-alive connection is closed by it too.
    stream_.expires_after(limits_.requestTime);
    http::async_read(
        stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
            // The status ok marks a request that parsed; answer() treats any other as malformed.
            if (!ec) return self->answer(http::status::ok, {});
            if (ec == http::error::end_of_stream || ec == beast::error::timeout ||
                ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
                ec == asio::error::eof) {
                // Gone, or too slow: a partial request gets no answer, only the closed connection.
                return self->close();
            }
            if (ec == http::error::header_limit)
                return self->answer(http::status::request_header_fields_too_large,
                                    "the header is too large");
            if (ec == http::error::body_limit)
                return self->answer(http::status::payload_too_large, "the body is too large");
            self->answer(http::status::bad_request, "not a request: " + ec.message());
        });
}

void HttpSession::answer(http::status malformed, std::string_view why) {
    if (malformed != http::status::ok) {
        error_code ignored;
        // If the peer is already gone this yields an empty endpoint, and the address reads
        // 0.0.0.0.
        const auto peer = stream_.socket().remote_endpoint(ignored);
        return respond(requests_.malformed(malformed, why, peer.address().to_string()));
    }
    const Request request = parser_->release();
    PageAnswer answer = requests_.answer(request);
    if (answer.upgrade) {
        // Checked while the socket still belongs to this session, so that the refusal can go out
        // as an ordinary HTTP response.
        if (hub_.full()) {
            return respond(jsonError(http::status::service_unavailable,
                                     "the page is open in too many windows", request.version(),
                                     false));
        }
        // Takes the socket away from this session, which starts nothing more and expires once the
        // handler returns. The connection then counts towards the WebSocket limit instead of the
        // connection limit.
        auto session = std::make_shared<SocketSession>(stream_.release_socket(), hub_, limits_);
        session->accept(request);
        return;
    }
    respond(std::move(answer.response));
}

void HttpSession::respond(Response response) {
    response_ = std::move(response);
    stream_.expires_after(limits_.requestTime);
    http::async_write(stream_, response_, [self = shared_from_this()](error_code ec, std::size_t) {
        if (ec || !self->response_.keep_alive()) return self->close();
        self->read();
    });
}

class PageServerImpl final : public PageServer {
  public:
    PageServerImpl(PageRequests& requests, const PageLimits& limits)
        : limits_(limits), requests_(requests), acceptor_(io_), hub_(io_, requests, limits_) {}

    ~PageServerImpl() override {
        // Makes run() return without waiting for open connections to finish. After a failed open()
        // there is no thread, hence the joinable() check.
        io_.stop();
        if (thread_.joinable()) thread_.join();  // before the sessions and the timer go
    }

    Result<void> open(const std::string& address, std::uint16_t port, bool anyPortIfTaken) {
        error_code ec;
        const auto ip = asio::ip::make_address_v4(address, ec);
        if (ec) return fail("\"" + address + "\" is no IPv4 address");
        // Only a port in use leads to the second try, with port 0, where the system picks a free
        // one. That try overwrites ec, so the check below judges the last attempt.
        if (!bind(tcp::endpoint(ip, port), ec) && ec == asio::error::address_in_use &&
            anyPortIfTaken) {
            bind(tcp::endpoint(ip, 0), ec);
        }
        if (ec) {
            return fail("cannot listen at " + address + ":" + std::to_string(port) + ": " +
                        ec.message());
        }
        // Read back from the socket, as the port may differ from the one asked for. It is set
        // before the thread starts, so port() needs no lock.
        port_ = acceptor_.local_endpoint().port();
        requests_.listeningAt(port_);
        // Gives the io_context its first work before run(), which would otherwise return at once
        // and end the thread.
        accept();
        thread_ = std::jthread([this] {
            namePageThread();
            io_.run();
        });
        return {};
    }

    std::uint16_t port() const override { return port_; }
    std::uint64_t looks() const override { return hub_.looks(); }

  private:
    bool bind(const tcp::endpoint& endpoint, error_code& ec) {
        // A first try that failed may have left the acceptor open, and an open acceptor cannot be
        // opened again.
        if (acceptor_.is_open()) acceptor_.close(ec);
        acceptor_.open(endpoint.protocol(), ec);
        if (ec) return false;
        setListenOption(acceptor_, ec);
        acceptor_.bind(endpoint, ec);
        if (ec) return false;
        acceptor_.listen(asio::socket_base::max_listen_connections, ec);
        return !ec;
    }

    void accept() {
        acceptor_.async_accept([this](error_code ec, tcp::socket socket) {
            if (ec == asio::error::operation_aborted) return;
            if (!ec) {
                // Finished and upgraded sessions are removed first, so that the limit counts
                // living HTTP connections.
                std::erase_if(sessions_, [](const auto& weak) { return weak.expired(); });
                // A client that holds connections open cannot keep others out: the oldest goes.
                if (sessions_.size() >= limits_.connections) {
                    // New sessions are added at the back, so the front is the longest connected,
                    // busy or not. With a limit of 32 and 32 alive, it is closed and the newcomer
                    // makes 32 again.
                    if (const auto oldest = sessions_.front().lock()) oldest->close();
                    sessions_.pop_front();
                }
                auto session =
                    std::make_shared<HttpSession>(std::move(socket), requests_, hub_, limits_);
                sessions_.push_back(session);
                session->start();
            }
            accept();
        });
    }

    // The server's own copy. The Hub and the sessions keep references to it, so it is declared
    // ahead of them.
    PageLimits limits_;
    PageRequests& requests_;
    std::list<std::weak_ptr<HttpSession>> sessions_;
    // Declared before the acceptor and the Hub, whose timer is built on it: they are constructed
    // after it and destroyed before it.
    asio::io_context io_{1};
    tcp::acceptor acceptor_;
    Hub hub_;
    std::uint16_t port_ = 0;
    std::jthread thread_;
};

}  // namespace

Result<std::unique_ptr<PageServer>> PageServer::listen(PageRequests& requests,
                                                       const std::string& address,
                                                       std::uint16_t port, bool anyPortIfTaken,
                                                       PageLimits limits) {
    auto server = std::make_unique<PageServerImpl>(requests, limits);
    // On failure the server is destroyed here, with its thread never started. On success it keeps
    // a reference to requests, which must outlive it.
    if (auto opened = server->open(address, port, anyPortIfTaken); !opened) return opened.failure();
    return std::unique_ptr<PageServer>(std::move(server));
}

}  // namespace kvt::web
