// HttpClient on WinHTTP. Windows verifies the server's certificate against its own store;
// nothing here ever relaxes that.
//
// Each request gets a session of its own: no connection and no cookie outlives the request,
// and requests on several threads share nothing.
#include "spotify/transport/http_client.h"
#include "spotify/transport/http_header_lines.h"

#include "common/ascii_case.h"
#include "common/trim.h"
#include "common/utf.h"

#include <windows.h>

#include <wincrypt.h>
#include <winhttp.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tb {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A longer chain makes WinHTTP give up, which send() sees as a failed WinHttpReceiveResponse.
constexpr DWORD maxRedirects = 10;
// Size of the stack buffer in readBody, and so the most that one pass of its loop adds to the
// body.
constexpr DWORD readChunk = 16384;

// wchar_t has 16 bits on Windows, so UTF-16 units are copied one for one and surrogate pairs stay
// whole. This is for real text such as URLs and host names; header bytes go through headerText
// instead.
std::wstring wide(std::string_view utf8) {
    const std::u16string text = fromUtf8(utf8);
    return {text.begin(), text.end()};
}

// The way back from wide(), used for host names, system messages and the final URL.
std::string narrow(std::wstring_view text) {
    return toUtf8(std::u16string(text.begin(), text.end()));
}

// Header bytes go on the wire as they are; WinHTTP takes them as one wide character each.
std::wstring headerText(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    // The step through unsigned char matters: a plain char may be signed, and byte 0xC3 would then
    // widen to 0xFFC3 instead of 0x00C3.
    for (const char c : bytes)
        text += static_cast<wchar_t>(static_cast<unsigned char>(c));
    return text;
}

// The reverse of headerText: each character below 0x100 becomes the byte it stood for, so a UTF-8
// header value that arrives as 0x00C3 0x00A9 is again the bytes C3 A9. A character that fits no
// byte becomes a question mark.
std::string headerBytes(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t c : text)
        bytes += c < 0x100 ? static_cast<char>(c) : '?';
    return bytes;
}

// Owns one WinHTTP handle and closes it on every way out, exceptions included. It may hold null,
// because send() wraps a result first and tests it afterwards. Copying is ruled out since two
// owners would close the same handle twice.
struct Handle {
    explicit Handle(HINTERNET h = nullptr) : h(h) {}
    ~Handle() {
        if (h != nullptr)
            WinHttpCloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HINTERNET h;
};

// The system's text for an error code, followed by its number; the number alone when the system
// has no text. For code 12002 the result ends in "(error 12002)".
std::string systemMessage(DWORD code) {
    wchar_t* text = nullptr;
    DWORD length = 0;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM;
    // WinHTTP's own codes have their texts in winhttp.dll, not in the system's table, so that
    // module must be named as the source.
    if (code >= WINHTTP_ERROR_BASE && code <= WINHTTP_ERROR_LAST) {
        length =
            FormatMessageW(flags | FORMAT_MESSAGE_FROM_HMODULE, GetModuleHandleW(L"winhttp.dll"),
                           code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    } else {
        length =
            FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    }
    // FormatMessageW allocated the text, so it is copied here and then given back with LocalFree.
    // On failure the pointer is still null and the length 0.
    std::wstring message(text != nullptr ? text : L"", length);
    if (text != nullptr)
        LocalFree(text);
    // System texts end in a full stop and a line break, which would look wrong in front of the
    // bracketed number.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                                message.back() == L' ' || message.back() == L'.'))
        message.pop_back();
    const std::string number = "error " + std::to_string(code);
    return message.empty() ? number : narrow(message) + " (" + number + ")";
}

// What was wrong with the certificate, from the flags of a secure failure.
std::string certificateCause(DWORD flags) {
    // Several flags can be set at once; the first match wins, so the order of these tests is the
    // order of preference. A certificate that is both expired and from an unknown CA is reported
    // as expired. No known flag gives an empty string, which tells failSending to look further.
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
        return "The server's certificate has expired or is not yet valid";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
        return "The server's certificate does not name the host";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
        return "The server's certificate is not signed by a trusted CA";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED)
        return "The server's certificate is revoked";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE)
        return "The server's certificate is not for a server";
    if (flags &
        (WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT | WINHTTP_CALLBACK_STATUS_FLAG_CERT_REV_FAILED))
        return "The server's certificate is invalid";
    return {};
}

// Maps an error code to the flag with the same meaning, so that both ways of learning the cause
// share the texts of certificateCause. A code that says nothing specific about the certificate
// gives an empty string.
std::string certificateCauseOfError(DWORD code) {
    switch (code) {
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
        return certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID);
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
        return certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID);
    case ERROR_WINHTTP_SECURE_INVALID_CA:
        return certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
        return certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED);
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
        return certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_CERT_WRONG_USAGE);
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
        return certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT);
    default:
        return {};
    }
}

// WinHTTP's own time-out, or the socket's, which some builds (Wine's) pass on as it is.
bool isTimeOut(DWORD error) {
    return error == ERROR_WINHTTP_TIMEOUT || error == WSAETIMEDOUT;
}

// The CA certificates of a PEM file, DER-encoded.
std::vector<std::string> readCaFile(const std::string& path) {
    // A file that cannot be opened gives an empty list, the same as a file without a readable
    // certificate; send() turns both into an error.
    std::ifstream file(std::filesystem::path(fromUtf8(path)), std::ios::binary);
    if (!file)
        return {};
    std::stringstream text;
    text << file.rdbuf();
    const std::string pem = text.str();
    std::vector<std::string> certificates;
    const std::string_view begin = "-----BEGIN CERTIFICATE-----";
    const std::string_view end = "-----END CERTIFICATE-----";
    // Each pass handles one BEGIN/END block and moves `at` behind it, so text between blocks is
    // skipped. A last block without its END line ends the search, and the certificates found
    // before it are kept.
    for (std::size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at)) {
        const std::size_t stop = pem.find(end, at);
        if (stop == std::string::npos)
            break;
        const std::string block = pem.substr(at, stop + end.size() - at);
        // The first call only asks for the decoded size, the second decodes into a buffer of that
        // size. A block that does not decode is left out without an error.
        DWORD size = 0;
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                 CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
            std::string der(size, '\0');
            if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                     CRYPT_STRING_BASE64HEADER, reinterpret_cast<BYTE*>(der.data()),
                                     &size, nullptr, nullptr)) {
                // The second call reports how many bytes it really wrote. checkIssuer compares
                // whole strings, so a spare byte at the end would keep the certificate from ever
                // matching.
                der.resize(size);
                certificates.push_back(std::move(der));
            }
        }
        at = stop + end.size();
    }
    return certificates;
}

// Some WinHTTP builds (Wine's) report every refused certificate as a failed secure channel:
// the certificate, when the handshake got that far, says what was wrong with it.
std::string certificateCauseOfChain(HINTERNET handle, const std::string& host) {
    // The query hands over a certificate context of its own, which has to be freed at the end.
    // Without one the handshake never got as far as a certificate, and there is no cause to name.
    PCCERT_CONTEXT server = nullptr;
    DWORD size = sizeof server;
    if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) ||
        server == nullptr)
        return {};
    std::string cause;
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    // The certificates the server sent along are in hCertStore; passing it lets the chain be built
    // through intermediates that this computer does not have.
    if (CertGetCertificateChain(nullptr, server, nullptr, server->hCertStore, &para, 0, nullptr,
                                &chain)) {
        // A named, writable copy, because pwszServerName is a pointer to non-const characters and
        // must stay valid until the policy check below has run.
        std::wstring name = wide(host);
        SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
        ssl.cbSize = sizeof ssl;
        ssl.dwAuthType = AUTHTYPE_SERVER;
        ssl.pwszServerName = name.data();
        CERT_CHAIN_POLICY_PARA policy{};
        policy.cbSize = sizeof policy;
        policy.pvExtraPolicyPara = &ssl;
        CERT_CHAIN_POLICY_STATUS status{};
        status.cbSize = sizeof status;
        // A true result says only that the check could be carried out; the verdict is in
        // status.dwError. The cast there is needed because the CERT_E_ constants are signed
        // HRESULT values while dwError is unsigned.
        if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status)) {
            switch (static_cast<HRESULT>(status.dwError)) {
            case CERT_E_EXPIRED:
                cause = certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID);
                break;
            case CERT_E_CN_NO_MATCH:
                cause = certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID);
                break;
            case CERT_E_UNTRUSTEDROOT:
            case CERT_E_CHAINING:
                cause = certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA);
                break;
            // The chain looks good from here, so the cause stays empty and failSending falls back
            // to its general text about the TLS connection.
            case S_OK:
                break;
            default:
                cause = certificateCause(WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT);
            }
        }
        CertFreeCertificateChain(chain);
    }
    CertFreeCertificateContext(server);
    return cause;
}

// The state of one exchange, shared with WinHTTP's status callback.
struct Exchange {
    // The clock starts with the object, the first thing send() creates, so everything the request
    // does counts towards totalTimeout.
    explicit Exchange(const HttpRequest& r) : request(r), start(Clock::now()) {}

    // Only a reference: the request has to outlive the exchange, which it does because both live
    // no longer than the call of send().
    const HttpRequest& request;
    Clock::time_point start;
    // Collected by onStatus while WinHttpSendRequest runs and read by failSending; 0 means that no
    // certificate flag was reported.
    DWORD secureFailure = 0;

    bool hasDeadline() const { return request.totalTimeout.count() > 0; }

    // A time-out, shortened so that the whole exchange keeps within its limit.
    int within(milliseconds timeout) const {
        // Without a total limit the time-out passes through unchanged, and a zero keeps WinHTTP's
        // meaning of waiting without limit.
        if (!hasDeadline())
            return static_cast<int>(timeout.count());
        const auto left =
            std::chrono::duration_cast<milliseconds>(start + request.totalTimeout - Clock::now());
        // With totalTimeout 30000 and 12000 milliseconds gone, a read time-out of 30000 becomes
        // 18000, while one of 5000 stays 5000. A time-out of zero takes all that is left.
        const auto bounded = timeout.count() > 0 ? std::min(timeout, left) : left;
        // At least 1, even past the deadline: 0 would switch the time-out off. The overrun itself
        // is reported by checkDeadline.
        return static_cast<int>(std::max<long long>(bounded.count(), 1));
    }

    // Shortened waits alone do not say which limit ran out. Calling this ahead of the other
    // failure texts makes an exhausted total limit show up as such, not as a connection or read
    // time-out.
    void checkDeadline() const {
        if (hasDeadline() && Clock::now() - start >= request.totalTimeout)
            throw TransportError("The exchange took longer than " +
                                 std::to_string(request.totalTimeout.count()) + " milliseconds");
    }
};

// Called from inside WinHTTP: nothing in it may throw.
void CALLBACK onStatus(HINTERNET, DWORD_PTR context, DWORD status, void* information,
                       DWORD length) noexcept {
    // The context is the Exchange pointer that configure() stored. Flags are added with OR, so a
    // second report does not wipe out the first.
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 &&
        information != nullptr && length >= sizeof(DWORD)) {
        reinterpret_cast<Exchange*>(context)->secureFailure |=
            *static_cast<const DWORD*>(information);
    }
}

// One call of send() runs the whole exchange in a fixed order: options and headers go onto the
// request handle before it is sent, the issuer is checked before the answer is awaited, and the
// head is read before the body. The object itself holds only what the constructor set, which is
// why several threads can use it at once.
class WinHttpClient final : public HttpClient {
public:
    explicit WinHttpClient(HttpClientOptions options) : options_(std::move(options)) {
        // The file is read once, here. A later change to it has no effect on this client, and a
        // failure to read it surfaces with the first request rather than in the constructor.
        if (!options_.caFile.empty())
            trusted_ = readCaFile(options_.caFile);
    }

    HttpResponse send(const HttpRequest& request) override {
        // Declared before the handles, so destroyed after them: the request handle carries a
        // pointer to it for onStatus.
        Exchange exchange(request);
        // An unusable CA file fails the request. Going on with an empty list would skip
        // checkIssuer and quietly accept every issuer in the system's store.
        if (!options_.caFile.empty() && trusted_.empty())
            throw TransportError("No CA certificate could be read from " + options_.caFile);

        const std::wstring url = wide(request.url);
        URL_COMPONENTS parts{};
        parts.dwStructSize = sizeof parts;
        // A length of -1 asks WinHttpCrackUrl for pointers into `url` instead of copies. These
        // pieces are not null-terminated, so they are copied below by length, and `url` has to
        // stay alive until then.
        parts.dwHostNameLength = static_cast<DWORD>(-1);
        parts.dwUrlPathLength = static_cast<DWORD>(-1);
        parts.dwExtraInfoLength = static_cast<DWORD>(-1);
        if (!WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &parts) ||
            (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP))
            throw TransportError("The address is not an http or https URL");
        const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
        // Path and query come as separate pieces and are joined again: "/v1/items" and "?limit=5"
        // give "/v1/items?limit=5". A URL that has neither asks for "/".
        std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
        target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
        if (target.empty())
            target = L"/";
        const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
        const std::string hostName = narrow(host);

        // No agent text: the request carries only the caller's headers.
        Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                   WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
        if (session.h == nullptr)
            fail("HTTPS set-up failed", GetLastError());
        Handle connection(WinHttpConnect(session.h, host.c_str(), parts.nPort, 0));
        if (connection.h == nullptr)
            fail("HTTPS set-up failed", GetLastError());
        const std::wstring method = wide(request.method);
        Handle handle(WinHttpOpenRequest(connection.h, method.c_str(), target.c_str(), nullptr,
                                         WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                         secure ? WINHTTP_FLAG_SECURE : 0));
        if (handle.h == nullptr)
            fail("HTTPS set-up failed", GetLastError());

        // The redirect, cookie and callback settings have to be in place before the request is
        // sent, since they govern what happens during sending and receiving.
        configure(handle.h, exchange);
        addHeaders(handle.h, request);

        // Connecting covers the TLS handshake, which waits for the server as a read would.
        // Some WinHTTP builds (Wine's) fix the socket's wait when they connect, for the answer's
        // head as well: so it is the shorter of the two from the start.
        const int connect = exchange.within(request.connectTimeout);
        // With the defaults both are 30000. With a connect time-out of 10000 and a read time-out
        // of 3000, the first wait is 3000, and that is also the number given in the time-out text
        // below.
        const int firstWait = std::min(connect, exchange.within(request.readTimeout));
        setTimeouts(handle.h, connect, connect, exchange.within(request.readTimeout), firstWait);
        setOption(handle.h, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(firstWait));
        // WinHttpSendRequest takes a pointer to non-const data. The session is synchronous, so the
        // body is needed only during the call.
        auto* body =
            request.body.empty() ? WINHTTP_NO_REQUEST_DATA : const_cast<char*>(request.body.data());
        const auto bodySize = static_cast<DWORD>(request.body.size());
        if (!WinHttpSendRequest(handle.h, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body, bodySize,
                                bodySize, 0)) {
            // Saved at once, because any later system call may overwrite the thread's last error.
            const DWORD error = GetLastError();
            exchange.checkDeadline();
            if (isTimeOut(error))
                throw TransportError("No connection to " + hostName + " within " +
                                     std::to_string(firstWait) + " milliseconds");
            failSending(handle.h, exchange, error, hostName);
        }
        // This has to wait until sending has succeeded, as there is no server certificate before
        // the handshake. Plain http has none at all.
        if (secure && !trusted_.empty())
            checkIssuer(handle.h, hostName);

        // Replaces the first wait with the real read time-out, cut down to what the time spent on
        // connecting and sending has left of the total.
        setReceiveTimeout(handle.h, exchange);
        if (!WinHttpReceiveResponse(handle.h, nullptr)) {
            const DWORD error = GetLastError();
            failReceiving(exchange, error, hostName);
        }

        HttpResponse response;
        response.status = static_cast<int>(queryNumber(handle.h, WINHTTP_QUERY_STATUS_CODE));
        response.headers = parseHeaderBlock(headerBytes(rawHeaders(handle.h)));
        // Only a request that began on HTTPS has anything to lose by a redirect. Checking before
        // readBody means that no body of a refused answer is read.
        if (secure && request.followRedirects)
            refuseDowngrade(handle.h, response);
        readBody(handle.h, exchange, response);
        return response;
    }

private:
    [[noreturn]] static void fail(const std::string& what, DWORD error) {
        throw TransportError(what + ": " + systemMessage(error));
    }

    static void setOption(HINTERNET handle, DWORD option, DWORD value) {
        if (!WinHttpSetOption(handle, option, &value, sizeof value))
            fail("HTTPS set-up failed", GetLastError());
    }

    static void setTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive) {
        if (!WinHttpSetTimeouts(handle, resolve, connect, send, receive))
            fail("HTTPS set-up failed", GetLastError());
    }

    // Sets the wait for the head and the wait for body data together. It is called again before
    // each piece of the body, so the wait shrinks as the deadline comes nearer.
    static void setReceiveTimeout(HINTERNET handle, const Exchange& exchange) {
        const int read = exchange.within(exchange.request.readTimeout);
        setOption(handle, WINHTTP_OPTION_RECEIVE_TIMEOUT, static_cast<DWORD>(read));
        setOption(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, static_cast<DWORD>(read));
    }

    static void configure(HINTERNET handle, Exchange& exchange) {
        const HttpRequest& request = exchange.request;
        // The flags switch features off, so cookies and redirects are disabled unless the request
        // asks for them. Keep-alive is always off, because the connection is closed with the
        // request.
        DWORD disabled = WINHTTP_DISABLE_KEEP_ALIVE;
        if (!request.cookies)
            disabled |= WINHTTP_DISABLE_COOKIES;
        if (!request.followRedirects)
            disabled |= WINHTTP_DISABLE_REDIRECTS;
        setOption(handle, WINHTTP_OPTION_DISABLE_FEATURE, disabled);
        // Every request has a connection of its own, on which HTTP/2 would add only its preface
        // and settings frames. A system that does not know the option speaks HTTP/1.1 anyway.
        DWORD protocols = 0;
        // The result is ignored on purpose, unlike that of setOption: a system that lacks the
        // option must not fail the request.
        WinHttpSetOption(handle, WINHTTP_OPTION_ENABLE_HTTP_PROTOCOL, &protocols, sizeof protocols);
        if (request.followRedirects) {
            setOption(handle, WINHTTP_OPTION_MAX_HTTP_AUTOMATIC_REDIRECTS, maxRedirects);
            // The default already, said outright; refuseDowngrade checks the outcome as well.
            DWORD policy = WINHTTP_OPTION_REDIRECT_POLICY_DISALLOW_HTTPS_TO_HTTP;
            WinHttpSetOption(handle, WINHTTP_OPTION_REDIRECT_POLICY, &policy, sizeof policy);
        }

        // What is stored is the address of the Exchange, not a copy; onStatus casts it back to
        // write secureFailure.
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&exchange);
        if (!WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context))
            fail("HTTPS set-up failed", GetLastError());
        // The flag limits the callback to secure failures, the one status that onStatus acts on.
        WinHttpSetStatusCallback(handle, onStatus, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);
    }

    // The request's headers exactly, in order.
    static void addHeaders(HINTERNET handle, const HttpRequest& request) {
        for (const auto& [name, value] : request.headers) {
            // Checked before name and value are joined into one line, after which the two could no
            // longer be told apart.
            requireSendableHeader(name, value);
            const std::wstring line = headerText(name + ": " + value);
            if (!WinHttpAddRequestHeaders(handle, line.c_str(), static_cast<DWORD>(line.size()),
                                          WINHTTP_ADDREQ_FLAG_ADD))
                fail("The request header " + name + " was refused", GetLastError());
        }
    }

    [[noreturn]] static void failSending(HINTERNET handle, const Exchange& exchange, DWORD error,
                                         const std::string& host) {
        // Three sources are asked in turn, from the most direct to the most laborious: the flags
        // from the callback, the error code, and a chain built anew from the server's certificate.
        // The last is tried only for the two general TLS errors, where the code itself does not
        // tell the cause.
        std::string cause = certificateCause(exchange.secureFailure);
        if (cause.empty())
            cause = certificateCauseOfError(error);
        if (cause.empty() &&
            (error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR))
            cause = certificateCauseOfChain(handle, host);
        if (!cause.empty())
            throw TransportError(cause + " (" + host + ")");
        if (error == ERROR_WINHTTP_SECURE_FAILURE || error == ERROR_WINHTTP_SECURE_CHANNEL_ERROR)
            throw TransportError("The TLS connection to " + host +
                                 " failed: the server's certificate was refused or the handshake "
                                 "failed (" +
                                 systemMessage(error) + ")");
        fail("No connection to " + host, error);
    }

    [[noreturn]] static void failReceiving(const Exchange& exchange, DWORD error,
                                           const std::string& host) {
        // First the total limit, then the read time-out, then the system's text: a wait shortened
        // by the deadline would otherwise be reported with the full readTimeout, which never
        // passed.
        exchange.checkDeadline();
        if (isTimeOut(error))
            throw TransportError("No answer data for " +
                                 std::to_string(exchange.request.readTimeout.count()) +
                                 " milliseconds");
        fail("No answer from " + host, error);
    }

    // A redirect from HTTPS to plain HTTP fails the request, as it does with libcurl: the answer
    // would come unauthenticated. WinHTTP either stops at such a redirect or, in builds that
    // follow it, ends at an http address.
    static void refuseDowngrade(HINTERNET handle, const HttpResponse& response) {
        // Five characters including the colon are enough to tell the schemes apart: "https" has an
        // s where "http:" has the colon. A relative Location does not match and so is not taken
        // for a downgrade.
        const auto plain = [](std::string_view url) {
            return url.size() >= 5 && equalsIgnoringAsciiCase(url.substr(0, 5), "http:");
        };
        // The case where WinHTTP stopped at the redirect and handed it over as the answer.
        if (response.status >= 300 && response.status < 400 && plain(response.header("Location")))
            throw TransportError("A redirect from HTTPS to plain HTTP is not followed");
        DWORD size = 0;
        // The case where it was followed: the option holds the address the request ended at. This
        // first call only fetches the size, in bytes.
        WinHttpQueryOption(handle, WINHTTP_OPTION_URL, nullptr, &size);
        if (size == 0)
            return;
        std::wstring url(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(url.size() * sizeof(wchar_t));
        // Reading through c_str() ends the text at its first null character, so the spare room in
        // the buffer does not become part of the address.
        if (WinHttpQueryOption(handle, WINHTTP_OPTION_URL, url.data(), &size) &&
            plain(narrow(std::wstring_view(url.c_str()))))
            throw TransportError("A redirect from HTTPS to plain HTTP is not followed");
    }

    // The trusted CA file narrows the system's store: the chain the system built and verified
    // must also end at one of the file's certificates.
    void checkIssuer(HINTERNET handle, const std::string& host) const {
        PCCERT_CONTEXT server = nullptr;
        DWORD size = sizeof server;
        if (!WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &server, &size) ||
            server == nullptr)
            fail("The server's certificate could not be read", GetLastError());
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        const BOOL built = CertGetCertificateChain(nullptr, server, nullptr, server->hCertStore,
                                                   &para, 0, nullptr, &chain);
        bool trusted = false;
        if (built && chain != nullptr && chain->cChain > 0) {
            // The first simple chain starts at the server's own certificate and leads towards the
            // root.
            const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
            for (DWORD i = 0; i < simple->cElement && !trusted; ++i) {
                const CERT_CONTEXT* element = simple->rgpElement[i]->pCertContext;
                const std::string_view der(reinterpret_cast<const char*>(element->pbCertEncoded),
                                           element->cbCertEncoded);
                // Certificates are compared byte for byte in DER form, so PEM line breaks or
                // comments in the file make no difference. One match at any element of the chain
                // is enough and ends the loop.
                trusted = std::find(trusted_.begin(), trusted_.end(), der) != trusted_.end();
            }
        }
        // Both contexts are released before the verdict, since the throw below would otherwise
        // leave them behind.
        if (chain != nullptr)
            CertFreeCertificateChain(chain);
        CertFreeCertificateContext(server);
        if (!trusted)
            throw TransportError("The server's certificate is not signed by a CA of " +
                                 options_.caFile + " (" + host + ")");
    }

    static DWORD queryNumber(HINTERNET handle, DWORD query) {
        DWORD value = 0;
        DWORD size = sizeof value;
        // The number flag makes WinHTTP convert the header text itself, so the value arrives as a
        // DWORD and needs no parsing here.
        if (!WinHttpQueryHeaders(handle, query | WINHTTP_QUERY_FLAG_NUMBER,
                                 WINHTTP_HEADER_NAME_BY_INDEX, &value, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            fail("The answer has no status", GetLastError());
        return value;
    }

    static std::wstring rawHeaders(HINTERNET handle) {
        DWORD size = 0;
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                            WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
        // Asking without a buffer is meant to fail with exactly this error, and `size` then holds
        // the bytes needed. Any other error means there is no head to read.
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
            fail("The answer's head could not be read", GetLastError());
        // Sizes are in bytes here but in characters for the string, hence the divisions and
        // multiplications by sizeof(wchar_t).
        std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
        if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_RAW_HEADERS_CRLF,
                                 WINHTTP_HEADER_NAME_BY_INDEX, text.data(), &size,
                                 WINHTTP_NO_HEADER_INDEX))
            fail("The answer's head could not be read", GetLastError());
        // After success `size` no longer counts the terminating null, so this trims the text to
        // the header lines alone.
        text.resize(size / sizeof(wchar_t));
        return text;
    }

    static void readBody(HINTERNET handle, const Exchange& exchange, HttpResponse& response) {
        const std::size_t limit = exchange.request.maxBodyBytes;
        char buffer[readChunk];
        for (;;) {
            // Runs before every piece, so an answer whose pieces each arrive within the read
            // time-out still ends at the total limit.
            exchange.checkDeadline();
            setReceiveTimeout(handle, exchange);
            // Asking first what has come makes each read return at once with that much. A read
            // of a whole buffer may wait to fill it (Wine's does), so a body that trickles in
            // would never reach the deadline check.
            DWORD available = 0;
            if (!WinHttpQueryDataAvailable(handle, &available))
                failReceiving(exchange, GetLastError(), "the server");
            DWORD read = 0;
            if (available > 0 &&
                !WinHttpReadData(handle, buffer, std::min<DWORD>(available, sizeof buffer), &read))
                failReceiving(exchange, GetLastError(), "the server");
            // Reached with nothing available, which is how WinHTTP signals the end of the body;
            // `read` then keeps its 0.
            if (read == 0)
                break;
            // Tested before appending, so the kept body never exceeds the limit. With a limit of
            // 1048576, 1040000 bytes kept and 16384 read make 1056384, which is too long; exactly
            // 1048576 would pass.
            if (limit != 0 && response.body.size() + read > limit) {
                if (!exchange.request.answerOverLimit)
                    throw TransportError("The answer's body is longer than " +
                                         std::to_string(limit) + " bytes");
                response.body.clear();
                response.body.shrink_to_fit();
                response.bodyOverLimit = true;
                return; // the rest is left unread; closing the request drops the connection
            }
            response.body.append(buffer, read);
        }
        // WinHTTP ends a body quietly when the server closes inside it.
        const std::string announced = response.header("Content-Length");
        // A HEAD answer announces a length without sending a body, and with a content encoding the
        // announced length counts the encoded bytes, so neither is compared.
        if (!announced.empty() && exchange.request.method != "HEAD" &&
            response.header("Content-Encoding").empty()) {
            try {
                // An announced 5000 with 3200 bytes received is a broken answer. The
                // TransportError passes the catch below, being a runtime_error; only the errors of
                // stoull, for text that is no number or one too large, are logic_errors and leave
                // the body as it is.
                if (std::stoull(announced) > response.body.size())
                    throw TransportError("The connection closed inside the answer's body");
            } catch (const std::logic_error&) {
            }
        }
    }

    HttpClientOptions options_;
    // The certificates of the CA file in DER form, empty when no file is set. Requests on several
    // threads read it without a lock, so nothing may change it after the constructor.
    std::vector<std::string> trusted_;
};

} // namespace

std::unique_ptr<HttpClient> makePlatformHttpClient(const HttpClientOptions& options) {
    return std::make_unique<WinHttpClient>(options);
}

} // namespace tb
