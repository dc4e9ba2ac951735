// Any bytes as a language file, read through the private-profile reader from a real file, and
// a value set in its text and read back.
// Input: one byte picking the section and key asked for, then the file's bytes.
#include "common/utf.h"
#include "localization/private_profile.h"
#include "localization/private_profile_text.h"
#include "localization/text_encoding.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The file is kept in memory, as a disk would make every input wait for its write-back.
struct MemoryFile {
    int fd = ::memfd_create("lang.ini", MFD_CLOEXEC);
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    void write(const std::uint8_t* data, std::size_t size) const {
        if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
            ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
            std::abort();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tb;
    if (size < 1)
        return 0;
    static const std::array<std::pair<const char16_t*, const char16_t*>, 4> kAsked = {{
        {u"frmMain", u"lblSong.Caption"},
        {u"Misc", u"CloseMsgBoxText"},
        {u"TRAYMENU", u"quit1.caption"},
        {u"", u""},
    }};
    const auto& [section, key] = kAsked[data[0] % kAsked.size()];
    static const MemoryFile file;
    static const auto profile = makePlatformPrivateProfile();
    file.write(data + 1, size - 1);
    const std::u16string path = fromUtf8(file.path);
    const std::u16string got = profile->GetString(path, section, key, u"  default  ");
    if (got.size() > kProfileValueMax)
        __builtin_trap();

    // A value set in the text reads back as it was set, and the text keeps its encoding's
    // way back to bytes.
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const DecodedText decoded = decodeText(bytes);
    const std::u16string written =
        setPrivateProfileValue(decoded.text, section, key, u"Fuzz value");
    if (section[0] != u'\0' && findPrivateProfileValue(written, section, key) != u"Fuzz value")
        __builtin_trap();
    (void)encodeText(written, decoded.encoding);
    return 0;
}
