// The album of a currently-playing item, for the outputs that show it: its name and the
// picture to use as the cover.
#pragma once

#include "spotify/web_api/json_reading.h"

#include <string>

namespace tb {

struct AlbumOfItem {
    std::u16string name;
    std::u16string pictureUrl; // of the image closest to 300 pixels; empty when it has none
};

// What the item's "album" says; whatever is missing or of another shape stays empty, so a
// track is shown all the same.
AlbumOfItem albumOfItem(const JsonValue& item);

} // namespace tb
