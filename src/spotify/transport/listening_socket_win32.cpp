#include "spotify/transport/listening_socket.h"

#include <windows.h>

namespace tb {

// On Windows SO_REUSEADDR would let a second socket take over a port that is already being
// listened on: a second copy of the program would not see the port taken, and the listener
// would take the loopback connections of another program on its port rather than move to a
// free one. Asio's open() leaves it off, and it must stay off. SO_EXCLUSIVEADDRUSE is not needed
// for that, and it would keep the port from the next start while a connection accepted
// before stop() is still open.
//
// The program opens the browser while it listens; a child started with inherited handles would
// hold the port open after the first tick, so the listening socket is not inheritable.
void prepareListeningSocket(boost::asio::ip::tcp::acceptor& acceptor,
                            boost::system::error_code& ec) {
    ec.clear();
    const auto handle = reinterpret_cast<HANDLE>(static_cast<SOCKET>(acceptor.native_handle()));
    if (!::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0))
        ec.assign(static_cast<int>(::GetLastError()), boost::system::system_category());
}

} // namespace tb
