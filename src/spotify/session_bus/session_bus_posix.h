// The D-Bus session bus as the program's GDBus users find it (the secret store, the follower
// of the player on this computer).
#pragma once

namespace tb {

// Whether the environment or the runtime folder names a session bus, checked without letting
// GDBus look: when nothing names one, GDBus falls back to dbus-launch, which may start a bus of
// its own that outlives the program, or wait on an X server. A bus that is named may still be
// gone; connecting says so.
bool sessionBusIsNamed();

} // namespace tb
