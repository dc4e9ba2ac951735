// The MPRIS Metadata the Spotify desktop program publishes, as GVariant text (one line each, so
// that the stand-in player takes it as a command too). Keys, types and the forms of the ids
// and addresses are the program's; the titles and names are made up. The trackid is a plain
// string, not an object path; episodes and ads carry an empty artist.
#pragma once

namespace tb::spotify_program {

// Current versions: ids as "/com/spotify/KIND/ID".
constexpr const char* track =
    "{'mpris:trackid': <'/com/spotify/track/4uLU6hMCjMI75M1A2tKUQC'>,"
    " 'mpris:length': <uint64 213573000>,"
    " 'mpris:artUrl': <'https://i.scdn.co/image/ab67616d0000b27315ebbedaacef61af244262a8'>,"
    " 'xesam:album': <'Saltwater Hours'>, 'xesam:albumArtist': <['Mara Quell']>,"
    " 'xesam:artist': <['Mara Quell', 'The Low Tides']>, 'xesam:autoRating': <0.62>,"
    " 'xesam:discNumber': <int32 1>, 'xesam:title': <'Harbour Lights'>,"
    " 'xesam:trackNumber': <int32 3>,"
    " 'xesam:url': <'https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC'>}";

constexpr const char* episode =
    "{'mpris:trackid': <'/com/spotify/episode/5Xt5DXGzch68nYYamXrNxZ'>,"
    " 'mpris:length': <uint64 3127000000>,"
    " 'mpris:artUrl': <'https://i.scdn.co/image/ab6765630000ba8a9c1d0e5b2f4a7c3e8d6b0f12'>,"
    " 'xesam:album': <'The Quiet Workshop'>, 'xesam:albumArtist': <['']>,"
    " 'xesam:artist': <['']>, 'xesam:autoRating': <0.0>, 'xesam:discNumber': <int32 0>,"
    " 'xesam:title': <'Tools That Outlive Us'>, 'xesam:trackNumber': <int32 0>,"
    " 'xesam:url': <'https://open.spotify.com/episode/5Xt5DXGzch68nYYamXrNxZ'>}";

constexpr const char* ad =
    "{'mpris:trackid': <'/com/spotify/ad/8f3c2a1e6b9d4c7a0e5f1b2d3c4a5e6f'>,"
    " 'mpris:length': <uint64 30000000>,"
    " 'mpris:artUrl': <'https://i.scdn.co/image/ab67656300005f1f0a1b2c3d4e5f60718293a4b5'>,"
    " 'xesam:album': <''>, 'xesam:albumArtist': <['']>, 'xesam:artist': <['']>,"
    " 'xesam:autoRating': <0.0>, 'xesam:discNumber': <int32 0>,"
    " 'xesam:title': <'Advertisement'>, 'xesam:trackNumber': <int32 0>,"
    " 'xesam:url': <'https://open.spotify.com/ad/8f3c2a1e6b9d4c7a0e5f1b2d3c4a5e6f'>}";

// Older versions: ids as "spotify:KIND:ID", covers on open.spotify.com, ads titled "Spotify".
constexpr const char* olderTrack =
    "{'mpris:trackid': <'spotify:track:0VjIjW4GlUZAMYd2vXMi3b'>,"
    " 'mpris:length': <uint64 200040000>,"
    " 'mpris:artUrl': <'https://open.spotify.com/image/ab67616d0000b2738863bc11d2aa12b54f5aeb36'>,"
    " 'xesam:album': <'Night Ferry'>, 'xesam:albumArtist': <['Odile Brandt']>,"
    " 'xesam:artist': <['Odile Brandt']>, 'xesam:autoRating': <0.41>,"
    " 'xesam:discNumber': <int32 1>, 'xesam:title': <'Northbound'>,"
    " 'xesam:trackNumber': <int32 1>,"
    " 'xesam:url': <'https://open.spotify.com/track/0VjIjW4GlUZAMYd2vXMi3b'>}";

constexpr const char* olderEpisode =
    "{'mpris:trackid': <'spotify:episode:2c6A8cFcYbJt0m3ZkU1mQe'>,"
    " 'mpris:length': <uint64 1800000000>,"
    " 'mpris:artUrl': <'https://open.spotify.com/image/ab6765630000ba8a41e2d1c0b9a8f7e6d5c4b3a2'>,"
    " 'xesam:album': <'Field Notes Weekly'>, 'xesam:albumArtist': <['']>,"
    " 'xesam:artist': <['']>, 'xesam:autoRating': <0.0>, 'xesam:discNumber': <int32 0>,"
    " 'xesam:title': <'The Marsh in Winter'>, 'xesam:trackNumber': <int32 0>,"
    " 'xesam:url': <'https://open.spotify.com/episode/2c6A8cFcYbJt0m3ZkU1mQe'>}";

constexpr const char* olderAd =
    "{'mpris:trackid': <'spotify:ad:000000012c9a5aac0000002063a5f4f2'>,"
    " 'mpris:length': <uint64 29000000>, 'mpris:artUrl': <''>, 'xesam:album': <''>,"
    " 'xesam:albumArtist': <['']>, 'xesam:artist': <['']>, 'xesam:autoRating': <0.0>,"
    " 'xesam:discNumber': <int32 0>, 'xesam:title': <'Spotify'>,"
    " 'xesam:trackNumber': <int32 0>,"
    " 'xesam:url': <'https://open.spotify.com/ad/000000012c9a5aac0000002063a5f4f2'>}";

} // namespace tb::spotify_program
