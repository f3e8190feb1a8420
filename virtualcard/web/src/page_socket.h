// SPDX-License-Identifier: Apache-2.0
// What the page server leaves to the platform: how its listening socket treats a port in use,
// and its thread's name. page_socket_linux.cpp and page_socket_win32.cpp implement it.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace kvt::web {

// Sets the option under which the page listens: a port left in TIME_WAIT by the last card is
// free for the next one, and no other socket can take a port this one listens on.
void setListenOption(boost::asio::ip::tcp::acceptor& acceptor, boost::system::error_code& ec);

// Names the calling thread "kvtcard-page" where the system shows thread names (Linux), so that
// its wake-ups can be told from the card's other threads.
void namePageThread();

}  // namespace kvt::web
