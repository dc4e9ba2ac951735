/*
 * Looks up answer headers, takes the CA file setting from the environment and explains in words
 * why such a file is unusable. The check reports its finding as text and leaves it to the caller
 * what to do about it.
 */
#include "spotify/transport/http_client.h"

#include "common/ascii_case.h"
#include "common/utf.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tb {

std::string HttpResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringAsciiCase(key, name))
            return value;
    }
    return {};
}

HttpClientOptions httpClientOptionsFromEnvironment() {
    HttpClientOptions options;
    if (const char* caFile = std::getenv("TUNEBEACON_CA_FILE"))
        options.caFile = caFile;
    return options;
}

std::u16string caFileProblem(const HttpClientOptions& options) {
    if (options.caFile.empty())
        return {};
    const std::filesystem::path path(fromUtf8(options.caFile));
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Stays empty only when every check below passes. The peek forces a real read, since a file
    // may open and still fail to read; an empty file merely reaches its end and passes.
    std::u16string why;
    if (error)
        why = fromUtf8(error.message());
    else if (std::filesystem::is_directory(status))
        why = u"it is a folder";
    else if (std::ifstream file(path, std::ios::binary); !file || (file.peek(), file.bad()))
        why = u"it cannot be opened";
    if (why.empty())
        return {};
    return u"TUNEBEACON_CA_FILE names \"" + fromUtf8(options.caFile) +
           u"\", which cannot be read (" + why + u"), so every HTTPS request will fail";
}

} // namespace tb
