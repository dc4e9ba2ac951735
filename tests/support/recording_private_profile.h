// A private profile that passes every call on to the real files and remembers it, and can fail
// the writes from one on.
#pragma once

#include "localization/private_profile.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tb::test {

class RecordingPrivateProfile : public PrivateProfile {
public:
    struct Call {
        std::u16string file, section, key;
        bool operator==(const Call&) const = default;
    };

    std::u16string GetString(const std::u16string& file, const std::u16string& section,
                             const std::u16string& key,
                             const std::u16string& defaultValue) override {
        reads.push_back({file, section, key});
        return files->GetString(file, section, key, defaultValue);
    }
    bool WriteString(const std::u16string& file, const std::u16string& section,
                     const std::u16string& key, const std::u16string& value) override {
        writes.push_back({file, section, key});
        if (failFrom >= 0 && writes.size() > static_cast<size_t>(failFrom))
            return false;
        return files->WriteString(file, section, key, value);
    }

    std::vector<std::u16string> keysRead(const std::u16string& section) const {
        std::vector<std::u16string> out;
        for (const auto& r : reads)
            if (r.section == section)
                out.push_back(r.key);
        return out;
    }

    std::unique_ptr<PrivateProfile> files = makePlatformPrivateProfile();
    std::vector<Call> reads, writes;
    int failFrom = -1; // the writes from this one on fail
};

} // namespace tb::test
