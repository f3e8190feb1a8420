// SPDX-License-Identifier: Apache-2.0
// The page's socket option on Windows; its threads have no names the tools show.
#include "page_socket.h"

namespace kvt::web {

void setListenOption(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
    // Windows' SO_REUSEADDR would let this socket take a port another one listens on.
    using exclusive = boost::asio::detail::socket_option::boolean<SOL_SOCKET, SO_EXCLUSIVEADDRUSE>;
    acceptor.set_option(exclusive(true), ec);
}

void namePageThread() {}

}  // namespace kvt::web
