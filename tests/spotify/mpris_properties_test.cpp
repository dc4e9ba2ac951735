// What a player's MPRIS properties become, whatever the player sends: no bus is needed, the
// values are built as GDBus hands them over.
#include "spotify/local_player/mpris_properties_posix.h"
#include "spotify/local_player_test_support.h"
#include "spotify/spotify_program_metadata.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace tb {
namespace {

// Turns GVariant text into a value and hands it to readMprisMetadata or
// applyMprisPlayerProperties, then compares the whole resulting state with the expected one. Most
// tests are tables whose rows start from earlier(), a state with every text filled, so a field
// that is wrongly kept shows up as an "Old" value. withTrack builds the expectation from that same
// state, so the flags a row does not mention must survive too. Values are reference counted, and
// the holder gives back its one reference when it goes out of scope.
struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using VariantHolder = std::unique_ptr<GVariant, VariantUnref>;

// g_variant_parse returns a full reference, not a floating one, so the holder can adopt it without
// sinking it. The type is left to the text, which is why an empty dictionary has to be written
// with its type, as in @a{sv} {}. Bad text is reported as a failure that does not end the test.
VariantHolder parsed(const char* text) {
    GVariant* value = g_variant_parse(nullptr, text, nullptr, nullptr, nullptr);
    if (!value)
        ADD_FAILURE() << "no GVariant text: " << text;
    return VariantHolder(value);
}

// A state that already holds a track, so that what is not replaced shows.
LocalPlayerState earlier() {
    // The values go by position: present, playing, title, artists, album, artUrl. The flags
    // stopped and titleOnly are not given and keep their defaults, so a new field belongs after
    // these or this line has to change with it.
    return {true, true, u"Old title", {u"Old artist"}, u"Old album", u"https://old.example/a"};
}

// Replaces all four track fields and leaves the flags of earlier() alone: expecting withTrack(u"",
// {}, u"", u"") means the old track is gone while present and playing are still true.
LocalPlayerState withTrack(std::u16string title, std::vector<std::u16string> artists,
                           std::u16string album, std::u16string artUrl) {
    LocalPlayerState state = earlier();
    state.title = std::move(title);
    state.artists = std::move(artists);
    state.album = std::move(album);
    state.artUrl = std::move(artUrl);
    return state;
}

TEST(MprisMetadata, ReadsWhatIsThereAndTakesNothingOfAnotherType) {
    // A key that is absent or of the wrong type empties its field; it does not keep the old value.
    // So int32 7 as a title gives an empty title, and 'just a string' in place of the dictionary
    // empties all four fields. Extra variant layers are looked through: <<'Deep'>> still reads as
    // Deep. A lone string counts as a list of one artist, and empty names are dropped without
    // disturbing the order of the rest.
    const struct {
        const char* name;
        const char* metadata;
        LocalPlayerState expected;
    } cases[] = {
        {"a whole track",
         "{'mpris:trackid': <objectpath '/t/1'>, 'xesam:title': <'Title'>,"
         " 'xesam:artist': <['First', 'Second', 'Third']>, 'xesam:album': <'Album'>,"
         " 'mpris:artUrl': <'https://i.example/cover.jpg'>}",
         withTrack(u"Title", {u"First", u"Second", u"Third"}, u"Album",
                   u"https://i.example/cover.jpg")},
        {"no keys at all", "@a{sv} {}", withTrack(u"", {}, u"", u"")},
        {"every value of another type",
         "{'xesam:title': <int32 7>, 'xesam:artist': <[int32 1, 2]>, 'xesam:album': <['x']>,"
         " 'mpris:artUrl': <true>}",
         withTrack(u"", {}, u"", u"")},
        {"one artist as a lone string", "{'xesam:artist': <'Solo'>}",
         withTrack(u"", {u"Solo"}, u"", u"")},
        {"empty artists left out", "{'xesam:artist': <['', 'A', '', 'B', '']>}",
         withTrack(u"", {u"A", u"B"}, u"", u"")},
        {"values wrapped once more", "{'xesam:title': <<'Deep'>>, 'xesam:artist': <<['X']>>}",
         withTrack(u"Deep", {u"X"}, u"", u"")},
        {"the whole dictionary wrapped", "<{'xesam:title': <'Boxed'>}>",
         withTrack(u"Boxed", {}, u"", u"")},
        {"no dictionary", "'just a string'", withTrack(u"", {}, u"", u"")},
        {"a dictionary of another kind", "{'xesam:title': 'not in a variant'}",
         withTrack(u"", {}, u"", u"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VariantHolder metadata = parsed(c.metadata);
        // A fresh state for each row, so that no row can pass on what an earlier one left behind.
        LocalPlayerState state = earlier();
        readMprisMetadata(metadata.get(), state);
        EXPECT_EQ(state, c.expected);
    }
}

// The Spotify program's episodes name their show as their artist; its ads count as nothing
// playing, whichever of its signs tells them: the trackid (a string or an object path), the
// address, or the title, album and track number it gives every ad.
TEST(MprisMetadata, SpotifyProgramsEpisodesShowTheirShowAndItsAdsNothing) {
    // An ad empties the track fields but does not touch playing, which stays true from earlier():
    // metadata alone never decides the playback status in these tests.
    const LocalPlayerState nothing = withTrack(u"", {}, u"", u"");
    // What the handwritten episode rows share. They give no cover, so the old artUrl must be gone,
    // and the show's name appears both as the artist and as the album.
    const LocalPlayerState episode =
        withTrack(u"Tools That Outlive Us", {u"The Quiet Workshop"}, u"The Quiet Workshop", u"");
    // The first rows use whole sets of metadata from spotify_program. The next ones leave a single
    // sign to decide: a trackid containing /episode/ makes the show the artist even though Ana
    // Reyes is named, while one containing /track/ keeps an empty artist list empty. The last
    // three are near misses of the ad's look, which is a known title, an empty album and track
    // number 0: one names an album, one has number 2 and one has no number. All three also name an
    // artist, and all must stay ordinary tracks.
    const struct {
        const char* name;
        const char* metadata;
        LocalPlayerState expected;
    } cases[] = {
        {"a track", spotify_program::track,
         withTrack(u"Harbour Lights", {u"Mara Quell", u"The Low Tides"}, u"Saltwater Hours",
                   u"https://i.scdn.co/image/ab67616d0000b27315ebbedaacef61af244262a8")},
        {"a track, older version", spotify_program::olderTrack,
         withTrack(u"Northbound", {u"Odile Brandt"}, u"Night Ferry",
                   u"https://open.spotify.com/image/ab67616d0000b2738863bc11d2aa12b54f5aeb36")},
        {"an episode", spotify_program::episode,
         withTrack(u"Tools That Outlive Us", {u"The Quiet Workshop"}, u"The Quiet Workshop",
                   u"https://i.scdn.co/image/ab6765630000ba8a9c1d0e5b2f4a7c3e8d6b0f12")},
        {"an episode, older version", spotify_program::olderEpisode,
         withTrack(u"The Marsh in Winter", {u"Field Notes Weekly"}, u"Field Notes Weekly",
                   u"https://open.spotify.com/image/ab6765630000ba8a41e2d1c0b9a8f7e6d5c4b3a2")},
        {"an ad", spotify_program::ad, nothing},
        {"an ad, older version", spotify_program::olderAd, nothing},

        {"an episode told by its trackid, an object path, though an artist is named",
         "{'mpris:trackid': <objectpath '/com/spotify/episode/5Xt5DXGzch68nYYamXrNxZ'>,"
         " 'xesam:title': <'Tools That Outlive Us'>, 'xesam:artist': <['Ana Reyes']>,"
         " 'xesam:album': <'The Quiet Workshop'>}",
         episode},
        {"an episode told by no trackid, only by its empty artist and its show",
         "{'xesam:title': <'Tools That Outlive Us'>, 'xesam:artist': <['']>,"
         " 'xesam:album': <'The Quiet Workshop'>}",
         episode},
        {"a track without artists, its trackid a string: its album stays an album",
         "{'mpris:trackid': <'/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC'>,"
         " 'xesam:title': <'Harbour Lights'>, 'xesam:artist': <['']>,"
         " 'xesam:album': <'Saltwater Hours'>}",
         withTrack(u"Harbour Lights", {}, u"Saltwater Hours", u"")},
        {"a track without artists, its trackid an object path",
         "{'mpris:trackid': <objectpath '/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC'>,"
         " 'xesam:title': <'Harbour Lights'>, 'xesam:album': <'Saltwater Hours'>}",
         withTrack(u"Harbour Lights", {}, u"Saltwater Hours", u"")},

        {"an ad told by its trackid alone, an object path",
         "{'mpris:trackid': <objectpath '/com/spotify/ad/8f3c2a1e6b9d4c7a0e5f1b2d3c4a5e6f'>,"
         " 'xesam:title': <'Fresh Deals'>, 'xesam:artist': <['Grocer']>,"
         " 'xesam:album': <'Weekly'>, 'mpris:artUrl': <'https://i.scdn.co/image/ad'>}",
         nothing},
        {"an ad told by its address alone",
         "{'xesam:title': <'Fresh Deals'>, 'xesam:artist': <['Grocer']>,"
         " 'xesam:album': <'Weekly'>, 'mpris:artUrl': <'https://i.scdn.co/image/ad'>,"
         " 'xesam:url': <'https://open.spotify.com/ad/8f3c2a1e6b9d4c7a0e5f1b2d3c4a5e6f'>}",
         nothing},
        {"an ad told by its look alone",
         "{'xesam:title': <'Advertisement'>, 'xesam:album': <''>, 'xesam:artist': <['']>,"
         " 'xesam:trackNumber': <int32 0>, 'mpris:artUrl': <'https://i.scdn.co/image/ad'>}",
         nothing},
        {"an ad told by its look alone, older version",
         "{'xesam:title': <'Spotify'>, 'xesam:album': <''>, 'xesam:artist': <['']>,"
         " 'xesam:trackNumber': <int32 0>}",
         nothing},

        {"a song called Advertisement on an album",
         "{'xesam:title': <'Advertisement'>, 'xesam:album': <'Billboards'>,"
         " 'xesam:artist': <['Neon Vale']>, 'xesam:trackNumber': <int32 0>}",
         withTrack(u"Advertisement", {u"Neon Vale"}, u"Billboards", u"")},
        {"a single called Spotify with a track number",
         "{'xesam:title': <'Spotify'>, 'xesam:album': <''>, 'xesam:artist': <['Neon Vale']>,"
         " 'xesam:trackNumber': <int32 2>}",
         withTrack(u"Spotify", {u"Neon Vale"}, u"", u"")},
        {"another player's Advertisement, without a track number",
         "{'xesam:title': <'Advertisement'>, 'xesam:album': <''>,"
         " 'xesam:artist': <['Neon Vale']>}",
         withTrack(u"Advertisement", {u"Neon Vale"}, u"", u"")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VariantHolder metadata = parsed(c.metadata);
        LocalPlayerState state = earlier();
        readMprisMetadata(metadata.get(), state);
        EXPECT_EQ(state, c.expected);
    }
}

TEST(MprisMetadata, KeepsBoundedTextsAndArtists) {
    // Filled here but ended inside read, which takes it by reference. Ending a builder uses it up,
    // so it must be initialised again before read is called a second time.
    GVariantBuilder artists;
    g_variant_builder_init(&artists, G_VARIANT_TYPE_STRING_ARRAY);
    for (int i = 0; i < 1000; ++i)
        g_variant_builder_add(&artists, "s", ("Artist " + std::to_string(i)).c_str());
    // The limit falls inside the last character, which takes two UTF-16 code units.
    const std::string cutTitle = std::string(mprisMaxTextLength - 1, 't') + "\U0001F600";
    // Five times the limit in one-unit characters, so the cut must land exactly on the limit.
    const std::string longAlbum(5 * mprisMaxTextLength, 'a');
    // The prefix has 18 characters, and 18 + 1006 = 1024, the longest address that still fits.
    const std::string fittingUrl = "https://i.example/" + std::string(1006, 'u');
    // Ties the handwritten 1006 to the constant: if the limit changes, the test stops here and
    // does not go on with an address that no longer sits on the boundary.
    ASSERT_EQ(fittingUrl.size(), mprisMaxTextLength);

    // Builds a dictionary of the a{sv} kind from the given title and address, plus the shared
    // album and artists, and returns what is read from it.
    const auto read = [&](const std::string& title, const std::string& url) {
        GVariantBuilder metadata;
        g_variant_builder_init(&metadata, G_VARIANT_TYPE_VARDICT);
        // The new string is floating and the builder takes it over when it boxes it as the v of
        // {sv}, so nothing has to be released here.
        g_variant_builder_add(&metadata, "{sv}", "xesam:title",
                              g_variant_new_string(title.c_str()));
        g_variant_builder_add(&metadata, "{sv}", "xesam:album",
                              g_variant_new_string(longAlbum.c_str()));
        g_variant_builder_add(&metadata, "{sv}", "mpris:artUrl", g_variant_new_string(url.c_str()));
        g_variant_builder_add(&metadata, "{sv}", "xesam:artist", g_variant_builder_end(&artists));
        // g_variant_builder_end returns a floating reference. Sinking it makes it a full one that
        // the holder owns; without that, the holder would release a reference it never took.
        const VariantHolder value(g_variant_ref_sink(g_variant_builder_end(&metadata)));
        // A default state is enough here, since the lengths are what is checked and not what gets
        // replaced.
        LocalPlayerState state;
        readMprisMetadata(value.get(), state);
        return state;
    };

    // The title is 1023 letters and a character of two code units, 1025 in all against a limit of
    // 1024.
    const LocalPlayerState state = read(cutTitle, fittingUrl);
    // An assertion, because front and back below need a list that is not empty.
    ASSERT_EQ(state.artists.size(), mprisMaxArtists);
    EXPECT_EQ(state.artists.front(), u"Artist 0");
    // Of Artist 0 to Artist 999 the first 64 are kept in order, so the last one is number 63.
    EXPECT_EQ(state.artists.back(), u"Artist 63");
    // A plain cut at 1024 units would leave the first half of the surrogate pair at the end. The
    // whole character is dropped, which leaves 1023 units.
    EXPECT_EQ(state.title, std::u16string(mprisMaxTextLength - 1, u't'))
        << "half a surrogate pair kept";
    EXPECT_EQ(state.album, std::u16string(mprisMaxTextLength, u'a'));
    // An address of exactly the limit is kept whole.
    EXPECT_EQ(toUtf8(state.artUrl), fittingUrl);

    // The first call ended this builder. Started again and left empty, it gives an artist array
    // without entries; the explicit array type is what lets an empty one be ended.
    g_variant_builder_init(&artists, G_VARIANT_TYPE_STRING_ARRAY);
    // One character more makes 1025. Unlike a title or an album, an address is not shortened but
    // left out, since part of an address would lead somewhere else. The other fields of the same
    // dictionary are still read.
    const LocalPlayerState tooLong = read("Title", fittingUrl + "/");
    EXPECT_EQ(tooLong.artUrl, u"") << "a cut address was kept";
    EXPECT_EQ(tooLong.title, u"Title");
}

TEST(MprisPlayerProperties, ChangesOnlyWhatIsGiven) {
    // Any status other than Playing only takes playing away; the title, artists, album and cover
    // of earlier() stay.
    LocalPlayerState paused = earlier();
    paused.playing = false;
    LocalPlayerState stoppedOld = paused;
    // Stopped differs from paused by this flag alone: playing is false in both, and the old track
    // is still named.
    stoppedOld.stopped = true;
    // Metadata that is given replaces the track as a whole, so the old album and cover go even
    // though the new dictionary does not mention them.
    LocalPlayerState playingNew = withTrack(u"New", {u"B"}, u"", u"");
    playingNew.playing = true;
    // A missing key means no change: metadata alone leaves playing true, and a status alone leaves
    // the track. The status is matched with its case, so 'playing' counts as not playing, as does
    // int32 1, and neither sets stopped. A value that is no dictionary changes nothing here, while
    // readMprisMetadata given one empties the track.
    const struct {
        const char* name;
        const char* properties;
        LocalPlayerState expected;
    } cases[] = {
        {"all of them, as GetAll gives them",
         "{'PlaybackStatus': <'Playing'>, 'Metadata': <{'xesam:title': <'New'>,"
         " 'xesam:artist': <['B']>}>, 'Volume': <1.0>}",
         playingNew},
        {"paused, the track stays", "{'PlaybackStatus': <'Paused'>}", paused},
        {"stopped", "{'PlaybackStatus': <'Stopped'>}", stoppedOld},
        {"a status spelt otherwise", "{'PlaybackStatus': <'playing'>}", paused},
        {"a status of another type", "{'PlaybackStatus': <int32 1>}", paused},
        {"a new track, still playing",
         "{'Metadata': <{'xesam:title': <'New'>,"
         " 'xesam:artist': <['B']>}>}",
         playingNew},
        {"none of ours", "{'Volume': <0.5>, 'Rate': <1.0>}", earlier()},
        {"not a dictionary", "'Playing'", earlier()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const VariantHolder properties = parsed(c.properties);
        LocalPlayerState state = earlier();
        // Applied on top of the earlier state, the way a change signal carrying only some of the
        // properties would be.
        applyMprisPlayerProperties(properties.get(), state);
        EXPECT_EQ(state, c.expected);
    }
}

} // namespace
} // namespace tb
