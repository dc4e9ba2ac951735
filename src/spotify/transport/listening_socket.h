// How the redirect listener's sockets claim their port, which differs between systems.
#pragma once

#include <boost/asio/ip/tcp.hpp>

namespace tb {

// Called between open and bind. Never lets a second socket listen on the same address and
// port, so a second copy of the program finds the port taken.
void prepareListeningSocket(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec);

} // namespace tb
