// Which symbolic links a write may go through. In a folder that anyone may write to but only an
// entry's owner may change (the sticky bit, as /tmp has), any local user can put a link where
// the user's file is expected and point it at another of the user's files. Linux refuses such
// links to open() itself (fs.protected_symlinks); a chain followed link by link in user space
// has to keep the same rule.
#pragma once

namespace tb {

// One link as the file system shows it: its own owner, and its folder's owner and mode bits.
struct LinkPlace {
    unsigned linkOwner = 0;
    unsigned folderOwner = 0;
    unsigned folderMode = 0;
};

// The mode bits that make a folder shared this way, as POSIX numbers them.
inline constexpr unsigned kStickyBit = 01000;
inline constexpr unsigned kOthersWrite = 0002;

// Whether `user` may follow the link: anywhere but in a sticky folder that others may write
// to; there only a link of the user's own, or one of the folder's owner (whom the user trusts
// with the folder anyway).
constexpr bool mayFollowLink(unsigned user, const LinkPlace& link) {
    const bool shared =
        (link.folderMode & (kStickyBit | kOthersWrite)) == (kStickyBit | kOthersWrite);
    return !shared || link.linkOwner == user || link.linkOwner == link.folderOwner;
}

} // namespace tb
