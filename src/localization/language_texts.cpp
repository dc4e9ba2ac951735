#include "localization/language_texts.h"

#include <algorithm>
#include <string_view>

namespace tb {

namespace {

// Labels filled by the profile and the poll, or fixed on the About page.
bool isTranslatedLabel(const Component& c) {
    constexpr std::string_view kOwnTexts[] = {"lblUsername", "lblSong", "lblArtists",
                                              "Label2",      "Label3",  "Label4"};
    return c.kind == Kind::Label &&
           std::find(std::begin(kOwnTexts), std::end(kOwnTexts), c.name) == std::end(kOwnTexts);
}

} // namespace

bool takesLanguageText(const Component& c) {
    return c.kind == Kind::Button || c.kind == Kind::LabeledEdit || c.kind == Kind::TabSheet ||
           c.kind == Kind::GroupBox || c.kind == Kind::CheckBox || isTranslatedLabel(c);
}

std::optional<std::u16string> dumpedText(const Component& c) {
    if (c.kind == Kind::Edit)
        return c.text;
    if (c.kind == Kind::LabeledEdit || c.kind == Kind::CheckBox || isTranslatedLabel(c) ||
        c.kind == Kind::Button || c.kind == Kind::GroupBox || c.kind == Kind::TabSheet)
        return c.caption;
    return std::nullopt;
}

} // namespace tb
