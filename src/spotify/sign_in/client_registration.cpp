/*
 * Finds the client ID and secret the program signs in with, from the environment or else from
 * client.ini, and stores a new ID in that file. Reading and writing share clientRegistrationPath
 * and the same "name=value" form, with blanks around the name ignored. An ID typed by hand can
 * pass through clientIdFrom first, since storeClientId writes what it gets without checking it.
 */
#include "spotify/sign_in/client_registration.h"

#include "common/app_error.h"
#include "common/config_folder.h"
#include "common/trim.h"
#include "common/utf.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tb {

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

std::u16string clientIdFrom(std::u16string_view text) {
    constexpr std::u16string_view kBlanks = u" \t\r\n";
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::u16string_view::npos)
        return {};
    text = text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
    // Exactly 32 hexadecimal digits count as an ID; anything else gives an empty string. Capitals
    // are lowered, so "AB" and "ab" inside an ID end up the same.
    if (text.size() != 32)
        return {};
    std::u16string id;
    for (const char16_t c : text) {
        if (!isHexDigit(c))
            return {};
        id.push_back(c >= u'A' && c <= u'F' ? static_cast<char16_t>(c - u'A' + u'a') : c);
    }
    return id;
}

void storeClientId(const std::u16string& clientId) {
    const std::string path = clientRegistrationPath();
    // The new line goes first because loadClientRegistration takes the first client_id it finds:
    // it wins even over a second old one, which the loop below keeps. Other lines, the secret
    // among them, are carried over in order.
    std::string contents = "client_id=" + toUtf8(clientId) + "\n";
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool replaced = false;
    while (in && std::getline(in, line)) {
        const auto eq = line.find('=');
        if (!replaced && eq != std::string::npos &&
            trimBlanksAndLineEnds(std::string_view(line).substr(0, eq)) == "client_id") {
            replaced = true;
            continue;
        }
        contents += line + "\n";
    }
    in.close();
    try {
        writeOwnerOnlyFile(path, contents);
    } catch (const std::exception& e) {
        throw AppError(fromUtf8("The Client ID could not be stored in " + path + ": " + e.what()));
    }
}

std::string clientRegistrationPath() {
    return programConfigFile("client.ini");
}

int redirectPort() {
    const std::string port = env("TUNEBEACON_REDIRECT_PORT");
    char* end = nullptr;
    const long value = std::strtol(port.c_str(), &end, 10);
    // The whole text must be a number from 1 to 65535: "8080" is taken, while "8080x", "0" and
    // "70000" fall back to 9090.
    if (!port.empty() && end && *end == '\0' && value > 0 && value < 65536)
        return static_cast<int>(value);
    return 9090;
}

ClientRegistration loadClientRegistration() {
    ClientRegistration r;
    r.clientId = fromUtf8(trimBlanksAndLineEnds(env("TUNEBEACON_CLIENT_ID")));
    r.clientSecret = fromUtf8(trimBlanksAndLineEnds(env("TUNEBEACON_CLIENT_SECRET")));
    // An ID from the environment settles it: the file isn't opened, so its secret is never paired
    // with an ID from elsewhere.
    if (!r.clientId.empty())
        return r;

    const std::string path = clientRegistrationPath();
    std::ifstream in(path);
    std::string line, secret;
    while (in && std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        const std::string_view text = line;
        const std::string_view key = trimBlanksAndLineEnds(text.substr(0, eq));
        const std::string value(trimBlanksAndLineEnds(text.substr(eq + 1)));
        if (key == "client_id" && r.clientId.empty())
            r.clientId = fromUtf8(value);
        else if (key == "client_secret" && secret.empty())
            secret = value;
    }
    // The file's permissions matter only once it holds a secret; with just a client_id it may be
    // readable by others.
    if (secret.empty())
        return r;
    if (!onlyOwnerCanRead(path)) {
        r.problem = fromUtf8("The client secret in " + path +
                             " can be read by other users, so it was not used. Make the file "
                             "private, for example with: chmod 600 " +
                             path);
        // The ID is still returned along with the problem; only the file's secret is held back.
        return r;
    }
    r.clientSecret = fromUtf8(secret);
    return r;
}

} // namespace tb
