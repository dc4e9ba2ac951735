// The main window drawn from the form model with plain Win32 controls, at the design's pixel
// places scaled to the DPI of the monitor it is on, and drawn anew when it moves to another.
// Controls mirror the model; a user's edit goes into the model first, and then the core's handler
// for the event runs.
#pragma once

#include "shell/form_layout.h"
#include "shell/form_model.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tb {

class TfrmMain;

class Win32MainWindow {
public:
    // Made hidden; dpi is the screen's dots per inch the design is scaled to, until the
    // window is on a monitor of another.
    Win32MainWindow(TfrmMain& form, int dpi);
    ~Win32MainWindow();
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    int dpi() const { return dpi_; }
    // The control drawn for a component; null for one that is not drawn.
    HWND controlOf(const std::string& name) const;
    // The label beside a labelled edit; null for any other component.
    HWND labelOf(const std::string& name) const;
    // The tooltip control that shows a cut label's whole text.
    HWND tooltips() const { return tooltips_; }

    // Keyboard handling of the window that the message loop runs before dispatching: Tab
    // between controls, Ctrl+Tab between pages. True when the message was taken.
    bool preTranslate(MSG& msg);
    // Input focus to the control the window had last, or to the page control at first.
    void restoreFocus();

    // Every close request, from the user or the system; true when the window may close.
    std::function<bool()> onCloseRequest;

private:
    struct Control {
        HWND hwnd = nullptr;
        HWND label = nullptr; // the label of a labelled edit
        int id = 0;
    };

    static LRESULT CALLBACK windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK focusWatch(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);

    // The steps of the window's creation, in order.
    void createMainWindow();
    void setIcons();
    void createControl(const Component& c);
    void addTabs(const Component& pageControl);
    void applyLayout();
    void showPictures();
    void applyTabOrder();

    HWND makeControl(DWORD exStyle, const wchar_t* cls, const std::u16string& text, DWORD style,
                     HWND parent, int id, HFONT font);
    // The native window of a host of the layout.
    HWND hostWindow(const std::string& host) const;
    // What the tab control keeps around its pages.
    Insets pageFrame() const;
    Size naturalSize(const Component& c);
    void place(const Component& c, const Control& control, const Placement& placement);
    // A label's caption cut with "…" to its box as it is now, whole in its tooltip while cut.
    void fitLabel(const Component& c, HWND label);
    void showPicture(const Component& c);
    void update(const Component& c, Change change);
    // Shows or hides the component's controls, and what sits on it, as the model has them.
    void showAsModel(const Component& changed);
    void command(int id, int code);
    void focusLeft(HWND from, HWND to);
    void selectPage(int index);
    void fitTabs();
    void stepPage(int by);
    void setMemoLines(HWND memo, const std::vector<std::u16string>& lines);
    std::string componentOf(HWND window) const;
    std::string nameOfId(int id) const;
    HFONT font(int points, bool bold);
    // The component's font, a smaller size of it where a label's caption would not fit its box.
    HFONT fittedFont(const Component& c);
    // The window's outer size at that DPI: the design's client area and the frame around it.
    SIZE frameSize(int dpi) const;
    // Fonts, places and icons for the new DPI, in the rectangle the system proposes.
    void changeDpi(int dpi, const RECT& suggested);

    TfrmMain& form_;
    FormModel& model_;
    int dpi_;
    HWND hwnd_ = nullptr;
    HWND tabs_ = nullptr;
    HWND tooltips_ = nullptr;
    std::map<std::string, Control> controls_;
    FormLayout placed_;                  // the places the controls were given
    std::vector<std::string> pageNames_; // pages in the order of the tab control's items
    std::map<std::pair<int, bool>, HFONT> fonts_;
    HICON bigIcon_ = nullptr, smallIcon_ = nullptr;
    HWND lastFocus_ = nullptr;
    bool syncing_ = false; // set while the model is copied into a control
};

} // namespace tb
