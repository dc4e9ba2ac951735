// Wine shares ports the way Linux does, so a listening socket that asked for SO_REUSEADDR
// would still find a held port taken there; on Windows it would share the port with the
// program holding it and take its loopback connections. The option itself is what is left
// to check.
#include "spotify/transport/listening_socket.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>
#include <windows.h>

namespace tb {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

TEST(ListeningSocket, NeverSharesItsPortAndIsNotInherited) {
    for (const auto protocol : {tcp::v4(), tcp::v6()}) {
        asio::io_context io;
        tcp::acceptor acceptor(io);
        boost::system::error_code ec;
        acceptor.open(protocol, ec);
        if (ec && protocol == tcp::v6())
            continue; // no IPv6 here
        ASSERT_FALSE(ec) << ec.message();
        prepareListeningSocket(acceptor, ec);
        ASSERT_FALSE(ec) << ec.message();

        asio::socket_base::reuse_address reuse;
        acceptor.get_option(reuse);
        EXPECT_FALSE(reuse.value());
        DWORD flags = 0;
        ASSERT_TRUE(::GetHandleInformation(
            reinterpret_cast<HANDLE>(static_cast<SOCKET>(acceptor.native_handle())), &flags));
        EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    }
}

} // namespace
} // namespace tb
