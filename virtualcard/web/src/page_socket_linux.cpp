// SPDX-License-Identifier: Apache-2.0
// The page's socket option and thread name on Linux.
#include <pthread.h>

#include "page_socket.h"

namespace kvt::web {

void setListenOption(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec) {
    // A port the last card left in TIME_WAIT is free for the next one; a port another socket
    // listens on stays its own.
    acceptor.set_option(boost::asio::ip::tcp::acceptor::reuse_address(true), ec);
}

void namePageThread() { ::pthread_setname_np(::pthread_self(), "kvtcard-page"); }

}  // namespace kvt::web
