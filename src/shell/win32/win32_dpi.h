// Dots per inch per monitor. The program declares itself aware of each monitor's DPI, so a
// window moved to a monitor of another scale is drawn anew at that scale, not stretched by the
// system. The functions this takes came with Windows 10 version 1607; they are looked up when
// first used, and on earlier Windows the system's DPI stands for every monitor.
#pragma once

#include <windows.h>

namespace tb {

// The DPI of the screen as a whole: the one the system drew with when the session began.
int systemDpi();
// The DPI of the monitor the window is on.
int dpiOfWindow(HWND window);
// A system metric (SM_CXSMICON and the like) as it is at that DPI.
int systemMetricForDpi(int index, int dpi);
// The outer size of a window of that style whose client area is width by height at that DPI.
SIZE windowSizeForClient(int width, int height, DWORD style, DWORD exStyle, int dpi);
// An icon of the resource at the size the metric (SM_CXICON or SM_CXSMICON) has at that DPI:
// the image of that size where the icon holds one, else the next larger scaled down. The
// caller destroys it; null when the resource is missing.
HICON loadIconForDpi(const wchar_t* resource, int sizeMetric, int dpi);

} // namespace tb
