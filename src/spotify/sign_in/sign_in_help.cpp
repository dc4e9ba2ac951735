#include "spotify/sign_in/sign_in_help.h"

namespace tb {

std::u16string fillIn(std::u16string_view text, std::initializer_list<std::u16string_view> values) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'%' && i + 1 < text.size()) {
            const char16_t next = text[i + 1];
            const auto index = static_cast<std::size_t>(next - u'1');
            if (next >= u'1' && next <= u'9' && index < values.size()) {
                out += values.begin()[index];
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

std::u16string signInHelp(const SignInTexts& texts, std::u16string_view redirectUri,
                          std::u16string_view clientFile, bool withField) {
    // Each web address starts a line of its own, so no narrow window breaks it in two (line
    // breaking may split one after "/" or ":"), and a user copies it whole.
    const std::u16string dashboard = u"\n" + std::u16string(kSpotifyDashboard);
    const std::u16string redirect = u"\n" + std::u16string(redirectUri);
    std::u16string help = texts.Intro + u"\n\n" + fillIn(texts.Step1, {dashboard}) + u"\n" +
                          fillIn(texts.Step2, {redirect}) + u"\n";
    if (withField)
        return help + texts.StepField;
    return help + fillIn(texts.Step3, {u"TUNEBEACON_CLIENT_ID", clientFile}) + u"\n" + texts.Step4;
}

} // namespace tb
