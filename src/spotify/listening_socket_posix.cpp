#include "spotify/listening_socket.h"

namespace tb {

// The listener closes each connection first, which leaves it in TIME_WAIT on the listening
// port for a while. SO_REUSEADDR lets a restarted program listen again in that time; here it
// never lets two sockets listen on one address and port (only SO_REUSEPORT would).
void prepareListeningSocket(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec) {
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
}

} // namespace tb
