/*
 * Finds a header by a case-blind scan and returns its value as a copy.
 */
#include "spotify/http_client.h"

#include <algorithm>
#include <cctype>

namespace tb {

std::string HttpResponse::header(const std::string& name) const {
    auto same = [&](const std::string& key) {
        return std::equal(key.begin(), key.end(), name.begin(), name.end(), [](char a, char b) {
            // tolower is undefined for negative values other than EOF, which a plain char may
            // hold.
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    };
    for (const auto& [key, value] : headers)
        if (same(key))
            return value;
    return {};
}

} // namespace tb
