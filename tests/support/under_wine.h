// Whether a Windows test program runs under Wine rather than on Windows itself.
#pragma once

#include <windows.h>

namespace tb::test {

inline bool underWine() {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace tb::test
