/*
 * Answers questions of DPI and size with the system's per-monitor functions, and falls back to
 * older calls where one is missing. Each lookup is kept in a function-local static, so it happens
 * once, on first use. Sizes go in and come out in pixels.
 */
#include "shell/win32/win32_dpi.h"

namespace tb {

namespace {

// Finds a function only in a module already loaded into the process; null when the module or the
// name is absent, which callers test before calling.
template <typename F> F systemFunction(const wchar_t* module, const char* name) {
    HMODULE loaded = GetModuleHandleW(module);
    return loaded ? reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(loaded, name)))
                  : nullptr;
}
template <typename F> F user32Function(const char* name) {
    return systemFunction<F>(L"user32.dll", name);
}

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using LoadIconWithScaleDownFn = HRESULT(WINAPI*)(HINSTANCE, const wchar_t*, int, int, HICON*);

} // namespace

int systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int dpiOfWindow(HWND window) {
    static const auto getDpiForWindow = user32Function<GetDpiForWindowFn>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow && window ? getDpiForWindow(window) : 0;
    // Zero stands for a null window, a missing function or a failed call alike.
    return dpi > 0 ? static_cast<int>(dpi) : systemDpi();
}

int systemMetricForDpi(int index, int dpi) {
    static const auto forDpi = user32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
    if (forDpi)
        return forDpi(index, static_cast<UINT>(dpi));
    // Scales from the system DPI: a metric of 16 at 96 becomes 24 at 144.
    return MulDiv(GetSystemMetrics(index), dpi, systemDpi());
}

SIZE windowSizeForClient(int width, int height, DWORD style, DWORD exStyle, int dpi) {
    static const auto adjustForDpi =
        user32Function<AdjustWindowRectExForDpiFn>("AdjustWindowRectExForDpi");
    // The client area starts at the origin and the frame grows outwards, so left and top turn
    // negative: edges of 8 around a width of 400 give -8 and 408, hence 416.
    RECT frame{0, 0, width, height};
    if (!adjustForDpi || !adjustForDpi(&frame, style, FALSE, exStyle, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

HICON loadIconForDpi(const wchar_t* resource, int sizeMetric, int dpi) {
    const int size = systemMetricForDpi(sizeMetric, dpi);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    // Scaling down from the next larger image keeps edges sharp where scaling up would blur.
    // Only the common controls of version 6, which the manifest asks for, have it.
    static const auto scaleDown =
        systemFunction<LoadIconWithScaleDownFn>(L"comctl32.dll", "LoadIconWithScaleDown");
    HICON icon = nullptr;
    if (scaleDown && SUCCEEDED(scaleDown(instance, resource, size, size, &icon)) && icon)
        return icon;
    return static_cast<HICON>(LoadImageW(instance, resource, IMAGE_ICON, size, size, 0));
}

} // namespace tb
