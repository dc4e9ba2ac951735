#include "shell/win32/win32_main_window.h"

#include "shell/frm_main.h"
#include "shell/main_form_design.h"
#include "shell/win32/win32_dpi.h"
#include "shell/win32/win32_image_box.h"
#include "shell/win32/win32_pictures.h"
#include "shell/win32/win32_text.h"

#include <commctrl.h>

#include <algorithm>

namespace tb {

namespace {

constexpr wchar_t kWindowClass[] = L"TfrmMain";
constexpr wchar_t kPanelClass[] = L"TunebeaconPanel";
// A focus change or a closed drop-down list is acted on once the message that brought it is
// over, so a handler's message box never opens in the middle of a focus change.
constexpr UINT kFocusLeft = WM_APP + 20;
constexpr UINT kCloseUp = WM_APP + 21;
constexpr int kFirstControlId = 1000;
constexpr int kDropDownHeight = 160; // the combo box's list below its field
constexpr int kTabPadding = 6;       // the control's own default, as long as the captions fit
// Single fixed border, system menu and minimize only; the client area is the design's.
constexpr DWORD kWindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD kWindowExStyle = WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;

bool focusable(Kind kind) {
    switch (kind) {
    case Kind::PageControl:
    case Kind::LabeledEdit:
    case Kind::CheckBox:
    case Kind::ComboBox:
    case Kind::Memo:
    case Kind::Button:
        return true;
    default:
        return false;
    }
}

// Edit controls break lines at CR LF only.
std::u16string withCrLf(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out.push_back(u'\r');
        out.push_back(text[i]);
    }
    return out;
}

// What a label shows of text in the box: the whole text where it fits; else, on one line, as
// much as fits before "…", and wrapped, the lines that fit with "…" at the end of the last.
std::u16string fittedText(HDC dc, const std::u16string& text, const RECT& box, bool wrap) {
    const UINT format = DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS |
                        (wrap ? DT_WORDBREAK | DT_EDITCONTROL : DT_SINGLELINE);
    const auto fits = [&](const std::u16string& shown) {
        RECT r{0, 0, box.right - box.left, 0};
        DrawTextW(dc, wide(shown), static_cast<int>(shown.size()), &r, format);
        return r.right - r.left <= box.right - box.left && r.bottom - r.top <= box.bottom - box.top;
    };
    if (box.right <= box.left || box.bottom <= box.top || fits(text))
        return text;
    const auto cutAt = [&](std::size_t n) {
        std::u16string part = text.substr(0, n);
        // A surrogate pair stays whole, and the dots follow the last word, not a space.
        if (!part.empty() && part.back() >= 0xD800 && part.back() < 0xDC00)
            part.pop_back();
        while (!part.empty() && (part.back() == u' ' || part.back() == u'\n' ||
                                 part.back() == u'\r' || part.back() == u'\t'))
            part.pop_back();
        return part + u"\u2026";
    };
    std::size_t low = 0, high = text.size(); // cutAt(low) fits, or low is 0
    while (low < high) {
        const std::size_t mid = (low + high + 1) / 2;
        if (fits(cutAt(mid)))
            low = mid;
        else
            high = mid - 1;
    }
    return cutAt(low);
}

std::u16string windowText(HWND hwnd) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    const int n = GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()));
    return fromWide(text.data(), static_cast<std::size_t>(std::max(n, 0)));
}

// Pages and panels hand what their controls report on to the main window, which binds the
// controls to the model.
LRESULT CALLBACK panelProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
        return SendMessageW(GetAncestor(hwnd, GA_ROOT), message, wParam, lParam);
    default:
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void registerClasses() {
    static const bool done = [] {
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpfnWndProc = panelProc;
        wc.lpszClassName = kPanelClass;
        RegisterClassExW(&wc);
        return true;
    }();
    (void)done;
}

} // namespace

Win32MainWindow::Win32MainWindow(TfrmMain& form, int dpi)
    : form_(form), model_(form.model()), dpi_(dpi) {
    registerClasses();
    createMainWindow();
    for (const auto& c : model_.components())
        createControl(c);
    applyLayout();
    showPictures();
    applyTabOrder();
    selectPage(model_.activePage());
    model_.setListener([this](const Component& c, Change change) { update(c, change); });
}

void Win32MainWindow::createMainWindow() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpfnWndProc = windowProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassExW(&wc);

    const SIZE frame = frameSize(dpi_);
    hwnd_ = CreateWindowExW(kWindowExStyle, kWindowClass, wide(kApplicationTitle), kWindowStyle,
                            CW_USEDEFAULT, CW_USEDEFAULT, frame.cx, frame.cy, nullptr, nullptr,
                            instance, this);
    // The system places a new window on a monitor of its choosing, which may have a scale of
    // its own; the controls are made for that one.
    if (const int dpi = dpiOfWindow(hwnd_); hwnd_ && dpi != dpi_) {
        dpi_ = dpi;
        const SIZE resized = frameSize(dpi_);
        SetWindowPos(hwnd_, nullptr, 0, 0, resized.cx, resized.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    setIcons();
    tooltips_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    // A long title goes on more than one line rather than across the screen.
    SendMessageW(tooltips_, TTM_SETMAXTIPWIDTH, 0, scaled(400, dpi_));
}

SIZE Win32MainWindow::frameSize(int dpi) const {
    return windowSizeForClient(scaled(kClientWidth, dpi), scaled(kClientHeight, dpi), kWindowStyle,
                               kWindowExStyle, dpi);
}

void Win32MainWindow::setIcons() {
    // The caption's and the taskbar's icons, from the image of the icon that fits the DPI.
    const std::wstring name = builtInResourceName("icon");
    HICON big = loadIconForDpi(name.c_str(), SM_CXICON, dpi_);
    HICON small = loadIconForDpi(name.c_str(), SM_CXSMICON, dpi_);
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    for (HICON old : {bigIcon_, smallIcon_})
        if (old)
            DestroyIcon(old);
    bigIcon_ = big;
    smallIcon_ = small;
}

void Win32MainWindow::changeDpi(int dpi, const RECT& suggested) {
    dpi_ = dpi;
    // Every control gets the font of its design at the new DPI before the old ones go.
    auto oldFonts = std::move(fonts_);
    fonts_.clear();
    for (const auto& [name, control] : controls_) {
        const Component& c = model_.get(name);
        const auto newFont = reinterpret_cast<WPARAM>(fittedFont(c));
        for (HWND w : {control.hwnd, control.label})
            if (w)
                SendMessageW(w, WM_SETFONT, newFont, FALSE);
    }
    for (auto& [key, old] : oldFonts)
        DeleteObject(old);
    setIcons();
    SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // Where the frame is not drawn at the new DPI as the system foretold (per-monitor
    // awareness of version 1 gets no say in the size; Wine draws every frame at the system's
    // DPI), the window is resized around the design's client area.
    RECT client;
    GetClientRect(hwnd_, &client);
    const int missingWidth = scaled(kClientWidth, dpi_) - client.right;
    const int missingHeight = scaled(kClientHeight, dpi_) - client.bottom;
    if (missingWidth || missingHeight) {
        SetWindowPos(hwnd_, nullptr, 0, 0, suggested.right - suggested.left + missingWidth,
                     suggested.bottom - suggested.top + missingHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetClientRect(hwnd_, &client);
    }
    // The page control fills the client area, and its row of tabs is measured anew in the new
    // font before the pages below it are placed.
    MoveWindow(tabs_, 0, 0, client.right, client.bottom, FALSE);
    fitTabs();
    placed_.clear();
    applyLayout();
    RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

Win32MainWindow::~Win32MainWindow() {
    model_.setListener(nullptr);
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    for (auto& [key, font] : fonts_)
        DeleteObject(font);
    for (HICON icon : {bigIcon_, smallIcon_})
        if (icon)
            DestroyIcon(icon);
}

HWND Win32MainWindow::controlOf(const std::string& name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second.hwnd;
}

HWND Win32MainWindow::labelOf(const std::string& name) const {
    auto it = controls_.find(name);
    return it == controls_.end() ? nullptr : it->second.label;
}

HFONT Win32MainWindow::font(int points, bool bold) {
    auto& f = fonts_[{points, bold}];
    if (!f)
        f = CreateFontW(-MulDiv(points, dpi_, 72), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE,
                        FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    return f;
}

HFONT Win32MainWindow::fittedFont(const Component& c) {
    if (!c.shrinkToFit || c.width <= 0)
        return font(c.fontPoints, c.fontBold);
    HDC dc = GetDC(hwnd_);
    HFONT chosen = font(8, c.fontBold);
    for (int points = c.fontPoints; points > 8; --points) {
        HFONT f = font(points, c.fontBold);
        HGDIOBJ old = SelectObject(dc, f);
        SIZE size{};
        GetTextExtentPoint32W(dc, wide(c.caption), static_cast<int>(c.caption.size()), &size);
        SelectObject(dc, old);
        if (size.cx <= scaled(c.width, dpi_)) {
            chosen = f;
            break;
        }
    }
    ReleaseDC(hwnd_, dc);
    return chosen;
}

HWND Win32MainWindow::makeControl(DWORD exStyle, const wchar_t* cls, const std::u16string& text,
                                  DWORD style, HWND parent, int id, HFONT font) {
    HWND w = CreateWindowExW(exStyle, cls, wide(text), WS_CHILD | style, 0, 0, 0, 0, parent,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                             GetModuleHandleW(nullptr), nullptr);
    SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return w;
}

HWND Win32MainWindow::hostWindow(const std::string& host) const {
    if (host.empty())
        return hwnd_;
    auto it = controls_.find(host);
    return it == controls_.end() ? nullptr : it->second.hwnd;
}

void Win32MainWindow::createControl(const Component& c) {
    HWND parent = hostWindow(hostOf(model_, c));
    if (!parent)
        return;
    const int id = kFirstControlId + static_cast<int>(controls_.size());
    HFONT f = fittedFont(c);
    // What the model hides is made hidden; pages show as the tab control's selection says.
    const DWORD hidden = model_.shown(c.name) ? 0 : WS_VISIBLE;
    auto make = [&](DWORD exStyle, const wchar_t* cls, const std::u16string& text, DWORD style) {
        return makeControl(exStyle, cls, text, style & ~hidden, parent, id, f);
    };
    const DWORD tabStop = focusable(c.kind) ? WS_TABSTOP : 0;

    HWND w = nullptr;
    HWND label = nullptr;
    switch (c.kind) {
    case Kind::PageControl:
        // Tabs drawn as flat buttons.
        w = make(WS_EX_CONTROLPARENT, WC_TABCONTROLW, u"",
                 WS_VISIBLE | WS_TABSTOP | WS_CLIPCHILDREN | TCS_BUTTONS | TCS_FLATBUTTONS);
        tabs_ = w;
        addTabs(c);
        break;
    case Kind::TabSheet:
        w = make(WS_EX_CONTROLPARENT, kPanelClass, u"", 0);
        break;
    case Kind::WebBrowser:
        // Where the embedded browser would be: the page's explanation, selectable so that an
        // address in it can be copied.
        w = make(0, L"EDIT", withCrLf(c.caption),
                 WS_VISIBLE | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL);
        break;
    case Kind::Panel:
        w = make(WS_EX_CONTROLPARENT, kPanelClass, u"", WS_VISIBLE);
        break;
    case Kind::Image:
        w = make(0, imageBoxClass(), u"", WS_VISIBLE);
        break;
    case Kind::Label:
        w = make(0, L"STATIC", c.caption,
                 WS_VISIBLE | (c.wordWrap ? SS_LEFT : SS_LEFTNOWORDWRAP) | SS_NOPREFIX | SS_NOTIFY);
        break;
    case Kind::GroupBox:
        w = make(0, L"BUTTON", c.caption, WS_VISIBLE | BS_GROUPBOX);
        break;
    case Kind::LabeledEdit:
        label = make(0, L"STATIC", c.caption, WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX);
        w = make(WS_EX_CLIENTEDGE, L"EDIT", c.text,
                 WS_VISIBLE | tabStop | ES_AUTOHSCROLL | (c.digitsOnly ? ES_NUMBER : 0) |
                     (c.readOnly ? ES_READONLY : 0));
        break;
    case Kind::CheckBox:
        w = make(0, L"BUTTON", c.caption, WS_VISIBLE | tabStop | BS_AUTOCHECKBOX);
        SendMessageW(w, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case Kind::ComboBox:
        w = make(0, L"COMBOBOX", u"", WS_VISIBLE | tabStop | WS_VSCROLL | CBS_DROPDOWNLIST);
        for (const auto& item : c.items)
            SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
        SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(c.itemIndex), 0);
        break;
    case Kind::Memo:
        w = make(WS_EX_CLIENTEDGE, L"EDIT", u"",
                 WS_VISIBLE | tabStop | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                     (c.readOnly ? ES_READONLY : ES_WANTRETURN));
        SendMessageW(w, EM_SETLIMITTEXT, 0, 0); // the log has no length limit
        setMemoLines(w, c.lines);
        break;
    case Kind::Button:
        w = make(0, L"BUTTON", c.caption, WS_VISIBLE | tabStop | BS_PUSHBUTTON);
        break;
    case Kind::PopupMenu:
    case Kind::MenuItem:
        return; // the tray draws the menu
    }
    if (focusable(c.kind))
        SetWindowSubclass(w, focusWatch, 1, reinterpret_cast<DWORD_PTR>(this));
    controls_[c.name] = {w, label, id};
}

void Win32MainWindow::addTabs(const Component& pageControl) {
    // Every tab first, so that the row of tabs is complete when the pages are measured.
    for (const auto& page : model_.components()) {
        if (page.kind != Kind::TabSheet || page.parent != pageControl.name)
            continue;
        std::u16string caption = page.caption;
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(wide(caption));
        SendMessageW(tabs_, TCM_INSERTITEMW, pageNames_.size(), reinterpret_cast<LPARAM>(&item));
        pageNames_.push_back(page.name);
    }
    // The row is fitted to the window's width, which the control fills.
    RECT client;
    GetClientRect(hwnd_, &client);
    MoveWindow(tabs_, 0, 0, client.right, client.bottom, FALSE);
    fitTabs();
}

Insets Win32MainWindow::pageFrame() const {
    if (!tabs_)
        return {};
    RECT control;
    GetClientRect(tabs_, &control);
    RECT pages = control;
    TabCtrl_AdjustRect(tabs_, FALSE, &pages);
    return {pages.left - control.left, pages.top - control.top, control.right - pages.right,
            control.bottom - pages.bottom};
}

Size Win32MainWindow::naturalSize(const Component& c) {
    // Only text has a size of its own here; a drop-down list's field sets its own height.
    if (c.kind != Kind::Label && c.kind != Kind::LabeledEdit)
        return {};
    HDC dc = GetDC(hwnd_);
    HGDIOBJ old = SelectObject(dc, font(c.fontPoints, c.fontBold));
    SIZE size{};
    GetTextExtentPoint32W(dc, wide(c.caption), static_cast<int>(c.caption.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, old);
    ReleaseDC(hwnd_, dc);
    int width = static_cast<int>(size.cx);
    // A label as wide as its text stops short of the border of the group box around it, with
    // the margin it keeps on its left on the right too; what is longer is cut to that.
    const Component* frame = model_.find(c.parent);
    if (c.kind == Kind::Label && frame && frame->kind == Kind::GroupBox && frame->width > 0)
        width = std::min(width, scaled(std::max(0, frame->width - 2 * c.left), dpi_));
    return {width, static_cast<int>(metrics.tmHeight)};
}

void Win32MainWindow::applyLayout() {
    LayoutMetrics metrics;
    metrics.dpi = dpi_;
    metrics.pageFrame = pageFrame();
    metrics.naturalSize = [this](const Component& c) { return naturalSize(c); };
    FormLayout layout = layOut(model_, metrics);
    for (auto& [name, placement] : layout) {
        // A label as wide as its text (a long translation) ends a little short of the edge of
        // its page, where the rest of the text is cut.
        const Component& c = model_.get(name);
        if (c.kind == Kind::Label && c.width <= 0 && c.align == Align::None) {
            auto host = layout.find(placement.host);
            const int room =
                host != layout.end() ? host->second.rect.width : scaled(kClientWidth, dpi_);
            placement.rect.width = std::max(
                0, std::min(placement.rect.width, room - placement.rect.left - scaled(3, dpi_)));
        }
        auto before = placed_.find(name);
        if (before != placed_.end() && before->second == placement)
            continue;
        auto control = controls_.find(name);
        if (control != controls_.end())
            place(model_.get(name), control->second, placement);
        placed_[name] = placement;
    }
}

void Win32MainWindow::place(const Component& c, const Control& control, const Placement& p) {
    Rect r = c.kind == Kind::WebBrowser ? p.content : p.rect;
    // A drop-down list's window is its field with the list below it.
    if (c.kind == Kind::ComboBox)
        r.height += scaled(kDropDownHeight, dpi_);
    // A static control paints its new text at once, at the size it has then: moved without
    // a repaint, a label that grew would keep showing the text cut at its old width, and one
    // that shrank would leave its old text on the page.
    MoveWindow(control.hwnd, r.left, r.top, r.width, r.height, TRUE);
    if (c.kind == Kind::Label)
        fitLabel(c, control.hwnd);
    if (control.label && p.label)
        MoveWindow(control.label, p.label->left, p.label->top, p.label->width, p.label->height,
                   TRUE);
}

void Win32MainWindow::fitLabel(const Component& c, HWND label) {
    RECT box;
    GetClientRect(label, &box);
    HDC dc = GetDC(label);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0)));
    const std::u16string shown = fittedText(dc, c.caption, box, c.wordWrap);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    if (windowText(label) != shown) {
        SetWindowTextW(label, wide(shown));
        InvalidateRect(label, nullptr, TRUE);
    }
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.hwnd = GetParent(label);
    tool.uId = reinterpret_cast<UINT_PTR>(label);
    const bool known =
        SendMessageW(tooltips_, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)) != FALSE;
    if (shown == c.caption) {
        if (known)
            SendMessageW(tooltips_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        return;
    }
    std::u16string whole = c.caption;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.lpszText = const_cast<wchar_t*>(wide(whole));
    SendMessageW(tooltips_, known ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0,
                 reinterpret_cast<LPARAM>(&tool));
}

void Win32MainWindow::showPictures() {
    for (const auto& c : model_.components())
        if (c.kind == Kind::Image && controls_.count(c.name))
            showPicture(c);
}

void Win32MainWindow::showPicture(const Component& c) {
    setImageBoxPicture(controls_[c.name].hwnd, c.bitmap ? c.bitmap : loadBuiltInPicture(c.resource),
                       c.stretch ? ImageFit::Stretch : ImageFit::Proportional);
}

void Win32MainWindow::fitTabs() {
    // The captions stay in one row, as the pages are laid out below one: the space beside
    // each caption shrinks when a wider font or a translation needs it, down to what the
    // button's edges take of it (a selected tab draws its text inside them, and cuts what
    // runs over); where that is not enough, the captions take a smaller size of the font. A
    // row too long for the control gets its scroll arrows, which is how the control tells.
    const Component* control = model_.find(componentOf(tabs_));
    const int points = control ? control->fontPoints : 8;
    const bool bold = control && control->fontBold;
    const int least = 2 * systemMetricForDpi(SM_CXEDGE, dpi_);
    for (int size = points; size >= std::min(points, 6); --size) {
        HFONT f = font(size, bold);
        for (int padding = scaled(kTabPadding, dpi_); padding >= least; --padding) {
            SendMessageW(tabs_, TCM_SETPADDING, 0, MAKELPARAM(padding, scaled(3, dpi_)));
            // A new font (or the same one) makes the control measure its tabs again.
            SendMessageW(tabs_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
            HWND arrows = FindWindowExW(tabs_, nullptr, UPDOWN_CLASSW, nullptr);
            // The window may not be shown yet: the arrows' own visibility is what counts.
            if (!arrows || !(GetWindowLongW(arrows, GWL_STYLE) & WS_VISIBLE))
                return;
        }
    }
}

void Win32MainWindow::setMemoLines(HWND memo, const std::vector<std::u16string>& lines) {
    std::u16string all;
    for (std::size_t i = 0; i < lines.size(); ++i)
        all += (i ? u"\r\n" : u"") + lines[i];
    SetWindowTextW(memo, wide(all));
}

void Win32MainWindow::applyTabOrder() {
    // Tab walks the controls of each parent in their design order, not in the order they
    // were made in (on the Settings page the language list comes before the last check box).
    std::map<std::string, std::vector<const Component*>> byParent;
    for (const auto& c : model_.components())
        if (c.tabOrder >= 0 && controls_.count(c.name))
            byParent[c.parent].push_back(&c);
    for (auto& [parent, list] : byParent) {
        std::stable_sort(list.begin(), list.end(),
                         [](auto* a, auto* b) { return a->tabOrder < b->tabOrder; });
        for (std::size_t i = 1; i < list.size(); ++i)
            SetWindowPos(controls_[list[i]->name].hwnd, controls_[list[i - 1]->name].hwnd, 0, 0, 0,
                         0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

void Win32MainWindow::selectPage(int index) {
    if (index < 0 || index >= static_cast<int>(pageNames_.size()))
        return;
    SendMessageW(tabs_, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    for (int i = 0; i < static_cast<int>(pageNames_.size()); ++i)
        ShowWindow(controls_[pageNames_[static_cast<std::size_t>(i)]].hwnd,
                   i == index ? SW_SHOW : SW_HIDE);
}

void Win32MainWindow::stepPage(int by) {
    const int count = static_cast<int>(pageNames_.size());
    if (count > 0)
        model_.setActivePage((model_.activePage() + by + count) % count);
}

void Win32MainWindow::update(const Component& c, Change change) {
    auto it = controls_.find(c.name);
    if (it == controls_.end())
        return;
    HWND w = it->second.hwnd;
    syncing_ = true;
    switch (change) {
    case Change::Removed:
        if (c.kind == Kind::TabSheet) {
            auto at = std::find(pageNames_.begin(), pageNames_.end(), c.name);
            const int selected = static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0));
            const std::string active =
                selected >= 0 && selected < static_cast<int>(pageNames_.size())
                    ? pageNames_[static_cast<std::size_t>(selected)]
                    : std::string();
            if (at != pageNames_.end()) {
                SendMessageW(tabs_, TCM_DELETEITEM, static_cast<WPARAM>(at - pageNames_.begin()),
                             0);
                pageNames_.erase(at);
                fitTabs();
            }
            auto still = std::find(pageNames_.begin(), pageNames_.end(), active);
            selectPage(still == pageNames_.end() ? 0
                                                 : static_cast<int>(still - pageNames_.begin()));
        }
        if (it->second.label)
            DestroyWindow(it->second.label);
        DestroyWindow(w);
        placed_.erase(c.name);
        controls_.erase(it);
        break;
    case Change::Caption:
        if (c.kind == Kind::TabSheet) {
            auto at = std::find(pageNames_.begin(), pageNames_.end(), c.name);
            if (at != pageNames_.end()) {
                std::u16string caption = c.caption;
                TCITEMW item{};
                item.mask = TCIF_TEXT;
                item.pszText = const_cast<wchar_t*>(wide(caption));
                SendMessageW(tabs_, TCM_SETITEMW, static_cast<WPARAM>(at - pageNames_.begin()),
                             reinterpret_cast<LPARAM>(&item));
                fitTabs();
                // A shorter row leaves the end of the longer one drawn beside it: the whole
                // width of the row is drawn anew.
                RECT row{};
                TabCtrl_GetItemRect(tabs_, 0, &row);
                RECT control;
                GetClientRect(tabs_, &control);
                row.left = 0;
                row.top = 0;
                row.right = control.right;
                row.bottom += scaled(3, dpi_);
                InvalidateRect(tabs_, &row, TRUE);
            }
        } else if (c.kind == Kind::LabeledEdit) {
            SetWindowTextW(it->second.label, wide(c.caption));
        } else if (c.kind == Kind::WebBrowser) {
            SetWindowTextW(w, wide(withCrLf(c.caption)));
        } else {
            if (c.shrinkToFit)
                SendMessageW(w, WM_SETFONT, reinterpret_cast<WPARAM>(fittedFont(c)), FALSE);
            SetWindowTextW(w, wide(c.caption));
            InvalidateRect(w, nullptr, TRUE);
        }
        // A label is as large as its new text.
        applyLayout();
        // One whose box stayed as it was is cut to it anew.
        if (c.kind == Kind::Label)
            fitLabel(c, w);
        break;
    case Change::Text:
        if (windowText(w) != c.text)
            SetWindowTextW(w, wide(c.text));
        break;
    case Change::Checked:
        SendMessageW(w, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        break;
    case Change::Items:
    case Change::ItemIndex:
        if (c.kind == Kind::PageControl) {
            selectPage(c.itemIndex);
        } else if (c.kind == Kind::ComboBox) {
            if (change == Change::Items) {
                SendMessageW(w, CB_RESETCONTENT, 0, 0);
                for (const auto& item : c.items)
                    SendMessageW(w, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide(item)));
            }
            SendMessageW(w, CB_SETCURSEL, static_cast<WPARAM>(c.itemIndex), 0);
        }
        break;
    case Change::LineAppended: {
        const int end = GetWindowTextLengthW(w);
        SendMessageW(w, EM_SETSEL, static_cast<WPARAM>(end), end);
        const std::u16string line = (end > 0 ? u"\r\n" : u"") + c.lines.back();
        SendMessageW(w, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(wide(line)));
        break;
    }
    case Change::Lines:
        setMemoLines(w, c.lines);
        break;
    case Change::Picture:
        showPicture(c);
        break;
    case Change::Selected:
        SetFocus(w);
        SendMessageW(w, EM_SETSEL, 0, -1);
        break;
    case Change::ReadOnly:
        SendMessageW(w, EM_SETREADONLY, c.readOnly ? TRUE : FALSE, 0);
        break;
    case Change::Visible:
        showAsModel(c);
        break;
    }
    syncing_ = false;
}

void Win32MainWindow::showAsModel(const Component& changed) {
    HWND focus = GetFocus();
    bool focusHidden = false;
    // What sits on the component follows it. Pages show as the tab control's selection says.
    for (const auto& c : model_.components()) {
        auto control = controls_.find(c.name);
        if (c.kind == Kind::TabSheet || control == controls_.end() ||
            (c.name != changed.name && !sitsOn(model_, c, changed.name)))
            continue;
        const int show = model_.shown(c.name) ? SW_SHOWNA : SW_HIDE;
        for (HWND w : {control->second.hwnd, control->second.label}) {
            if (!w)
                continue;
            if (show == SW_HIDE && focus && (focus == w || IsChild(w, focus)))
                focusHidden = true;
            ShowWindow(w, show);
        }
    }
    // The system leaves the keyboard with a hidden control; it goes on to the next one, as
    // Tab would take it.
    if (focusHidden) {
        HWND next = GetNextDlgTabItem(hwnd_, focus, FALSE);
        SetFocus(next && next != focus ? next : tabs_);
    }
    // The freed room goes to the neighbours, drawn anew.
    applyLayout();
    if (HWND host = hostWindow(hostOf(model_, changed)))
        RedrawWindow(host, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

std::string Win32MainWindow::nameOfId(int id) const {
    for (const auto& [name, control] : controls_)
        if (control.id == id)
            return name;
    return {};
}

std::string Win32MainWindow::componentOf(HWND window) const {
    for (; window && window != hwnd_; window = GetParent(window))
        for (const auto& [name, control] : controls_)
            if (control.hwnd == window)
                return name;
    return {};
}

void Win32MainWindow::command(int id, int code) {
    const std::string name = nameOfId(id);
    const Component* c = name.empty() ? nullptr : model_.find(name);
    if (!c || syncing_)
        return;
    HWND w = controls_[name].hwnd;
    switch (c->kind) {
    case Kind::Button:
        if (code == BN_CLICKED)
            form_.raise(name, UiEvent::Click);
        break;
    case Kind::CheckBox:
        // A box whose choice takes effect at once has a Click handler; the others store on
        // leaving.
        if (code == BN_CLICKED) {
            model_.setChecked(name, SendMessageW(w, BM_GETCHECK, 0, 0) == BST_CHECKED);
            form_.raise(name, UiEvent::Click);
        }
        break;
    case Kind::LabeledEdit:
        if (code == EN_CHANGE)
            model_.setText(name, windowText(w));
        break;
    case Kind::ComboBox:
        if (code == CBN_SELCHANGE)
            model_.setItemIndex(name, static_cast<int>(SendMessageW(w, CB_GETCURSEL, 0, 0)));
        else if (code == CBN_CLOSEUP)
            // The list may close before the choice reaches the field.
            PostMessageW(hwnd_, kCloseUp, static_cast<WPARAM>(id), 0);
        break;
    default:
        break;
    }
}

void Win32MainWindow::focusLeft(HWND from, HWND to) {
    // OnExit: the focus moved from a control to another control of this window, not away
    // from the window as a whole.
    if (!to || !IsChild(hwnd_, to))
        return;
    lastFocus_ = to;
    const std::string left = componentOf(from);
    const std::string entered = componentOf(to);
    if (!left.empty() && !entered.empty() && left != entered)
        PostMessageW(hwnd_, kFocusLeft, static_cast<WPARAM>(controls_[left].id), 0);
}

void Win32MainWindow::restoreFocus() {
    HWND target =
        lastFocus_ && IsWindow(lastFocus_) && IsWindowVisible(lastFocus_) ? lastFocus_ : tabs_;
    if (target)
        SetFocus(target);
}

bool Win32MainWindow::preTranslate(MSG& msg) {
    if (!hwnd_ || (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd)))
        return false;
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_TAB && GetKeyState(VK_CONTROL) < 0) {
        // Ctrl+Tab and Ctrl+Shift+Tab step through the pages, as on a Windows page control.
        stepPage(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
        return true;
    }
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        // Enter in an edit acts where the window gives it a meaning (the Client ID signs in).
        const std::string name = componentOf(msg.hwnd);
        const Component* c = name.empty() ? nullptr : model_.find(name);
        if (c && c->kind == Kind::LabeledEdit && form_.raise(name, UiEvent::Enter))
            return true;
    }
    return IsDialogMessageW(hwnd_, &msg) != FALSE;
}

LRESULT CALLBACK Win32MainWindow::focusWatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                             UINT_PTR, DWORD_PTR self) {
    if (message == WM_KILLFOCUS)
        reinterpret_cast<Win32MainWindow*>(self)->focusLeft(hwnd, reinterpret_cast<HWND>(wParam));
    else if (message == WM_NCDESTROY)
        RemoveWindowSubclass(hwnd, focusWatch, 1);
    return DefSubclassProc(hwnd, message, wParam, lParam);
}

LRESULT Win32MainWindow::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0)
            command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_NOTIFY: {
        const auto* note = reinterpret_cast<const NMHDR*>(lParam);
        if (note->hwndFrom == tabs_ && note->code == static_cast<UINT>(TCN_SELCHANGE))
            model_.setActivePage(static_cast<int>(SendMessageW(tabs_, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_ACTIVATE:
        if (LOWORD(wParam) == WA_INACTIVE) {
            HWND focus = GetFocus();
            if (focus && IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else {
            restoreFocus();
        }
        return 0;
    case WM_CLOSE:
        // The close decision; when it allows, the front end ends the message loop.
        if (onCloseRequest)
            onCloseRequest();
        return 0;
    case WM_GETDPISCALEDSIZE: {
        // The design's client area at the new DPI, which a proportional guess of the whole
        // window's size would miss by a pixel now and then.
        *reinterpret_cast<SIZE*>(lParam) = frameSize(static_cast<int>(wParam));
        return TRUE;
    }
    case WM_DPICHANGED:
        changeDpi(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_POWERBROADCAST:
        // Sent once on every wake, whatever woke the computer.
        if (wParam == PBT_APMRESUMEAUTOMATIC)
            form_.SleepEnded();
        return TRUE;
    case WM_QUERYENDSESSION:
        // Before a log-off or shut-down the system asks like any other close; a refusal
        // keeps the session from ending.
        return onCloseRequest ? (onCloseRequest() ? TRUE : FALSE) : TRUE;
    case WM_ENDSESSION:
        // The session ends and the process with it, without another message: what the
        // program set on the messenger and in the text file goes now.
        if (wParam)
            form_.ClearLineAtEnd();
        return 0;
    case kFocusLeft: {
        const std::string name = nameOfId(static_cast<int>(wParam));
        if (!name.empty())
            form_.raise(name, UiEvent::Exit);
        return 0;
    }
    case kCloseUp: {
        const std::string name = nameOfId(static_cast<int>(wParam));
        if (name.empty())
            return 0;
        const int index = static_cast<int>(SendMessageW(controls_[name].hwnd, CB_GETCURSEL, 0, 0));
        if (model_.get(name).itemIndex != index)
            model_.setItemIndex(name, index);
        form_.raise(name, UiEvent::CloseUp);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

LRESULT CALLBACK Win32MainWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam,
                                             LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* self = static_cast<Win32MainWindow*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self || self->hwnd_ != hwnd)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handle(message, wParam, lParam);
}

} // namespace tb
