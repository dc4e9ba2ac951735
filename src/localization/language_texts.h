// Which components take part in a language: the ones SetLanguage gives a text and the
// ones the dump writes, with the labels whose texts come from elsewhere left out. The rules see
// a component only through its name and the way it shows text, which the window's language
// handlers read from the form.
#pragma once

#include <string_view>

namespace tb {

// How a component shows text, as far as languages are concerned.
enum class TextRole {
    None,    // nothing a language names: pictures, panels, memos, lists, menus, the browser
    Caption, // buttons, labelled edits, pages, groups and check boxes: their caption
    Label,   // a label's caption, unless the program fills it itself
};

// True when SetLanguage sets the component's caption from its key in section "frmMain", and
// the dump writes that caption under the component's name.
// The sign-in panel takes its texts from section "SignIn" instead.
bool takesLanguageText(TextRole role, std::string_view name);

} // namespace tb
