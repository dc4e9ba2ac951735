// The modal boxes the program shows. Each call returns when the user has answered.
#pragma once

#include <string>

namespace tb {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // Stop icon, OK button.
    virtual void errorReport(const std::u16string& text, const std::u16string& caption) = 0;
    // The style manager's own failure box: one Close button.
    virtual void styleFailure(const std::u16string& text) = 0;
    // Question icon, Yes and No only; true for Yes.
    virtual bool askYesNo(const std::u16string& text, const std::u16string& caption) = 0;
    // Warning icon, OK button.
    virtual void warning(const std::u16string& text, const std::u16string& caption) = 0;
    // Caption, prompt line and an empty text field with OK and Cancel; true with the text on OK.
    virtual bool inputQuery(const std::u16string& caption, const std::u16string& prompt,
                            std::u16string& value) = 0;
    // The system's dialog for choosing a file to write, starting at `path` (its folder and
    // name); true with the chosen path. `filter` names the files offered first, as "Text files
    // (*.txt)", beside all files; `extension` (without the dot) is added to a name typed
    // without one.
    virtual bool chooseSaveFile(const std::u16string& caption, const std::u16string& filter,
                                const std::u16string& extension, std::u16string& path) {
        (void)caption, (void)filter, (void)extension, (void)path;
        return false;
    }
};

} // namespace tb
