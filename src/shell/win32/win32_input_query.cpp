// The prompt is a dialog template built in memory, so it needs no resource script and takes
// its texts as they come.
#include "shell/win32/win32_input_query.h"

#include "shell/win32/win32_text.h"

#include <vector>

namespace tb {

namespace {

// Ordinals of the system's window classes. In a template, 0xFFFF before the number tells the
// dialog manager that an ordinal follows, not a class name.
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

// Lays out a DLGTEMPLATE field by field in 16-bit words, so calls must follow the order the format
// fixes: header, menu, class, caption, font, then the items.
class TemplateWriter {
public:
    void word(WORD w) { words_.push_back(w); }
    void dword(DWORD d) {
        word(LOWORD(d));
        word(HIWORD(d));
    }
    void text(const std::u16string& s) {
        for (char16_t c : s)
            word(static_cast<WORD>(c));
        word(0);
    }
    // Each item must start on a 4-byte boundary: after 9 words, or 18 bytes, one zero word brings
    // the offset to 20.
    void alignToDword() {
        if (words_.size() % 2)
            word(0);
    }
    void item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD windowClass,
              const std::u16string& title) {
        alignToDword();
        dword(style | WS_CHILD | WS_VISIBLE);
        dword(0);
        for (short v : {x, y, cx, cy})
            word(static_cast<WORD>(v));
        word(id);
        word(0xFFFF);
        word(windowClass);
        text(title);
        word(0); // no creation data
    }
    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    std::vector<WORD> words_;
};

struct QueryState {
    std::u16string* value;
};

INT_PTR CALLBACK dialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Keeps the QueryState pointer from runInputQuery for the OK branch, which writes the text
        // through it.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetFocus(GetDlgItem(dialog, kInputQueryEditId));
        return FALSE; // the focus was set here
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            auto* state = reinterpret_cast<QueryState*>(GetWindowLongPtrW(dialog, DWLP_USER));
            HWND edit = GetDlgItem(dialog, kInputQueryEditId);
            // One more than the length, as GetWindowTextW counts the terminating null in the size
            // it is given.
            std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
            const int n = GetWindowTextW(edit, text.data(), static_cast<int>(text.size()));
            *state->value = fromWide(text.data(), static_cast<std::size_t>(n));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        // Escape and the close box arrive here as IDCANCEL too.
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace

bool runInputQuery(HWND owner, const std::u16string& caption, const std::u16string& prompt,
                   std::u16string& value) {
    // Dialog units; the prompt may wrap onto a second line.
    TemplateWriter t;
    t.dword(DS_MODALFRAME | DS_SETFONT | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU);
    t.dword(0);
    // Must equal the number of item calls below, or the dialog manager leaves items out or reads
    // past the end.
    t.word(4); // items
    for (short v : {0, 0, 240, 62})
        t.word(static_cast<WORD>(v));
    t.word(0); // no menu
    t.word(0); // the standard dialog class
    t.text(caption);
    t.word(8);
    t.text(u"Tahoma");
    t.item(SS_LEFT | SS_NOPREFIX, 6, 6, 228, 16, 0xFFFF, kStaticClass, prompt);
    t.item(WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 24, 228, 12, kInputQueryEditId, kEditClass,
           u"");
    t.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 128, 42, 50, 14, IDOK, kButtonClass, u"OK");
    t.item(BS_PUSHBUTTON | WS_TABSTOP, 184, 42, 50, 14, IDCANCEL, kButtonClass, u"Cancel");

    // Filled by dialogProc while the modal call below runs; value is touched only after OK.
    std::u16string typed;
    QueryState state{&typed};
    const INT_PTR result = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), t.get(), owner,
                                                   dialogProc, reinterpret_cast<LPARAM>(&state));
    // A dialog that could not be created also ends here, as its result is not IDOK.
    if (result != IDOK)
        return false;
    value = typed;
    return true;
}

} // namespace tb
