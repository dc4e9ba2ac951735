/*
 * Feeds a table of JSON track items to albumOfItem and compares the album name and picture URL it
 * returns. Each row is parsed by itself, so a missing, null or oddly shaped album is checked to
 * give empty text or a partial result instead of a failure.
 */
#include "common/utf.h"
#include "spotify/web_api/album_of_item.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

struct AlbumCase {
    const char* what;
    const char* item;
    std::u16string name, picture;
};

TEST(AlbumOfItem, NameAndThePictureClosestTo300PixelsWhateverElseTheAnswerHolds) {
    // Offered 640 and 64, the distances from 300 are 340 and 236, so the smaller picture wins.
    // Where images is an object rather than an array, the name is still expected and the picture
    // is empty.
    const AlbumCase cases[] = {
        {"the usual three sizes",
         R"({"album":{"name":"Pastel Blues","images":[{"url":"https://i/640","height":640,"width":640},
            {"url":"https://i/300","height":300,"width":300},{"url":"https://i/64","height":64,"width":64}]}})",
         u"Pastel Blues", u"https://i/300"},
        {"nearest wins, below or above", R"({"album":{"name":"A","images":[
            {"url":"https://i/640","height":640,"width":640},{"url":"https://i/64","height":64,"width":64}]}})",
         u"A", u"https://i/64"},
        {"a size unknown is taken only alone",
         R"({"album":{"name":"A","images":[{"url":"https://i/x","height":null,"width":null}]}})",
         u"A", u"https://i/x"},
        {"a local file's album without images", R"({"album":{"name":"Manic","images":[]}})",
         u"Manic", u""},
        {"no album", R"({"name":"Episode"})", u"", u""},
        {"an album of another shape", R"({"album":{"name":"A","images":{"url":"https://i/1"}}})",
         u"A", u""},
        {"album null", R"({"album":null})", u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const JsonDocument document(c.item);
        const AlbumOfItem album = albumOfItem(document.root());
        EXPECT_EQ(album.name, c.name);
        EXPECT_EQ(album.pictureUrl, c.picture);
    }
}

} // namespace
} // namespace tb
