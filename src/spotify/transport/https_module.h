// The HTTPS client of Linux in a library of its own, plugins/tunebeacon-https.so beside the
// program. libcurl brings some twenty-five libraries into the process (a TLS stack with its
// own set-up at load time, Kerberos, LDAP, SSH ...) and OpenSSL's initialisation, none of
// which a program waiting for its sign-in needs: the program loads the module at its first
// request and keeps it for the rest of the run.
#pragma once

#include "spotify/transport/http_client.h"

#include <memory>
#include <string>

namespace tb {

// The module's one entry point: a client of the module's own, which the caller deletes.
// Throws TransportError when the HTTPS library cannot start.
using MakeHttpsClient = HttpClient*(const HttpClientOptions& options);
inline constexpr char kMakeHttpsClientSymbol[] = "tunebeacon_make_https_client";

// The module's file name in the plugins folder beside the program.
inline constexpr char kHttpsModuleFile[] = "tunebeacon-https.so";

// A client that loads the module at modulePath with its first request, from whichever thread
// comes first, and hands that request and every later one to the module's client. When the
// module cannot be loaded, the request fails with a TransportError that says why, and the next
// request tries again.
std::unique_ptr<HttpClient> makeModuleHttpClient(std::string modulePath, HttpClientOptions options);

} // namespace tb
