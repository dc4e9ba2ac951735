/*
 * Turns the program's messages and questions into system dialogs. Each dialog reads the stored
 * owner window as it opens, so the front end sets it once its window exists and clears it before
 * that window goes.
 */
#pragma once

#include "shell/dialogs.h"

#include <windows.h>

namespace tb {

// Message boxes and the input prompt, modal to the main window, also while it is hidden.
class Win32Dialogs : public Dialogs {
public:
    void setOwner(HWND owner) { owner_ = owner; }
    void setApplicationTitle(const std::u16string& title) { title_ = title; }

    void errorReport(const std::u16string& text, const std::u16string& caption) override;
    void styleFailure(const std::u16string& text) override;
    bool askYesNo(const std::u16string& text, const std::u16string& caption) override;
    void warning(const std::u16string& text, const std::u16string& caption) override;
    bool inputQuery(const std::u16string& caption, const std::u16string& prompt,
                    std::u16string& value) override;
    // path is read for the starting name and written only when a file was chosen.
    bool chooseSaveFile(const std::u16string& caption, const std::u16string& filter,
                        const std::u16string& extension, std::u16string& path) override;

private:
    HWND owner_ = nullptr;
    std::u16string title_;
};

} // namespace tb
