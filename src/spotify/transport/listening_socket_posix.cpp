#include "spotify/transport/listening_socket.h"

#include <cerrno>
#include <fcntl.h>

namespace tb {

// The listener closes each connection first, which leaves it in TIME_WAIT on the listening
// port for a while. SO_REUSEADDR lets a restarted program listen again in that time; here it
// never lets two sockets listen on one address and port (only SO_REUSEPORT would).
//
// The program starts the browser while it listens, and a child keeps every descriptor it
// inherits: a browser that outlives the first tick would hold the port open, unanswered, and
// the next start of the program would find it taken.
void prepareListeningSocket(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec) {
    const int fd = acceptor.native_handle();
    const int flags = ::fcntl(fd, F_GETFD);
    if (flags < 0 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) < 0) {
        ec.assign(errno, boost::system::system_category());
        return;
    }
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), ec);
}

} // namespace tb
