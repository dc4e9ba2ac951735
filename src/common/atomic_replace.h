// Replacing a file all at once (settings, and the files streaming software reads), where the
// file may be a symbolic link (a dotfile manager's), and clearing away what a replace that was
// cut short left behind. Paths are UTF-8.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tb {

// The file a chain of symbolic links ends at, a relative link taken from its own folder; path
// itself when it is no link. The end may be missing. Throws std::system_error for a loop, and
// for a link of another user's in a sticky folder that everyone may write to (as /tmp), unless
// that folder is that user's own: Linux's rule for the links open() follows there.
std::string linkTarget(const std::string& path);

// Replaces the contents of the file that path names, through its links, all at once: a new file
// beside the final target, synced, then renamed over it, so a crash or a full disk leaves either
// the old contents or the new, and a link stays a link. The target keeps its permission bits.
// Missing folders of a path that is no link are made (0700); a link whose target's folder is
// missing fails. beforeReplace runs between the sync and the rename. Throws std::system_error.
// A new file (none was there) gets mode 0600: settings and sign-ins are nobody else's. With
// `usualMode`, it gets what the user's umask gives instead (0644 under the usual 022): files
// for other programs, such as streaming software run by another user, to read.
void replaceFileAtomically(const std::string& path, std::string_view contents,
                           const std::function<void()>& beforeReplace = {}, bool usualMode = false);

// Removes the file that path names, at the end of its links as linkTarget finds it, when it is
// a regular file of this user's; one that is not there is no failure. Anything else stays (a
// folder, a device, a FIFO, another user's file) and throws std::system_error.
void removeOwnFile(const std::string& path);

// Removes the temporary files that replaces of path were killed in the middle of: only names of
// our own pattern, beside path and beside its final target, and only those whose writer is gone.
// A writer holds a lock on its temporary file until the rename, and the lock goes with the
// process, so a file nobody holds the lock of belongs to no store in progress, whichever copy
// of the program made it.
void removeLeftoverTemporaries(const std::string& path);

} // namespace tb
