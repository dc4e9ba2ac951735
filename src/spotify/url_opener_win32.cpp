#include "spotify/url_opener.h"

#include <windows.h>

#include <shellapi.h>

namespace tb {

namespace {
class ShellUrlOpener : public UrlOpener {
public:
    void open(const std::u16string& uri) override {
        const std::wstring file(uri.begin(), uri.end());
        ShellExecuteW(nullptr, L"OPEN", file.c_str(), L"", L"", SW_SHOWNORMAL);
    }
};
} // namespace

std::unique_ptr<UrlOpener> makePlatformUrlOpener() {
    return std::make_unique<ShellUrlOpener>();
}

} // namespace tb
