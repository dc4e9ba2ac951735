/*
 * Draws a picture with transparency into a child window by blending it over the button face
 * beforehand, so that painting is a plain stretch. Each window owns an ImageState through its user
 * data, made at WM_NCCREATE and freed at WM_NCDESTROY. setImageBoxPicture stores the picture,
 * refills the blended rows and asks for a repaint; a system colour change refills them too.
 */
#include "shell/win32/win32_image_box.h"

#include <algorithm>
#include <vector>

namespace tb {

namespace {

constexpr wchar_t kClass[] = L"TunebeaconImage";

struct ImageState {
    std::shared_ptr<const Bitmap> picture;
    ImageFit fit = ImageFit::Stretch;
    // The picture blended over the button face, in the 32-bit rows GDI draws from.
    std::vector<std::uint8_t> bgrx;
};

ImageState* stateOf(HWND hwnd) {
    return reinterpret_cast<ImageState*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

// Leaves bgrx empty when there is nothing to draw, which paint takes as its sign to stop after the
// background. rgba must hold width times height times 4 bytes; setImageBoxPicture sees to that.
void blend(ImageState& s) {
    s.bgrx.clear();
    if (!s.picture || s.picture->width <= 0 || s.picture->height <= 0)
        return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    const int back[3] = {GetBValue(face), GetGValue(face), GetRValue(face)};
    const auto& rgba = s.picture->rgba;
    s.bgrx.resize(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Adding 127 below rounds to the nearest value: black at alpha 128 over a face of 240
        // gives (0 + 30480 + 127) / 255 = 120, where cutting off would give 119.
        const int a = rgba[i + 3];
        const int fore[3] = {rgba[i + 2], rgba[i + 1], rgba[i]};
        for (int c = 0; c < 3; ++c)
            s.bgrx[i + static_cast<std::size_t>(c)] =
                static_cast<std::uint8_t>((fore[c] * a + back[c] * (255 - a) + 127) / 255);
        s.bgrx[i + 3] = 0;
    }
}

void paint(HWND hwnd, HDC dc) {
    RECT box;
    GetClientRect(hwnd, &box);
    FillRect(dc, &box, GetSysColorBrush(COLOR_BTNFACE));
    ImageState* s = stateOf(hwnd);
    if (!s || s->bgrx.empty())
        return;
    const int w = s->picture->width, h = s->picture->height;
    int dw = box.right, dh = box.bottom;
    if (s->fit == ImageFit::Proportional) {
        dw = w;
        dh = h;
        // The products compare the two aspect ratios without division, in 64 bits so that they
        // cannot overflow. A 300 by 200 picture in a 100 by 100 box compares 30000 with 20000, so
        // the width fills the box and the height becomes 66.
        if (w > box.right || h > box.bottom) {
            // Scaled down to the box, proportions kept, from the top left corner.
            if (static_cast<long long>(w) * box.bottom > static_cast<long long>(h) * box.right) {
                dw = box.right;
                dh = std::max(1, static_cast<int>(static_cast<long long>(h) * box.right / w));
            } else {
                dh = box.bottom;
                dw = std::max(1, static_cast<int>(static_cast<long long>(w) * box.bottom / h));
            }
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    SetStretchBltMode(dc, HALFTONE);
    // HALFTONE stretching wants the brush origin set after the mode, or the brush pattern may be
    // misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, 0, 0, dw, dh, 0, 0, w, h, s->bgrx.data(), &info, DIB_RGB_COLORS, SRCCOPY);
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_NCCREATE:
        // Goes on to DefWindowProcW, whose result lets the creation continue.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(new ImageState));
        break;
    case WM_NCDESTROY:
        delete stateOf(hwnd);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        break;
    case WM_ERASEBKGND:
        return 1; // painted whole in WM_PAINT
    case WM_SYSCOLORCHANGE:
        if (ImageState* s = stateOf(hwnd))
            blend(*s);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        paint(hwnd, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

} // namespace

const wchar_t* imageBoxClass() {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = windowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClass;
        return RegisterClassExW(&wc) != 0;
    }();
    (void)registered;
    return kClass;
}

void setImageBoxPicture(HWND box, std::shared_ptr<const Bitmap> picture, ImageFit fit) {
    ImageState* s = stateOf(box);
    if (!s)
        return;
    // A 16 by 16 picture must bring 1024 bytes.
    if (picture && picture->rgba.size() != static_cast<std::size_t>(picture->width) *
                                               static_cast<std::size_t>(picture->height) * 4)
        picture = nullptr; // not a whole picture; nothing is drawn from it
    s->picture = std::move(picture);
    s->fit = fit;
    blend(*s);
    InvalidateRect(box, nullptr, FALSE);
}

} // namespace tb
