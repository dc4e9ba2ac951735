#include "shell/win32/win32_dialogs.h"

#include "shell/win32/win32_input_query.h"
#include "shell/win32/win32_text.h"

#include <commctrl.h>
#include <commdlg.h>

#include <algorithm>
#include <vector>

namespace tb {

namespace {

// TaskDialogIndirect comes with version 6 of the common controls only, which the manifest
// asks for; looked up at run time so a program without that manifest still starts.
using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

TaskDialogIndirectFn taskDialogIndirect() {
    HMODULE comctl = GetModuleHandleW(L"comctl32.dll");
    if (!comctl)
        return nullptr;
    return reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(GetProcAddress(comctl, "TaskDialogIndirect")));
}

} // namespace

void Win32Dialogs::errorReport(const std::u16string& text, const std::u16string& caption) {
    MessageBoxW(owner_, wide(text), wide(caption), MB_OK | MB_ICONSTOP);
}

void Win32Dialogs::styleFailure(const std::u16string& text) {
    // The style manager's box has a Close button, which a message box does not offer.
    if (auto show = taskDialogIndirect()) {
        TASKDIALOGCONFIG config{};
        config.cbSize = sizeof config;
        config.hwndParent = owner_;
        config.pszWindowTitle = wide(title_);
        config.pszContent = wide(text);
        config.pszMainIcon = TD_ERROR_ICON;
        config.dwCommonButtons = TDCBF_CLOSE_BUTTON;
        if (SUCCEEDED(show(&config, nullptr, nullptr, nullptr)))
            return;
    }
    MessageBoxW(owner_, wide(text), wide(title_), MB_OK | MB_ICONSTOP);
}

bool Win32Dialogs::askYesNo(const std::u16string& text, const std::u16string& caption) {
    // Yes and No only: the box has no Cancel, so Escape and its close box do nothing.
    return MessageBoxW(owner_, wide(text), wide(caption), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void Win32Dialogs::warning(const std::u16string& text, const std::u16string& caption) {
    MessageBoxW(owner_, wide(text), wide(caption), MB_OK | MB_ICONWARNING);
}

bool Win32Dialogs::inputQuery(const std::u16string& caption, const std::u16string& prompt,
                              std::u16string& value) {
    return runInputQuery(owner_, caption, prompt, value);
}

bool Win32Dialogs::chooseSaveFile(const std::u16string& caption, const std::u16string& filterName,
                                  const std::u16string& extension, std::u16string& path) {
    // Room for a long path; the dialog starts at the one chosen before.
    std::vector<wchar_t> file(32768, L'\0');
    std::copy_n(path.begin(), std::min(path.size(), file.size() - 1), file.begin());
    // "Text files (*.txt)" shows as it is and offers what its parentheses hold.
    std::u16string patterns = u"*." + extension;
    if (const auto open = filterName.rfind(u'('), close = filterName.rfind(u')');
        open != std::u16string::npos && close != std::u16string::npos && close > open + 1) {
        patterns = filterName.substr(open + 1, close - open - 1);
        std::replace(patterns.begin(), patterns.end(), u' ', u';');
    }
    const std::u16string filter =
        filterName + u'\0' + patterns + u'\0' + u"*.*" + u'\0' + u"*.*" + u'\0' + u'\0';
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner_;
    dialog.lpstrFilter = wide(filter);
    dialog.lpstrFile = file.data();
    dialog.nMaxFile = static_cast<DWORD>(file.size());
    dialog.lpstrTitle = wide(caption);
    dialog.lpstrDefExt = wide(extension);
    dialog.Flags = OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER;
    if (!GetSaveFileNameW(&dialog))
        return false;
    path = fromWide(file.data());
    return true;
}

} // namespace tb
