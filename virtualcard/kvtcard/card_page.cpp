// SPDX-License-Identifier: Apache-2.0
// Starting the card's page: where it listens, its password off the loopback address, its ticket.
#include "card_page.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/host_name.hpp>
#include <boost/asio/ip/udp.hpp>
#include <cstdio>

#include "kvtcard/shared_card.h"
#include "kvtdmx32/card_ports.h"

namespace kvt {
namespace {

void say(const std::string& line) { std::fprintf(stderr, "kvtcard: %s\n", line.c_str()); }

// The machine's address on its way to other machines, for a page on every interface: the local
// end of a UDP socket connected towards a documentation address (connecting sends nothing).
// "" without such a route.
std::string routeAddress() {
    namespace ip = boost::asio::ip;
    boost::asio::io_context io;
    ip::udp::socket socket(io);
    boost::system::error_code ec;
    socket.open(ip::udp::v4(), ec);
    // Skipped when the open failed, so the one check below covers both steps.
    if (!ec) socket.connect({ip::make_address_v4("198.51.100.1", ec), 9}, ec);
    if (ec) return "";
    const auto local = socket.local_endpoint(ec);
    // A loopback address counts as no route, since other machines could not reach the page by it.
    return ec || local.address().is_loopback() ? "" : local.address().to_string();
}

}  // namespace

// Builds the page from the inside out: security settings, card, settings, requests, server, then
// the ticket that tells where it listens. A null result means no page, either switched off or
// after a message saying why; the card itself goes on in every case.
std::unique_ptr<CardPage> CardPage::open(const RunOptions& options, CardPlug& plug,
                                         const OutputStage& stage, OutputsRestart restart) {
    if (options.web.off) return nullptr;
    const std::string base = baseText(options.base);
    web::PageSecurity security;
    security.address = options.web.address;
    // Port 0 in the options stands for the default port of this base.
    security.port = options.web.port != 0 ? options.web.port : web::defaultPagePort(options.base);
    const auto bus = cardBusName();
    // Browsers keep cookies by host and not by port, so pages of several cards on one machine
    // would overwrite each other's cookie under a shared name. Without a bus name the base alone
    // tells them apart.
    security.cookieName = "kvtcard-" + bus.value_or("") + base;
    if (!web::isLoopbackAddress(security.address)) {
        // On the network the token alone is not enough: it may be read off a screen or a log.
        auto password = web::configuredPassword(options.base);
        // Two levels: the result fails when the password cannot be read, and its value may still
        // be empty when none is configured. Both leave security.password unset and end in the
        // refusal below.
        if (password) {
            security.password = std::move(*password);
        } else {
            say(password.error());
        }
        if (!security.password) {
            say("the page at " + security.address + ":" + std::to_string(security.port) +
                " would be on the network and needs a password: KVTCARD_WEB_PASSWORD=... in the "
                "card's configuration file (docs/virtual-card.md); the card runs without its page");
            return nullptr;
        }
    }
    boost::system::error_code ec;
    const std::string hostName = boost::asio::ip::host_name(ec);
    // A host name that cannot be read is left out and does not stop the page.
    if (!ec && !hostName.empty()) security.hostNames.push_back(hostName);

    auto page = std::unique_ptr<CardPage>(new CardPage);
    auto ticketPath = web::ticketPath(options.base, true);
    if (!ticketPath) {
        say("the card's page has no place for its token (" + ticketPath.error() +
            "); the card runs without it");
        return nullptr;
    }
    page->ticketPath_ = std::move(*ticketPath);
    // Kept in the page as well as in the security settings, because the ticket carries it and the
    // destructor needs it to remove that ticket.
    page->token_ = web::makeToken();
    security.token = page->token_;
    const std::uint16_t wanted = security.port;
    const std::string address = security.address;
    page->card_ = web::pluggedWebCard(plug.state(), options.base, stage, plug.stageSleeper());
    page->settings_ = std::make_unique<ConfigFileSettings>(
        options, web::cardConfigPath(options.base), std::move(restart));
    // Takes the card by reference and the settings by pointer, so both have to be made before it,
    // as it has to be before the server.
    page->requests_ =
        std::make_unique<web::PageRequests>(*page->card_, security, say, page->settings_.get());
    auto server = web::PageServer::listen(*page->requests_, address, wanted, true);
    if (!server) {
        say("the card's page cannot listen (" + server.error() + "); the card runs without it");
        return nullptr;
    }
    // The port really bound, which may differ from the wanted one; the addresses below are built
    // from it, which is why the ticket is written only after listening.
    const std::uint16_t port = (*server)->port();
    if (port != wanted) {
        say("port " + std::to_string(wanted) + " is taken; the card's page listens at port " +
            std::to_string(port) + " instead");
    }
    page->server_ = std::move(*server);
    const auto urlAt = [port](const std::string& at) {
        return "http://" + at + ":" + std::to_string(port) + "/";
    };
    const bool everywhere = address == "0.0.0.0";
    web::PageTicket ticket{urlAt(everywhere ? "127.0.0.1" : address), page->token_,
                           web::thisProcessId(), ""};
    if (everywhere) {
        const std::string route = routeAddress();
        if (!route.empty()) ticket.networkUrl = urlAt(route);
    } else if (!web::isLoopbackAddress(address)) {
        ticket.networkUrl = ticket.url;
    }
    // A failure here drops the page, with the server already listening.
    if (const auto written = web::writeTicket(page->ticketPath_, ticket); !written) {
        say("the card's page cannot write its token (" + written.error() +
            "); the card runs without it");
        return nullptr;
    }
    // On Linux the ticket lies beside the card's name: a removed directory takes it along.
    page->plug_ = &plug;
    // Path and ticket are captured by value, so the callback does not reach into the page. It
    // would still write the ticket of a page that is gone, so the destructor has to take it back.
    plug.whenDirectoryMadeAgain([path = page->ticketPath_, ticket] {
        if (web::writeTicket(path, ticket)) say("the page's ticket " + path + " put back");
    });
    std::string where = ticket.url;
    if (everywhere) {
        where += ", on the network at port " + std::to_string(port) +
                 (ticket.networkUrl.empty() ? std::string() : " (" + ticket.networkUrl + ")");
    }
    if (security.password) where += ", with its password";
    // Gives the address but not the token, so this line alone does not carry what the ticket
    // holds.
    say("the card's page: " + where + " (plain HTTP; \"kvtcard open --base " + base +
        "\" opens it" +
        (ticket.networkUrl.empty() ? ""
                                   : ", \"kvtcard open --print\" gives the address for a phone") +
        ")");
    return page;
}

CardPage::~CardPage() {
    // Comes first, so that a directory made again during the teardown cannot bring the ticket back
    // after its removal. The plug must therefore outlive the page. The check covers a page given
    // up in open() before it registered the callback.
    if (plug_ != nullptr) plug_->whenDirectoryMadeAgain({});
    // Ended explicitly before the ticket goes and before the members are destroyed, as the server
    // works on requests_, which in turn uses the card and the settings.
    server_.reset();
    web::removeTicket(ticketPath_, token_);
}

}  // namespace kvt
