#include "spotify/listening_socket.h"

namespace tb {

// On Windows SO_REUSEADDR would let a second socket take over a port that is already being
// listened on, so a second copy of the program would not see the port taken: leave it off.
void prepareListeningSocket(boost::asio::ip::tcp::acceptor&, boost::system::error_code& ec) {
    ec.clear();
}

} // namespace tb
