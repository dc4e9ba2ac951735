// The player on this computer as a source of what plays, beside the Web API poll: the Spotify
// desktop program tells the system what it plays (MPRIS on Linux; on Windows the system's media
// session, or its main window's title where that is missing). No sign-in is involved.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tb {

class UiThread;

struct LocalPlayerState {
    bool present = false; // the player runs (its bus name or window exists)
    bool playing = false; // it says it plays; paused and stopped are not playing
    std::u16string title;
    std::vector<std::u16string> artists; // in the player's order; may be empty
    std::u16string album;
    std::u16string artUrl; // the cover's address as the player gives it; may be empty
    // It says it stopped: nothing plays, whatever track it still names (MPRIS "Stopped").
    bool stopped = false;
    // Known only from the program's window title, the system having no media session of it:
    // no album, no pause, no cover.
    bool titleOnly = false;
    bool operator==(const LocalPlayerState&) const = default;
};

class LocalPlayer {
public:
    // Runs on the user-interface thread: at start with the state found, then after each change
    // the player reports (never on a timer where the platform can tell changes itself).
    using Listener = std::function<void(const LocalPlayerState& state)>;

    virtual ~LocalPlayer() = default;
    // Starts following the player; calling it again while started does nothing.
    virtual void start(Listener changed) = 0;
    // Stops following it; no listener call runs after this returns. Safe when not started.
    virtual void stop() = 0;
    // What is followed, for the debug log, e.g. "MPRIS org.mpris.MediaPlayer2.spotify".
    virtual std::u16string description() const = 0;
};

// The platform's follower of the player named (Linux: the MPRIS name after
// "org.mpris.MediaPlayer2.", "spotify" for the Spotify program, "*" for whichever MPRIS player
// plays; Windows: the program's image name, "Spotify.exe"). Listener calls are handed to `ui`.
std::unique_ptr<LocalPlayer> makePlatformLocalPlayer(UiThread& ui, const std::u16string& player);

} // namespace tb
