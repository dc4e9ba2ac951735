// The settings block of the window's creation and the Settings page's focus-loss handlers.
#include "common/app_error.h"
#include "settings/integer_text.h"
#include "settings/registry.h"
#include "shell/frm_main.h"
#include "shell/window_host.h"

namespace tb {

namespace {
// Settings are found by these names under kSettingsKey, so renaming one leaves the user's stored
// choice unread.
constexpr char16_t kPoolInterval[] = u"PoolInterval";
constexpr char16_t kExternalAuth[] = u"ExternalAuth";
constexpr char16_t kStartMinimized[] = u"StartMinimized";
constexpr char16_t kShowBalloonHint[] = u"ShowBalloonHint";
constexpr char16_t kLanguage[] = u"Language";
constexpr char16_t kSource[] = u"Source";
} // namespace

// The callback holds a bare pointer to this form, so the registry must not report once the form is
// gone. LoadSettings and the exit handlers use cfgManager unchecked, so this has to run before
// them.
void TfrmMain::CreateConfigManager() {
    auto report = [this](const std::u16string& message) { ReportError(message); };
    cfgManager = platform_.makeRegistry(report);
}

void TfrmMain::LoadSettings() {
    Registry& reg = *cfgManager;
    {
        // The inner scope closes the Run key before the settings key is opened, as the registry
        // holds one open key at a time.
        OpenedKey run(reg, kRunKey);
        model_.setChecked("chkAutoStart", reg.ValueExists(kRunValue));
    }
    OpenedKey settings(reg, kSettingsKey);
    // First start: each value is written only when it is missing, whatever type a present one has.
    if (!reg.ValueExists(kPoolInterval))
        reg.WriteInteger(kPoolInterval, 500);
    if (!reg.ValueExists(kExternalAuth))
        reg.WriteInteger(kExternalAuth, 1000); // not 1: the first start signs in inside the window
    if (!reg.ValueExists(kStartMinimized))
        reg.WriteInteger(kStartMinimized, 1);
    if (!reg.ValueExists(kShowBalloonHint))
        reg.WriteInteger(kShowBalloonHint, 1);
    if (!reg.ValueExists(kLanguage))
        reg.WriteString(kLanguage, u"en-US");

    model_.setText("edtPoolInterval", integerText(reg.ReadInteger(kPoolInterval)));
    const auto interval = static_cast<std::uint32_t>(reg.ReadInteger(kPoolInterval));
    // Timer and pace take the same number of milliseconds; edtPoolIntervalExit sets both as well,
    // so they stay in step.
    updateTimer_->setInterval(interval);
    pace_.setShortest(std::chrono::milliseconds(interval));
    // Only exactly 1 ticks a box, so the first start's 1000 leaves this one clear.
    model_.setChecked("chkExternalAuth", reg.ReadInteger(kExternalAuth) == 1);
    model_.setChecked("chkStartMinimized", reg.ReadInteger(kStartMinimized) == 1);
    model_.setChecked("chkShowBalloonHint", reg.ReadInteger(kShowBalloonHint) == 1);
    languageAtStart_ = reg.ReadString(kLanguage);
    if (reg.ReadInteger(kStartMinimized) == 1) {
        // Set before the close is posted, so that it already holds when that close is handled.
        startToTray_ = true;
        platform_.window->postClose();
    }
    // Written only when the user chooses: without it both sources are followed.
    PlaySource source = PlaySource::Both;
    if (reg.ValueExists(kSource)) {
        try {
            // Only the two narrower choices are matched; any other number, even one outside the
            // enum, leaves Both.
            const auto stored = reg.ReadInteger(kSource);
            if (stored == static_cast<int>(PlaySource::WebApi) ||
                stored == static_cast<int>(PlaySource::ThisComputer))
                source = static_cast<PlaySource>(stored);
        } catch (const std::exception&) {
            // A value of another type is no choice: the default stands.
        }
    }
    sourceAtStart_ = source;
    // The enum's number serves as the list index, so the order of the box's items has to match the
    // enum.
    model_.setItemIndex("cbxSource", static_cast<int>(source));
    LoadOutputSettings();
}

void TfrmMain::edtPoolIntervalExit() {
    // An emptied field is stored as 1000, not as the 500 of a first start.
    if (model_.get("edtPoolInterval").text.empty())
        model_.setText("edtPoolInterval", u"1000");
    OpenedKey settings(*cfgManager, kSettingsKey);
    // The edit takes only digits from the keyboard, but pasted text reaches here unchecked.
    const std::u16string& text = model_.get("edtPoolInterval").text;
    // Parsed before anything is written: on a refused text the stored value and the running
    // interval stay as they were, and OpenedKey closes the key as the error leaves.
    const auto interval = parseInteger(text);
    if (!interval)
        throw AppError(u"'" + text + u"' is not a valid integer value");
    cfgManager->WriteInteger(kPoolInterval, *interval);
    updateTimer_->setInterval(static_cast<std::uint32_t>(*interval));
    pace_.setShortest(std::chrono::milliseconds(static_cast<std::uint32_t>(*interval)));
}

void TfrmMain::chkAutoStartExit() {
    OpenedKey run(*cfgManager, kRunKey);
    // Quotes keep a path with blanks in one piece. LoadSettings looks only at whether the value
    // exists, so unticking has to delete it.
    if (model_.get("chkAutoStart").checked)
        cfgManager->WriteString(kRunValue, u"\"" + platform_.app->exeName() + u"\"");
    else
        cfgManager->DeleteValue(kRunValue);
    RestartPace();
}

void TfrmMain::chkExternalAuthExit() {
    OpenedKey settings(*cfgManager, kSettingsKey);
    // Leaving the box stores 0 or 1 even when nothing was changed, which replaces the 1000 of the
    // first start.
    cfgManager->WriteInteger(kExternalAuth, model_.get("chkExternalAuth").checked ? 1 : 0);
    RestartPace();
}

void TfrmMain::chkStartMinimizedExit() {
    OpenedKey settings(*cfgManager, kSettingsKey);
    cfgManager->WriteInteger(kStartMinimized, model_.get("chkStartMinimized").checked ? 1 : 0);
    RestartPace();
}

void TfrmMain::chkShowBalloonHintExit() {
    OpenedKey settings(*cfgManager, kSettingsKey);
    cfgManager->WriteInteger(kShowBalloonHint, model_.get("chkShowBalloonHint").checked ? 1 : 0);
    RestartPace();
}

} // namespace tb
