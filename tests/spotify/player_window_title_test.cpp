// What the player's window title and its media session's application id tell.
#include "spotify/local_player/media_session_app_id.h"
#include "spotify/local_player/player_window_title.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

// Checks two readings of plain text: a window title split into artist and track by
// stateFromPlayerWindowTitle, and an application id compared with a program's file name by
// mediaSessionAppIdNames. Both are tables of literal inputs and need no window or media session.
struct TitleCase {
    const char* name;
    std::u16string title;
    bool playing;
    std::u16string track;
    std::vector<std::u16string> artists;
};

TEST(PlayerWindowTitle, SplitsAtTheFirstSeparatorOnly) {
    // The separator is a hyphen with a blank on each side. "Ida Marsh - Live - 2001" splits at the
    // first one, so the rest, "Live - 2001", is the title. Without a separator, nothing plays, yet
    // the player still counts as present. An empty artist part gives an empty list, not a list
    // holding one empty name.
    const TitleCase cases[] = {
        {"idle, the program's name", u"Spotify Premium", false, u"", {}},
        {"free edition", u"Spotify Free", false, u"", {}},
        {"empty while starting", u"", false, u"", {}},
        {"a track", u"Ida Marsh - Northern Lanterns", true, u"Northern Lanterns", {u"Ida Marsh"}},
        // A comma may belong to a name, so several artists stay one text.
        {"several artists", u"A, B - Song", true, u"Song", {u"A, B"}},
        {"separator in the title",
         u"Ida Marsh - Live - 2001",
         true,
         u"Live - 2001",
         {u"Ida Marsh"}},
        {"text outside the BMP",
         u"A - Song with \U0001F600",
         true,
         u"Song with \U0001F600",
         {u"A"}},
        {"hyphen without blanks", u"Jean-Luc", false, u"", {}},
        {"no artist before it", u" - Song", true, u"Song", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LocalPlayerState state = stateFromPlayerWindowTitle(c.title);
        EXPECT_TRUE(state.present);
        EXPECT_EQ(state.playing, c.playing);
        EXPECT_EQ(state.title, c.track);
        EXPECT_EQ(state.artists, c.artists);
        EXPECT_TRUE(state.album.empty());
    }
}

TEST(MediaSessionAppId, NamesTheDesktopProgramAndItsStoreEdition) {
    // Case does not matter and a path before the file name is allowed, but the name must be whole:
    // NotSpotify.exe and Spotify.exe.bak both fail. For the store edition the part after the
    // exclamation mark decides as well.
    const struct {
        std::u16string appId;
        bool names;
    } cases[] = {
        {u"Spotify.exe", true},
        {u"SPOTIFY.EXE", true},
        {u"C:\\Users\\u\\AppData\\Roaming\\Spotify\\Spotify.exe", true},
        {u"SpotifyAB.SpotifyMusic_zpdnekdrzrea0!Spotify", true},
        {u"SpotifyAB.SpotifyMusic_zpdnekdrzrea0!App", false},
        {u"NotSpotify.exe", false},
        {u"Spotify.exe.bak", false},
        {u"chrome.exe", false},
        {u"", false},
    };
    for (const auto& c : cases) {
        // Narrows each code unit to a char, which keeps the text only because these ids are ASCII.
        SCOPED_TRACE(std::string(c.appId.begin(), c.appId.end()));
        EXPECT_EQ(mediaSessionAppIdNames(c.appId, u"Spotify.exe"), c.names);
    }
}

} // namespace
} // namespace tb
