// The Win32 front end in one process under Wine: the window is built and driven through its
// real controls and messages, with the settings in memory and no redirect listener.
#include "common/utf.h"
#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/win32/win32_dpi.h"
#include "shell/win32/win32_front_end.h"
#include "shell/win32/win32_input_query.h"
#include "shell/win32/win32_main_window.h"
#include "shell/win32/win32_pictures.h"
#include "shell/win32/win32_text.h"
#include "spotify/sign_in/configuration.h"
#include "support/under_wine.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

void pump(tb::Win32MainWindow* window) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam)); // for the program's own loop
            return;
        }
        if (window && window->preTranslate(msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

struct Found {
    const wchar_t* caption;
    HWND hwnd;
};

// A visible dialog box of this process with that caption (any caption when null).
HWND findDialog(const wchar_t* caption) {
    Found found{caption, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            auto* f = reinterpret_cast<Found*>(param);
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            wchar_t cls[32] = {};
            GetClassNameW(hwnd, cls, 32);
            wchar_t text[256] = {};
            GetWindowTextW(hwnd, text, 256);
            if (pid == GetCurrentProcessId() && IsWindowVisible(hwnd) &&
                std::wstring(cls) == L"#32770" &&
                (!f->caption || f->caption == std::wstring(text))) {
                f->hwnd = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.hwnd;
}

// Waits on a thread of its own for the box, then answers it; false when it never came.
HWND waitForDialog(const wchar_t* caption) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        if (HWND box = findDialog(caption))
            return box;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// A messenger window that keeps every Now Playing block it is sent.
struct Received {
    ULONG_PTR id = 0;
    std::vector<unsigned char> data;
};
std::vector<Received> received;

LRESULT CALLBACK messengerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        const auto* bytes = static_cast<const unsigned char*>(copy->lpData);
        received.push_back({copy->dwData, std::vector<unsigned char>(bytes, bytes + copy->cbData)});
        return TRUE;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

std::u16string textOf(const Received& r) {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < r.data.size(); i += 2)
        text.push_back(static_cast<char16_t>(r.data[i] | (r.data[i + 1] << 8)));
    return text;
}

std::u16string windowText(HWND hwnd) {
    wchar_t text[4096] = {};
    const int n = GetWindowTextW(hwnd, text, 4096);
    return tb::fromWide(text, static_cast<std::size_t>(n));
}

// The size of the text drawn in the control's own font, wrapped at width when it is given.
SIZE textExtent(HWND control, const std::u16string& text, UINT format, int width = 0) {
    HDC dc = GetDC(control);
    HGDIOBJ old =
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT r{0, 0, width, 0};
    DrawTextW(dc, tb::wide(text), -1, &r,
              DT_CALCRECT | format | (width ? DT_WORDBREAK : DT_SINGLELINE));
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return {r.right - r.left, r.bottom - r.top};
}

SIZE clientSize(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    return {r.right, r.bottom};
}

SIZE iconSize(HICON icon) {
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info))
        return {};
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    const LONG height = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    for (HBITMAP b : {info.hbmColor, info.hbmMask})
        if (b)
            DeleteObject(b);
    return {bitmap.bmWidth, height};
}

// Place and size within the control's parent window.
RECT placeOf(HWND hwnd) {
    RECT r;
    GetWindowRect(hwnd, &r);
    MapWindowPoints(nullptr, GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

class WindowTest {
public:
    WindowTest(tb::Win32FrontEnd& frontEnd, tb::TfrmMain& form, std::shared_ptr<tb::Hive> hive)
        : frontEnd_(frontEnd), form_(form), model_(form.model()), hive_(std::move(hive)),
          window_(*frontEnd.window()) {
        dpi_ = tb::systemDpi();
    }

    void run() {
        pump(&window_);
        identity();
        dpiAwareness();
        layout();
        captions_[dpi_] = measureCaptions();
        dpiChange();
        pages();
        signInPanel();
        focusLeaving();
        customNowPlaying();
        pictures();
        languageList();
        labelsFitInEveryLanguage();
        longTextsAreCut();
        closing();
        sessionEnd();
        quit();
    }

private:
    int s(int v) const { return MulDiv(v, dpi_, 96); }
    HWND control(const char* name) { return window_.controlOf(name); }
    std::int32_t stored(const char16_t* name) {
        tb::MemoryRegistry registry(hive_);
        registry.OpenKey(tb::kSettingsKey, false);
        return registry.ValueExists(name) ? registry.ReadInteger(name) : -1;
    }

    void identity() {
        SCOPED_TRACE("the executable's identity and built-in pictures");
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::vector<unsigned char> info(GetFileVersionInfoSizeW(path, nullptr));
        EXPECT_TRUE(!info.empty() &&
                    GetFileVersionInfoW(path, 0, static_cast<DWORD>(info.size()), info.data()));
        auto value = [&](const wchar_t* name) {
            const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
            wchar_t* text = nullptr;
            UINT length = 0;
            return VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&text),
                                  &length) &&
                           text
                       ? std::wstring(text)
                       : std::wstring();
        };
        EXPECT_TRUE(value(L"FileVersion") == L"1.2.1.7" && value(L"ProductVersion") == L"1.2.1.7");
        EXPECT_TRUE(value(L"ProductName") == L"Tunebeacon" &&
                    value(L"InternalName") == L"Tunebeacon");
        EXPECT_TRUE(value(L"OriginalFilename") == L"Tunebeacon.exe");
        EXPECT_TRUE(value(L"FileDescription").find(L"Now Playing") != std::wstring::npos);
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT length = 0;
        EXPECT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) &&
                    fixed->dwFileVersionMS == MAKELONG(2, 1) &&
                    fixed->dwFileVersionLS == MAKELONG(7, 1));
        const auto logo = tb::loadBuiltInPicture("logo");
        const auto placeholder = tb::loadBuiltInPicture("placeholder");
        EXPECT_TRUE(logo && logo->width == 256 && logo->height == 256);
        EXPECT_TRUE(placeholder && placeholder->width == 128 && placeholder->height == 128);
        EXPECT_TRUE(LoadImageW(GetModuleHandleW(nullptr), L"TB_ICON", IMAGE_ICON, 256, 256, 0));
    }

    void dpiAwareness() {
        SCOPED_TRACE("aware of each monitor's DPI");
        // The run at a given screen DPI says which (the LogPixels of the Wine prefix).
        if (const char* expected = std::getenv("TUNEBEACON_EXPECTED_DPI")) {
            EXPECT_TRUE(dpi_ == std::atoi(expected)) << "the screen has " << dpi_ << " DPI";
        }
        // The manifest asks for per-monitor awareness, version 2 where the system has it (Wine
        // 8 has not, and takes the version 1 that the manifest names next).
        const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
        EXPECT_TRUE(GetAwarenessFromDpiAwarenessContext(context) ==
                    DPI_AWARENESS_PER_MONITOR_AWARE);
        if (IsValidDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
            EXPECT_TRUE(
                AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
        }
        EXPECT_TRUE(window_.dpi() == dpi_);
        // The icons come from the image of the icon file made for the size, not stretched.
        const int small = tb::systemMetricForDpi(SM_CXSMICON, dpi_);
        const int big = tb::systemMetricForDpi(SM_CXICON, dpi_);
        const SIZE caption = iconSize(
            reinterpret_cast<HICON>(SendMessageW(window_.hwnd(), WM_GETICON, ICON_SMALL, 0)));
        const SIZE taskbar = iconSize(
            reinterpret_cast<HICON>(SendMessageW(window_.hwnd(), WM_GETICON, ICON_BIG, 0)));
        const SIZE tray = iconSize(frontEnd_.tray().icon());
        EXPECT_TRUE(caption.cx == small && caption.cy == small)
            << "the caption's icon is " << caption.cx << " pixels, not " << small;
        EXPECT_TRUE(taskbar.cx == big && taskbar.cy == big)
            << "the taskbar's icon is " << taskbar.cx << " pixels, not " << big;
        EXPECT_TRUE(tray.cx == small && tray.cy == small)
            << "the tray's icon is " << tray.cx << " pixels, not " << small;
    }

    // How wide a caption's text is, with what its control keeps beside it (a check box's mark,
    // a button's edges, a group box's corner), against the width the control has.
    struct CaptionRoom {
        int needed = 0, width = 0;
    };

    // The captions' needs at the window's present DPI. Every text is as tall as its control
    // allows, and every tab as wide as its caption, all in one row.
    std::map<std::string, CaptionRoom> measureCaptions() {
        SCOPED_TRACE("captions at " + std::to_string(dpi_) + " DPI");
        const int checkMark = tb::systemMetricForDpi(SM_CXMENUCHECK, dpi_) + s(4);
        const int buttonEdges = 2 * tb::systemMetricForDpi(SM_CXEDGE, dpi_);
        std::map<std::string, CaptionRoom> rooms;
        for (const auto& c : model_.components()) {
            HWND w =
                c.kind == tb::Kind::LabeledEdit ? window_.labelOf(c.name) : control(c.name.c_str());
            if (!w || c.caption.empty() || !model_.shown(c.name))
                continue;
            const SIZE room = clientSize(w);
            SIZE text{};
            int beside = 0;
            switch (c.kind) {
            case tb::Kind::Label:
            case tb::Kind::LabeledEdit:
                text = c.wordWrap ? textExtent(w, c.caption, DT_NOPREFIX, room.cx)
                                  : textExtent(w, c.caption, DT_NOPREFIX);
                break;
            case tb::Kind::CheckBox:
                text = textExtent(w, c.caption, 0);
                beside = checkMark;
                break;
            case tb::Kind::Button:
                text = textExtent(w, c.caption, 0);
                beside = buttonEdges;
                break;
            case tb::Kind::GroupBox:
                text = textExtent(w, c.caption, 0);
                beside = s(16);
                break;
            default:
                continue;
            }
            EXPECT_TRUE(text.cy <= room.cy)
                << c.name << ": its text is " << text.cy << " high, it has " << room.cy;
            rooms[c.name] = {static_cast<int>(text.cx) + beside, static_cast<int>(room.cx)};
        }
        tabsFit("");
        return rooms;
    }

    // Every tab as wide as its caption, all in one row within the window: no scroll arrows.
    void tabsFit(const std::string& where) {
        HWND tabs = control("PageControl1");
        const int edges = 4 * tb::systemMetricForDpi(SM_CXEDGE, dpi_);
        const int count = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            wchar_t caption[64] = {};
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = caption;
            item.cchTextMax = 64;
            SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&item));
            RECT r{};
            SendMessageW(tabs, TCM_GETITEMRECT, static_cast<WPARAM>(i),
                         reinterpret_cast<LPARAM>(&r));
            // A selected tab draws its caption inside the button's edges.
            const SIZE text = textExtent(tabs, tb::fromWide(caption, std::wcslen(caption)), 0);
            EXPECT_TRUE(text.cx + edges <= r.right - r.left && r.right <= clientSize(tabs).cx)
                << where << " tab " << i << " needs " << text.cx << " of " << r.right - r.left;
        }
        HWND arrows = FindWindowExW(tabs, nullptr, UPDOWN_CLASSW, nullptr);
        EXPECT_TRUE(!arrows || !(GetWindowLongW(arrows, GWL_STYLE) & WS_VISIBLE)) << where;
    }

    // The whole text the label's tooltip shows; empty when it has none.
    std::u16string tooltipOf(HWND label) {
        TTTOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.hwnd = GetParent(label);
        tool.uId = reinterpret_cast<UINT_PTR>(label);
        if (!SendMessageW(window_.tooltips(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
            return {};
        std::vector<wchar_t> text(4096);
        tool.lpszText = text.data();
        SendMessageW(window_.tooltips(), TTM_GETTEXTW, text.size(),
                     reinterpret_cast<LPARAM>(&tool));
        return tb::fromWide(text.data());
    }

    // A label stays inside its parent's client area and, in a group box, inside the box's
    // border.
    void labelInsideItsFrame(const tb::Component& c, HWND w, const std::string& where) {
        const RECT r = placeOf(w);
        const SIZE parent = clientSize(GetParent(w));
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= parent.cx && r.bottom <= parent.cy)
            << where << " lies outside its parent";
        const tb::Component* frame = model_.find(c.parent);
        if (frame && frame->kind == tb::Kind::GroupBox) {
            const RECT box = placeOf(control(frame->name.c_str()));
            EXPECT_TRUE(r.right <= box.right - s(3) && r.bottom <= box.bottom - s(3))
                << where << " runs under the border of " << frame->name;
        }
    }

    // At another DPI every caption fits where it fits at the design's 96, and one that the
    // font at hand already makes a little wider than its control there (Wine's Tahoma is wider
    // than Windows' in places) overflows no more, in proportion, than it does there.
    static void captionsKeepTheirRoom(const std::map<std::string, CaptionRoom>& design,
                                      const std::map<std::string, CaptionRoom>& scaled, int dpi) {
        SCOPED_TRACE("captions fit at " + std::to_string(dpi) + " DPI as at 96");
        EXPECT_TRUE(design.size() == scaled.size());
        for (const auto& [name, at96] : design) {
            auto other = scaled.find(name);
            if (other == scaled.end())
                continue;
            const CaptionRoom& now = other->second;
            const int allowed = std::max(now.width, MulDiv(at96.needed, now.width, at96.width) + 1);
            EXPECT_TRUE(now.needed <= allowed)
                << name << " needs " << now.needed << " of " << now.width << " (at 96 DPI "
                << at96.needed << " of " << at96.width << ")";
        }
    }

    // The window moved to a monitor of another scale: the system proposes a rectangle and the
    // window draws itself anew for that DPI, and again when it comes back.
    void dpiChange() {
        const int start = dpi_;
        for (const int to : {start == 96 ? 144 : 96, start}) {
            SCOPED_TRACE("the window taken to a monitor of " + std::to_string(to) + " DPI");
            HWND main = window_.hwnd();
            SIZE proposed{};
            EXPECT_TRUE(SendMessageW(main, WM_GETDPISCALEDSIZE, static_cast<WPARAM>(to),
                                     reinterpret_cast<LPARAM>(&proposed)) == TRUE);
            RECT before;
            GetWindowRect(main, &before);
            RECT suggested{before.left + 7, before.top + 5, before.left + 7 + proposed.cx,
                           before.top + 5 + proposed.cy};
            SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(to, to),
                         reinterpret_cast<LPARAM>(&suggested));
            pump(&window_);
            dpi_ = to;
            RECT now;
            GetWindowRect(main, &now);
            // Where the system draws the frame as it foretold (not Wine), the whole rectangle.
            EXPECT_TRUE(now.left == suggested.left && now.top == suggested.top);
            const SIZE client = clientSize(main);
            EXPECT_TRUE(client.cx == s(tb::kClientWidth) && client.cy == s(tb::kClientHeight));
            if (!tb::test::underWine()) {
                EXPECT_TRUE(EqualRect(&now, &suggested));
            }
            EXPECT_TRUE(window_.dpi() == to);
            // The design's font size, in pixels of the new DPI.
            LOGFONTW font{};
            GetObjectW(
                reinterpret_cast<HFONT>(SendMessageW(control("chkAutoStart"), WM_GETFONT, 0, 0)),
                sizeof font, &font);
            EXPECT_TRUE(font.lfHeight == -MulDiv(8, to, 72)) << "font height " << font.lfHeight;
            const SIZE caption =
                iconSize(reinterpret_cast<HICON>(SendMessageW(main, WM_GETICON, ICON_SMALL, 0)));
            EXPECT_TRUE(caption.cx == tb::systemMetricForDpi(SM_CXSMICON, to));
            layout();
            captions_[to] = measureCaptions();
        }
        for (const auto& [dpi, rooms] : captions_)
            if (dpi != 96)
                captionsKeepTheirRoom(captions_[96], rooms, dpi);
    }

    void layout() {
        SCOPED_TRACE("controls at their places");
        RECT client;
        GetClientRect(window_.hwnd(), &client);
        EXPECT_TRUE(client.right == s(tb::kClientWidth) && client.bottom == s(tb::kClientHeight));
        // Left, top, width, height within the page or panel; 0 for a size set by the text.
        struct Place {
            const char* name;
            int left, top, width, height;
        };
        const Place places[] = {
            {"imgPicture", 3, 3, 105, 105},
            {"lblUsername", 120, 3, 175, 23},
            {"GroupBox1", 114, 32, 177, 76},
            {"lblSong", 114 + 6, 32 + 24, 0, 0},
            {"lblArtists", 114 + 6, 32 + 43, 0, 0},
            {"edtPoolInterval", 16, 24, 81, 21},
            {"chkAutoStart", 16, 51, 285, 17},
            {"chkExternalAuth", 16, 74, 285, 17},
            {"chkStartMinimized", 16, 97, 285, 17},
            {"chkShowBalloonHint", 16, 120, 285, 17},
            {"lblLanguage", 16, 144, 0, 0},
            {"cbxLanguages", 16, 160, 145, 0},
            {"imgAbout", 3, 3, 126, 126},
            {"Label2", 135, 16, 0, 0},
            {"Label3", 223, 41, 0, 0},
            {"Label4", 136, 64, 0, 0},
            {"lblTranslation", 135, 96, 0, 0},
            {"memAbout", 3, 135, 285, 187},
            {"btnStartTimer", 0, 8, 122, 25},
            {"btnStopTimer", 126, 8, 124, 25},
            {"btnClearNP", 0, 39, 136, 25},
            {"btnCustomNP", 140, 39, 118, 25},
            {"Button1", 262, 39, 34, 25},
            {"btnDumpLanguage", 0, 69, 128, 25},
        };
        for (const auto& p : places) {
            HWND w = control(p.name);
            if (!w) {
                ADD_FAILURE() << p.name << " is missing";
                continue;
            }
            const RECT r = placeOf(w);
            const bool ok = r.left == s(p.left) && r.top == s(p.top) &&
                            (!p.width || r.right - r.left == s(p.width)) &&
                            (!p.height || r.bottom - r.top == s(p.height));
            EXPECT_TRUE(ok) << p.name << " at " << r.left << "," << r.top << " " << r.right - r.left
                            << "x" << r.bottom - r.top;
        }
        // The Profile page's heading shows a long text whole, in a smaller size of its font.
        for (const std::u16string text : {u"Spotify auf diesem Computer", u"Not Authenticated"}) {
            model_.setCaption("lblUsername", text);
            pump(&window_);
            HWND heading = control("lblUsername");
            EXPECT_TRUE(textExtent(heading, text, DT_NOPREFIX).cx <= clientSize(heading).cx);
        }
        // The song and the artists take the room their texts need, and show all of it: a
        // static control paints a new text at once, at its old size.
        const int pageBefore = model_.activePage();
        model_.setActivePage(1);
        for (const char* name : {"lblSong", "lblArtists"}) {
            model_.setCaption(name, u"No Song");
            pump(&window_);
            const int shortWidth = placeOf(control(name)).right - placeOf(control(name)).left;
            const std::u16string text = u"Tidewater Choir - Paper Boats";
            model_.setCaption(name, text);
            pump(&window_);
            Sleep(100);
            pump(&window_);
            HWND label = control(name);
            {
                HDC screen = GetDC(label);
                RECT inside{};
                GetClientRect(label, &inside);
                int ink = 0;
                for (int x = shortWidth + 2; x < inside.right; ++x)
                    for (int y = 0; y < inside.bottom; ++y) {
                        const COLORREF pixel = GetPixel(screen, x, y);
                        if (pixel != CLR_INVALID &&
                            GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel) < 3 * 128)
                            ++ink;
                    }
                ReleaseDC(label, screen);
                EXPECT_TRUE(ink > 0) << name << ": nothing drawn past the old width";
            }
            const int need = textExtent(label, text, DT_NOPREFIX).cx;
            EXPECT_TRUE(need <= clientSize(label).cx) << name;
        }
        model_.setActivePage(pageBefore);
        pump(&window_);
        // The DEBUG page's buttons show their captions whole, with room around them.
        for (const char* name : {"btnStartTimer", "btnStopTimer", "btnClearNP", "btnCustomNP",
                                 "Button1", "btnDumpLanguage"}) {
            HWND button = control(name);
            const int need = textExtent(button, windowText(button), DT_NOPREFIX).cx;
            EXPECT_TRUE(need + s(10) <= clientSize(button).cx) << name;
        }
        // The debug page: a panel across the top, the log filling the rest.
        RECT page;
        GetClientRect(control("tabDebug"), &page);
        const RECT panel = placeOf(control("Panel1"));
        const RECT log = placeOf(control("memDebug"));
        EXPECT_TRUE(panel.top == 0 && panel.right - panel.left == page.right &&
                    panel.bottom == s(113));
        EXPECT_TRUE(log.top == panel.bottom && log.bottom == page.bottom);
    }

    void pages() {
        SCOPED_TRACE("pages and the debug log");
        HWND tabs = control("PageControl1");
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0) == 5);
        // Where the user must act at start.
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0);
        EXPECT_TRUE(IsWindowVisible(control("tabAuth")) && !IsWindowVisible(control("tabAbout")));
        model_.setActivePage(3);
        pump(&window_);
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 3);
        EXPECT_TRUE(IsWindowVisible(control("tabAbout")) && !IsWindowVisible(control("tabAuth")));
        // No tab is hidden behind the control's scroll arrows.
        HWND arrows = FindWindowExW(tabs, nullptr, UPDOWN_CLASSW, nullptr);
        EXPECT_TRUE(!arrows || !IsWindowVisible(arrows));
        model_.setActivePage(0);
        pump(&window_);
        EXPECT_TRUE(SendMessageW(tabs, TCM_GETCURSEL, 0, 0) == 0);
        EXPECT_TRUE(IsWindowVisible(control("tabAuth")) && !IsWindowVisible(control("tabAbout")));
        // Without a browser engine the page says where the sign-in page went, or how to get
        // one; either way it is not empty.
        EXPECT_TRUE(!windowText(control("WebBrowser1")).empty());
        // The start-up's four lines first; the follower of the player here says its own after.
        EXPECT_TRUE(
            windowText(control("memDebug"))
                .rfind(u"Initialization\r\nLoading Config\r\nStarting Redirect Interface\r\n"
                       u"Executing Auth",
                       0) == 0);
    }

    void signInPanel() {
        SCOPED_TRACE("the sign-in panel's controls show and hide as the model says");
        // The Authenticate page is on the screen (pages() left it there).
        HWND panel = control("pnlSignIn");
        HWND field = control("edtClientId");
        HWND signIn = control("btnSignIn");
        HWND signOut = control("btnSignOut");
        HWND browser = control("WebBrowser1");
        auto visibleChildren = [panel] {
            int n = 0;
            for (HWND w = GetWindow(panel, GW_CHILD); w; w = GetWindow(w, GW_HWNDNEXT))
                n += IsWindowVisible(w) ? 1 : 0;
            return n;
        };
        const DWORD statusStyle = GetWindowLongW(control("lblAuthStatus"), GWL_STYLE);
        EXPECT_TRUE((statusStyle & SS_TYPEMASK) == SS_LEFT); // word-wrapped

        // No Client ID yet: the status, the field with its label and Sign in.
        model_.setCaption("lblAuthStatus", u"That is not a Client ID.");
        model_.setVisible("lblAuthStatus", true);
        model_.setVisible("pnlSignIn", true);
        model_.setVisible("edtClientId", true);
        model_.setVisible("btnSignIn", true);
        model_.setVisible("btnSignOut", false);
        pump(&window_);
        EXPECT_TRUE(IsWindowVisible(panel) && IsWindowVisible(field) && IsWindowVisible(signIn) &&
                    !IsWindowVisible(signOut));
        EXPECT_TRUE(visibleChildren() == 4);
        EXPECT_TRUE(placeOf(browser).bottom <= placeOf(panel).top);
        const RECT button = placeOf(signIn);
        EXPECT_TRUE(button.left == s(200) && button.top == s(76) &&
                    button.right - button.left == s(100));
        {
            // A Client ID of the widest hexadecimal digits shows whole, at this DPI too.
            const int need = textExtent(field, std::u16string(32, u'd'), DT_NOPREFIX).cx;
            const auto margins = static_cast<DWORD>(SendMessageW(field, EM_GETMARGINS, 0, 0));
            EXPECT_TRUE(need <= clientSize(field).cx - LOWORD(margins) - HIWORD(margins) - 2);
        }

        {
            // The Settings page's copy: read-only as the model says, and as wide.
            HWND copy = control("edtSettingsClientId");
            const int need = textExtent(copy, std::u16string(32, u'd'), DT_NOPREFIX).cx;
            const auto margins = static_cast<DWORD>(SendMessageW(copy, EM_GETMARGINS, 0, 0));
            EXPECT_TRUE(need <= clientSize(copy).cx - LOWORD(margins) - HIWORD(margins) - 2);
            EXPECT_TRUE((GetWindowLongW(copy, GWL_STYLE) & ES_READONLY) == 0);
            model_.setReadOnly("edtSettingsClientId", true);
            pump(&window_);
            EXPECT_TRUE((GetWindowLongW(copy, GWL_STYLE) & ES_READONLY) != 0);
            model_.setReadOnly("edtSettingsClientId", false);
            pump(&window_);
            EXPECT_TRUE((GetWindowLongW(copy, GWL_STYLE) & ES_READONLY) == 0);
        }

        // The ID selected for typing over it; Enter in the field does what Sign in does (here
        // with the field empty, which only asks for the ID).
        SetForegroundWindow(window_.hwnd());
        SetWindowTextW(field, L"0123");
        pump(&window_);
        model_.selectText("edtClientId");
        pump(&window_);
        DWORD from = 1, to = 0;
        SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&from),
                     reinterpret_cast<LPARAM>(&to));
        EXPECT_TRUE(GetFocus() == field && from == 0 && to == 4);
        SetWindowTextW(field, L"");
        pump(&window_);
        PostMessageW(field, WM_KEYDOWN, VK_RETURN, 0);
        pump(&window_);
        EXPECT_TRUE(model_.get("lblAuthStatus").caption == u"Paste your Client ID first.");

        // Signed in: the keyboard does not stay behind on the button that went.
        SetForegroundWindow(window_.hwnd());
        pump(&window_);
        SetFocus(signIn);
        model_.setVisible("edtClientId", false);
        model_.setVisible("btnSignIn", false);
        model_.setVisible("btnSignOut", true);
        pump(&window_);
        EXPECT_TRUE(!IsWindowVisible(field) && !IsWindowVisible(signIn) &&
                    IsWindowVisible(signOut));
        EXPECT_TRUE(visibleChildren() == 2);
        // The system would leave it on the panel, where no key does anything.
        HWND focus = GetFocus();
        EXPECT_TRUE(focus != signIn && IsWindowVisible(focus) &&
                    (GetWindowLongW(focus, GWL_STYLE) & WS_TABSTOP) != 0);
        EXPECT_TRUE(placeOf(signOut).left == button.left && placeOf(signOut).top == button.top);

        // The panel hidden: all on it goes, and the browser has the whole page.
        RECT page;
        GetClientRect(control("tabAuth"), &page);
        model_.setVisible("pnlLocalPlayer", false); // the player's offer, above it, too
        model_.setVisible("pnlSignIn", false);
        model_.setVisible("lblLineSource", false); // and the line that says the source
        pump(&window_);
        EXPECT_TRUE(!IsWindowVisible(panel) && !IsWindowVisible(signOut) &&
                    !IsWindowVisible(control("lblAuthStatus")));
        EXPECT_TRUE(placeOf(browser).bottom == page.bottom - s(8)); // its padding, no more
        model_.setVisible("pnlSignIn", true);
        pump(&window_);
        EXPECT_TRUE(IsWindowVisible(panel) && IsWindowVisible(signOut));
        EXPECT_TRUE(placeOf(browser).bottom <= placeOf(panel).top);
    }

    void focusLeaving() {
        SCOPED_TRACE("leaving a control stores its setting");
        model_.setActivePage(2);
        SetForegroundWindow(window_.hwnd());
        pump(&window_);
        HWND minimized = control("chkStartMinimized");
        HWND balloon = control("chkShowBalloonHint");
        SetFocus(minimized);
        SendMessageW(minimized, BM_CLICK, 0, 0);
        pump(&window_);
        EXPECT_TRUE(model_.get("chkStartMinimized").checked);
        EXPECT_TRUE(stored(u"StartMinimized") == 0); // stored only when the focus leaves
        SetFocus(balloon);
        pump(&window_);
        EXPECT_TRUE(stored(u"StartMinimized") == 1);

        // The focus leaving the window as a whole is no exit.
        const std::int32_t before = stored(u"ShowBalloonHint");
        SendMessageW(balloon, BM_CLICK, 0, 0);
        SetFocus(nullptr);
        pump(&window_);
        EXPECT_TRUE(stored(u"ShowBalloonHint") == before);
        SetFocus(balloon);
        SendMessageW(balloon, BM_CLICK, 0, 0); // back to checked, for the balloon below
        pump(&window_);

        // Typed text reaches the model before the handler reads it.
        HWND interval = control("edtPoolInterval");
        SetFocus(interval);
        SetWindowTextW(interval, L"1234");
        SetFocus(control("cbxLanguages"));
        pump(&window_);
        EXPECT_TRUE(stored(u"PoolInterval") == 1234);
        EXPECT_TRUE(form_.UpdateTimer().interval() == 1234);
        // Digits only from the keyboard.
        EXPECT_TRUE((GetWindowLongW(interval, GWL_STYLE) & ES_NUMBER) != 0);
    }

    void customNowPlaying() {
        SCOPED_TRACE("Custom Now Playing through the window reaches the messenger");
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = messengerProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"MsnMsgrUIManager";
        RegisterClassExW(&wc);
        messenger_ = CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                     nullptr, wc.hInstance, nullptr);
        model_.setActivePage(4);
        pump(&window_);

        struct Case {
            const wchar_t* typed; // null: the prompt is cancelled
            std::size_t messages;
        };
        for (const Case c : {Case{L"Some Artist;Some Album;Some Title", 1}, Case{nullptr, 0}}) {
            received.clear();
            std::atomic<bool> answered{false};
            std::thread user([&] {
                HWND prompt = waitForDialog(L"Set custom WLM Now Playing");
                if (!prompt)
                    return;
                if (c.typed) {
                    SetDlgItemTextW(prompt, tb::kInputQueryEditId, c.typed);
                    PostMessageW(prompt, WM_COMMAND, IDOK, 0);
                    HWND done = waitForDialog(L"Custom WLM Now Playing");
                    if (!done)
                        return;
                    PostMessageW(done, WM_COMMAND, IDOK, 0);
                } else {
                    PostMessageW(prompt, WM_COMMAND, IDCANCEL, 0);
                }
                answered = true;
            });
            SendMessageW(control("btnCustomNP"), BM_CLICK, 0, 0);
            user.join();
            // The messenger windows are served from another thread, which waits for this one
            // to handle the message.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            do {
                pump(&window_);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (received.size() < c.messages && std::chrono::steady_clock::now() < deadline);
            EXPECT_TRUE(answered);
            EXPECT_TRUE(received.size() == c.messages);
            if (c.messages && !received.empty()) {
                EXPECT_TRUE(received[0].id == 1351 && received[0].data.size() == 256);
                const std::u16string text = textOf(received[0]);
                EXPECT_TRUE(text.find(u"Some Artist") != std::u16string::npos &&
                            text.find(u"Some Title") != std::u16string::npos);
            }
        }
    }

    void sessionEnd() {
        SCOPED_TRACE("the end of the session clears the line the program set, once");
        received.clear();
        for (int i = 0; i < 2; ++i)
            SendMessageW(window_.hwnd(), WM_ENDSESSION, TRUE, 0);
        EXPECT_TRUE(received.size() == 1);
        if (!received.empty()) {
            EXPECT_TRUE(textOf(received[0]).rfind(u"\\0Music\\00\\0{1} - {0}\\0", 0) == 0);
        }
        DestroyWindow(messenger_);
    }

    void pictures() {
        SCOPED_TRACE("a picture from the model is drawn in its colours");
        model_.setActivePage(1);
        auto red = std::make_shared<tb::Bitmap>();
        red->width = red->height = 64;
        for (int i = 0; i < 64 * 64; ++i)
            red->rgba.insert(red->rgba.end(), {255, 0, 0, 255});
        model_.setBitmap("imgPicture", red);
        pump(&window_);
        HWND picture = control("imgPicture");
        UpdateWindow(picture);
        HDC dc = GetDC(picture);
        const COLORREF shown = GetPixel(dc, s(20), s(20));
        ReleaseDC(picture, dc);
        EXPECT_TRUE(shown == RGB(255, 0, 0));
    }

    void languageList() {
        SCOPED_TRACE("choosing a language in the list applies it when the list closes");
        model_.setActivePage(2);
        SetForegroundWindow(window_.hwnd());
        pump(&window_);
        HWND list = control("cbxLanguages");
        const auto& items = model_.get("cbxLanguages").items;
        const auto german = std::find(items.begin(), items.end(), u"de-DE");
        EXPECT_TRUE(german != items.end());
        if (german == items.end())
            return;
        SetFocus(list);
        SendMessageW(list, CB_SHOWDROPDOWN, TRUE, 0);
        SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(german - items.begin()), 0);
        SendMessageW(list, CB_SHOWDROPDOWN, FALSE, 0);
        pump(&window_);
        EXPECT_TRUE(model_.comboText("cbxLanguages") == u"de-DE");
        wchar_t caption[64] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = caption;
        item.cchTextMax = 64;
        SendMessageW(control("PageControl1"), TCM_GETITEMW, 2, reinterpret_cast<LPARAM>(&item));
        EXPECT_TRUE(std::wstring(caption) == L"Optionen");
        EXPECT_TRUE(windowText(control("chkStartMinimized")) != u"Start Minimized");
    }

    // Every text the window draws fits its box, in each shipped language: a label's line its
    // width (a word-wrapped one, its lines its height), a check box's text beside its box, a
    // button's caption with room around it, each entry of a drop-down list its field.
    void labelsFitInEveryLanguage() {
        SCOPED_TRACE("every text fits its box in every language");
        const std::vector<std::u16string> languages = model_.get("cbxLanguages").items;
        for (std::size_t i = 0; i < languages.size(); ++i) {
            model_.setItemIndex("cbxLanguages", static_cast<int>(i));
            form_.raise("cbxLanguages", tb::UiEvent::CloseUp);
            // What shows only at times is measured too; a hidden control is given no room.
            for (const char* shown : {"pnlSignIn", "edtClientId", "btnSignIn", "btnSignOut",
                                      "pnlLocalPlayer", "btnUseLocalPlayer"})
                model_.setVisible(shown, true);
            pump(&window_);
            for (const auto& c : model_.components()) {
                HWND w = control(c.name.c_str());
                if (!w || !model_.shown(c.name))
                    continue;
                const std::string where = tb::toUtf8(languages[i]) + " " + c.name;
                const SIZE box = clientSize(w);
                const auto width = [&](const std::u16string& text) {
                    return textExtent(w, text, DT_NOPREFIX).cx;
                };
                switch (c.kind) {
                case tb::Kind::Label:
                    labelInsideItsFrame(c, w, where);
                    if (c.wordWrap)
                        EXPECT_TRUE(
                            textExtent(w, windowText(w), DT_NOPREFIX | DT_EDITCONTROL, box.cx).cy <=
                            box.cy)
                            << where;
                    else
                        EXPECT_TRUE(width(windowText(w)) <= box.cx) << where;
                    break;
                case tb::Kind::CheckBox:
                    EXPECT_TRUE(width(windowText(w)) + s(18) <= box.cx) << where;
                    break;
                case tb::Kind::Button:
                    EXPECT_TRUE(width(windowText(w)) + s(10) <= box.cx) << where;
                    break;
                case tb::Kind::ComboBox:
                    for (const auto& item : c.items)
                        EXPECT_TRUE(width(item) + s(20) <= box.cx)
                            << where << " " << tb::toUtf8(item);
                    break;
                default:
                    break;
                }
            }
            tabsFit(tb::toUtf8(languages[i]));
        }
        const auto english = std::find(languages.begin(), languages.end(), u"en-US");
        model_.setItemIndex("cbxLanguages", static_cast<int>(english - languages.begin()));
        form_.raise("cbxLanguages", tb::UiEvent::CloseUp);
        pump(&window_);
    }

    // The labels that show what is played or written take any length: what does not fit is cut
    // with "…" at the end, in its box, and shows whole in the label's tooltip until a text that
    // fits replaces it.
    void longTextsAreCut() {
        SCOPED_TRACE("long texts are cut and shown whole in a tooltip");
        std::u16string title;
        while (title.size() < 300)
            title +=
                u"Ein sehr langer Titel, Teil " + tb::fromUtf8(std::to_string(title.size())) + u" ";
        title.resize(300);
        std::u16string artists;
        for (int i = 0; i < 12; ++i)
            artists += (i ? u", " : u"") + std::u16string(u"Beyonc\u00e9 & \U0001F3B5 Orchestra");
        const std::u16string oneWord(300, u'W');
        struct Case {
            const char* name;
            int page;
            std::u16string text;
        };
        const Case cases[] = {
            {"lblSong", 1, title},
            {"lblSong", 1, oneWord},
            {"lblArtists", 1, artists},
            {"lblFormatPreview", 2, u"Preview: " + artists + u" - " + title},
            {"lblLineSource", 0, title + u" " + artists},
            {"lblLineSource", 0, oneWord},
        };
        for (const auto& [name, page, text] : cases) {
            const std::string where =
                std::string(name) + " with " + std::to_string(text.size()) + " characters";
            const bool visible = model_.get(name).visible;
            model_.setVisible(name, true);
            model_.setActivePage(page);
            const std::u16string before = model_.get(name).caption;
            model_.setCaption(name, text);
            pump(&window_);
            HWND w = control(name);
            const tb::Component& c = model_.get(name);
            const std::u16string shown = windowText(w);
            const SIZE box = clientSize(w);
            EXPECT_TRUE(!shown.empty() && shown.back() == u'\u2026') << where;
            EXPECT_TRUE(shown.size() > 1) << where << ": nothing but the dots";
            // What shows is the text's start; a wrapping label breaks it into lines itself.
            std::u16string start = shown.substr(0, shown.size() - 1);
            EXPECT_TRUE(text.compare(0, start.size(), start) == 0) << where;
            if (c.wordWrap)
                EXPECT_TRUE(textExtent(w, shown, DT_NOPREFIX | DT_EDITCONTROL, box.cx).cy <= box.cy)
                    << where;
            else
                EXPECT_TRUE(textExtent(w, shown, DT_NOPREFIX).cx <= box.cx) << where;
            labelInsideItsFrame(c, w, where);
            EXPECT_TRUE(tooltipOf(w) == text) << where << ": the tooltip has the whole text";
            model_.setCaption(name, before);
            pump(&window_);
            EXPECT_TRUE(windowText(w) == before) << where << " then its short text";
            EXPECT_TRUE(tooltipOf(w).empty()) << where << ": no tooltip once it fits";
            model_.setVisible(name, visible);
        }
    }

    void closing() {
        SCOPED_TRACE("closing hides to the tray");
        tb::Win32Tray& tray = frontEnd_.tray();
        EXPECT_TRUE(tray.lastResult()); // the icon was added
        HWND main = window_.hwnd();
        EXPECT_TRUE(IsWindowVisible(main));
        SendMessageW(main, WM_CLOSE, 0, 0);
        pump(&window_);
        EXPECT_TRUE(!IsWindowVisible(main) && IsWindow(main));
        EXPECT_TRUE(tray.lastResult()); // the balloon went to the shell

        // A double click on the icon brings the window back; the session's query before a
        // log-off is refused and hides it again.
        SendMessageW(tray.window(), tb::kTrayCallbackMessage, 1, WM_LBUTTONDBLCLK);
        pump(&window_);
        EXPECT_TRUE(IsWindowVisible(main));
        EXPECT_TRUE(SendMessageW(main, WM_QUERYENDSESSION, 0, 0) == FALSE);
        pump(&window_);
        EXPECT_TRUE(!IsWindowVisible(main));
    }

    void quit() {
        SCOPED_TRACE("Quit asks first");
        // Quit, answered No, keeps the program; answered Yes, it ends the message loop.
        for (const int answer : {IDNO, IDYES}) {
            std::atomic<bool> asked{false};
            std::thread user([&] {
                HWND question = waitForDialog(nullptr);
                if (!question)
                    return;
                asked = true;
                PostMessageW(question, WM_COMMAND, answer, 0);
            });
            form_.Quit1Click();
            user.join();
            EXPECT_TRUE(asked);
            MSG msg;
            const bool ending = PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0;
            EXPECT_TRUE(ending == (answer == IDYES));
        }
    }

    tb::Win32FrontEnd& frontEnd_;
    tb::TfrmMain& form_;
    tb::FormModel& model_;
    std::shared_ptr<tb::Hive> hive_;
    tb::Win32MainWindow& window_;
    HWND messenger_ = nullptr; // the messenger's stand-in, from the custom message to the end
    int dpi_ = 96;
    std::map<int, std::map<std::string, WindowTest::CaptionRoom>> captions_; // by DPI
};

} // namespace

TEST(Win32Window, BuiltAndDrivenThroughItsControlsAndMessages) {
    // The settings are in memory; still, the program's window is driven here as a user
    // would, which only a throw-away session should see.
    if (!tb::test::underWine() && !std::getenv("TUNEBEACON_WINDOW_TEST_ANYWHERE"))
        GTEST_SKIP() << "runs under Wine only";
    if (tb::test::underWine() && !std::getenv("DISPLAY"))
        GTEST_SKIP() << "Wine needs a display (DISPLAY) for the window";
    auto hive = std::make_shared<tb::Hive>();
    {
        tb::MemoryRegistry registry(hive);
        registry.OpenKey(tb::kSettingsKey, true);
        registry.WriteInteger(u"StartMinimized", 0); // the window stays on the screen
        // The Web API only, and no Client ID: the user must act, so the window opens on the
        // Authenticate page, decided before it is shown.
        registry.WriteInteger(u"Source", 0);
        registry.CloseKey();
    }
    tb::Win32FrontEnd frontEnd(false);
    frontEnd.adjustPlatform([&](tb::Platform& p) {
        p.makeRegistry = [hive](auto) { return std::make_unique<tb::MemoryRegistry>(hive); };
        p.makeRedirectListener = nullptr;
        p.spotify = std::make_shared<const tb::SpotifyConfiguration>();
    });
    frontEnd.initialize();
    EXPECT_TRUE(frontEnd.trySetStyle(u"Luna"));
    frontEnd.setTitle(tb::kApplicationTitle);
    tb::TfrmMain form(frontEnd.platform(), true);
    frontEnd.attach(form);
    form.FormCreate();
    WindowTest test(frontEnd, form, hive);
    frontEnd.platform().ui->post([&] {
        test.run();
        frontEnd.terminate(); // ends the loop also when Quit did not
    });
    frontEnd.run();
}
