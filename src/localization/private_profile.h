// Reads and writes INI files by the platform's private-profile rules. A change on disk counts
// at once: a reader that keeps a file's values between calls keeps them only while the file
// is unchanged.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace tb {

class PrivateProfile {
public:
    virtual ~PrivateProfile() = default;
    // The value of key in section (both matched without regard to case): trimmed, without
    // one pair of matching outer quotes, at most kProfileValueMax characters. The default,
    // less its trailing blanks, when the file, the section or the key is missing.
    virtual std::u16string GetString(const std::u16string& file, const std::u16string& section,
                                     const std::u16string& key,
                                     const std::u16string& defaultValue) = 0;
    // Replaces the key's value in place, or adds the key at the end of its section, or the
    // section at the end of the file; creates a missing file. False when it cannot write.
    virtual bool WriteString(const std::u16string& file, const std::u16string& section,
                             const std::u16string& key, const std::u16string& value) = 0;
    // Removes what writes of file left behind when their process was killed in the middle;
    // nothing where the system itself writes the files.
    virtual void RemoveLeftovers(const std::u16string& file) { (void)file; }
};

// Values are read into a buffer of 2048 characters with its terminating NUL.
inline constexpr std::size_t kProfileValueMax = 2047;

// The private-profile functions of this platform.
std::unique_ptr<PrivateProfile> makePlatformPrivateProfile();

} // namespace tb
