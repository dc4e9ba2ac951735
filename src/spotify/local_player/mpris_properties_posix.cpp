#include "spotify/local_player/mpris_properties_posix.h"

#include "common/utf.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace tb {

namespace {

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantHolder = std::unique_ptr<GVariant, VariantUnref>;

// Some players wrap a value in a variant once more than the type says; a few levels are
// looked through, no more, so a value nested on purpose cannot make the reader dig forever.
VariantHolder unwrapped(GVariant* value) {
    VariantHolder held(g_variant_ref(value));
    for (int level = 0; level < 4 && g_variant_is_of_type(held.get(), G_VARIANT_TYPE_VARIANT);
         ++level)
        held.reset(g_variant_get_variant(held.get()));
    return held;
}

VariantHolder lookup(GVariant* dictionary, const char* key) {
    GVariant* value = g_variant_lookup_value(dictionary, key, nullptr);
    if (!value)
        return nullptr;
    VariantHolder raw(value);
    return unwrapped(raw.get());
}

// The text of a string value cut to the limit; the UTF-8 is cut first so that a huge value
// is not converted whole (D-Bus strings are valid UTF-8, and fromUtf8 copes if not).
std::u16string boundedText(GVariant* value) {
    gsize length = 0;
    const gchar* bytes = g_variant_get_string(value, &length);
    std::string_view utf8(bytes, length);
    if (utf8.size() > mprisMaxTextLength * 4) {
        std::size_t cut = mprisMaxTextLength * 4;
        while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
            --cut;
        utf8 = utf8.substr(0, cut);
    }
    std::u16string text = fromUtf8(utf8);
    if (text.size() > mprisMaxTextLength) {
        std::size_t cut = mprisMaxTextLength;
        if (text[cut - 1] >= 0xD800 && text[cut - 1] <= 0xDBFF)
            --cut;
        text.resize(cut);
    }
    return text;
}

bool isString(const VariantHolder& value) {
    return value && g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING);
}

std::u16string stringOf(GVariant* metadata, const char* key) {
    const VariantHolder value = lookup(metadata, key);
    return isString(value) ? boundedText(value.get()) : std::u16string();
}

// Empty names are left out: they would only leave an empty place between commas.
std::vector<std::u16string> artistsOf(GVariant* metadata) {
    std::vector<std::u16string> artists;
    const VariantHolder value = lookup(metadata, "xesam:artist");
    if (isString(value)) {
        if (std::u16string name = boundedText(value.get()); !name.empty())
            artists.push_back(std::move(name));
        return artists;
    }
    if (!value || !g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING_ARRAY))
        return artists;
    const gsize count = g_variant_n_children(value.get());
    for (gsize i = 0; i < count && artists.size() < mprisMaxArtists; ++i) {
        VariantHolder item(g_variant_get_child_value(value.get(), i));
        if (std::u16string name = boundedText(item.get()); !name.empty())
            artists.push_back(std::move(name));
    }
    return artists;
}

std::u16string artUrlOf(GVariant* metadata) {
    const VariantHolder value = lookup(metadata, "mpris:artUrl");
    if (!isString(value))
        return {};
    gsize length = 0;
    const gchar* bytes = g_variant_get_string(value.get(), &length);
    if (length > mprisMaxTextLength * 4)
        return {};
    std::u16string url = fromUtf8(std::string_view(bytes, length));
    return url.size() > mprisMaxTextLength ? std::u16string() : url;
}

// What the Spotify program says it plays. Its trackid names it: "/com/spotify/KIND/ID" in
// current versions, "spotify:KIND:ID" in older ones, sent as a plain string though MPRIS
// would have an object path; other players' ids say nothing of the kind.
enum class ItemKind { Unknown, Track, Episode, Ad };

// The start of a string or an object path, where an id or an address tells its kind; empty
// for anything else. Only the start is copied, however long the value.
std::string idStartOf(GVariant* metadata, const char* key) {
    constexpr gsize kept = 64;
    const VariantHolder value = lookup(metadata, key);
    if (!value || !(g_variant_is_of_type(value.get(), G_VARIANT_TYPE_STRING) ||
                    g_variant_is_of_type(value.get(), G_VARIANT_TYPE_OBJECT_PATH)))
        return {};
    gsize length = 0;
    const gchar* bytes = g_variant_get_string(value.get(), &length);
    return std::string(bytes, std::min(length, kept));
}

ItemKind kindOfTrackId(std::string_view id) {
    constexpr std::pair<std::string_view, char> shapes[] = {{"/com/spotify/", '/'},
                                                            {"spotify:", ':'}};
    for (const auto& [prefix, separator] : shapes) {
        if (!id.starts_with(prefix))
            continue;
        id.remove_prefix(prefix.size());
        const std::size_t end = id.find(separator);
        if (end == std::string_view::npos)
            return ItemKind::Unknown;
        const std::string_view kind = id.substr(0, end);
        if (kind == "track")
            return ItemKind::Track;
        if (kind == "episode")
            return ItemKind::Episode;
        if (kind == "ad")
            return ItemKind::Ad;
        return ItemKind::Unknown;
    }
    return ItemKind::Unknown;
}

bool urlNamesAnAd(std::string_view url) {
    return url.starts_with("https://open.spotify.com/ad/") ||
           url.starts_with("http://open.spotify.com/ad/");
}

// An ad whose ids do not say so still has the title the program gives every ad
// ("Advertisement"; "Spotify" in older versions), no album and track number 0.
bool looksLikeAnAd(GVariant* metadata, const LocalPlayerState& read) {
    if (!read.album.empty() || (read.title != u"Advertisement" && read.title != u"Spotify"))
        return false;
    const VariantHolder number = lookup(metadata, "xesam:trackNumber");
    return number && g_variant_is_of_type(number.get(), G_VARIANT_TYPE_INT32) &&
           g_variant_get_int32(number.get()) == 0;
}

ItemKind kindOf(GVariant* metadata, const LocalPlayerState& read) {
    const ItemKind named = kindOfTrackId(idStartOf(metadata, "mpris:trackid"));
    if (named == ItemKind::Ad || urlNamesAnAd(idStartOf(metadata, "xesam:url")) ||
        looksLikeAnAd(metadata, read))
        return ItemKind::Ad;
    // The program gives an episode no artists ([""] in some versions) and the show as its
    // album; only a trackid that names a track says otherwise.
    if (named == ItemKind::Unknown && read.artists.empty() && !read.album.empty())
        return ItemKind::Episode;
    return named;
}

} // namespace

void readMprisMetadata(GVariant* metadata, LocalPlayerState& state) {
    state.title.clear();
    state.artists.clear();
    state.album.clear();
    state.artUrl.clear();
    if (!metadata)
        return;
    const VariantHolder dictionary = unwrapped(metadata);
    if (!g_variant_is_of_type(dictionary.get(), G_VARIANT_TYPE_VARDICT))
        return;
    state.title = stringOf(dictionary.get(), "xesam:title");
    state.artists = artistsOf(dictionary.get());
    state.album = stringOf(dictionary.get(), "xesam:album");
    state.artUrl = artUrlOf(dictionary.get());
    switch (kindOf(dictionary.get(), state)) {
    case ItemKind::Episode:
        // The show stands where a track's artists do, as on the Web API's path.
        if (!state.album.empty())
            state.artists = {state.album};
        break;
    case ItemKind::Ad:
        // An ad is nothing the user plays: it reaches neither the line nor the cover.
        state.title.clear();
        state.artists.clear();
        state.album.clear();
        state.artUrl.clear();
        break;
    case ItemKind::Track:
    case ItemKind::Unknown:
        break;
    }
}

void applyMprisPlayerProperties(GVariant* properties, LocalPlayerState& state) {
    if (!properties || !g_variant_is_of_type(properties, G_VARIANT_TYPE_VARDICT))
        return;
    if (GVariant* metadata = g_variant_lookup_value(properties, "Metadata", nullptr)) {
        const VariantHolder held(metadata);
        readMprisMetadata(metadata, state);
    }
    if (const VariantHolder status = lookup(properties, "PlaybackStatus")) {
        const std::string_view text =
            isString(status) ? g_variant_get_string(status.get(), nullptr) : "";
        state.playing = text == "Playing";
        state.stopped = text == "Stopped";
    }
}

} // namespace tb
