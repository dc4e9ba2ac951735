/*
 * Each call builds its dialog as a local, runs it in a nested event loop and returns once it
 * closes, so other events are still handled meanwhile.
 */
#pragma once

#include "shell/dialogs.h"

class QWidget;

namespace tb {

// Message boxes and the input prompt as Qt dialogs, modal to the main window.
class QtDialogs : public Dialogs {
public:
    // Not owned: the front end sets null before destroying the window, because boxes take this
    // pointer as their parent.
    void setOwner(QWidget* owner) { owner_ = owner; }
    void setApplicationTitle(const std::u16string& title) { title_ = title; }

    void errorReport(const std::u16string& text, const std::u16string& caption) override;
    void styleFailure(const std::u16string& text) override;
    bool askYesNo(const std::u16string& text, const std::u16string& caption) override;
    void warning(const std::u16string& text, const std::u16string& caption) override;
    // The prompt opens empty whatever value holds; value changes only on acceptance.
    bool inputQuery(const std::u16string& caption, const std::u16string& prompt,
                    std::u16string& value) override;
    bool chooseSaveFile(const std::u16string& caption, const std::u16string& filter,
                        const std::u16string& extension, std::u16string& path) override;

private:
    QWidget* owner_ = nullptr;
    std::u16string title_;
};

} // namespace tb
