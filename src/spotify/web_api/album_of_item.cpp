#include "spotify/web_api/album_of_item.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace tb {

namespace {
constexpr long kWantedSize = 300;

// A side's length as the answer gives it, or -1 (null, or not a number).
long sideOf(const JsonValue& image, const char* name) {
    const JsonValue side = image[name];
    if (side.absent() || side.isNull())
        return -1;
    const std::u16string text = side.text();
    long value = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9' || value > 100000)
            return -1;
        value = value * 10 + (c - u'0');
    }
    return text.empty() ? -1 : value;
}
} // namespace

AlbumOfItem albumOfItem(const JsonValue& item) {
    AlbumOfItem album;
    try {
        const JsonValue object = item["album"];
        if (!object.isObject())
            return album;
        if (const JsonValue name = object["name"]; !name.absent() && !name.isNull())
            album.name = name.text();
        const JsonValue images = object["images"];
        if (images.absent() || images.isNull())
            return album;
        long best = std::numeric_limits<long>::max();
        for (std::size_t i = 0, n = images.size(); i < n; ++i) {
            const JsonValue image = images.at(i);
            if (!image.isObject() || image["url"].absent())
                continue;
            // A picture of unknown size is taken only when no other says its size.
            const long side = std::max(sideOf(image, "width"), sideOf(image, "height"));
            const long distance =
                side < 0 ? std::numeric_limits<long>::max() - 1 : std::labs(side - kWantedSize);
            if (distance < best) {
                best = distance;
                album.pictureUrl = image["url"].text();
            }
        }
    } catch (const JsonReadError&) {
        // An album of another shape: the track is shown without it.
    }
    return album;
}

} // namespace tb
