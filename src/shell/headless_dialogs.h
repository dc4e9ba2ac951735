// The boxes of a program that runs without a display. A modal box there is one nobody sees or
// closes, and the run would stop at it: each report is said once on standard error instead,
// and the run goes on as after OK.
#pragma once

#include "shell/dialogs.h"

#include <functional>
#include <string>

namespace tb {

class HeadlessDialogs : public Dialogs {
public:
    using Say = std::function<void(const std::u16string& line)>;
    // Lines go to standard error (escaped as the debug echo is) unless say is given.
    explicit HeadlessDialogs(Say say = {});

    void errorReport(const std::u16string& text, const std::u16string& caption) override;
    void styleFailure(const std::u16string& text) override;
    // The box's default button answers: Yes, as a Yes/No box without a default of its own.
    bool askYesNo(const std::u16string& text, const std::u16string& caption) override;
    void warning(const std::u16string& text, const std::u16string& caption) override;
    // Nobody can type the text: the prompt is cancelled, so nothing acts on a text never given.
    bool inputQuery(const std::u16string& caption, const std::u16string& prompt,
                    std::u16string& value) override;

private:
    Say say_;
};

} // namespace tb
