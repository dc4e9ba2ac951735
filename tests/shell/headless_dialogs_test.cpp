// The boxes of a program without a display: each report is said once on standard error, a
// question takes its default answer, and the creation sequence goes on as after OK.
#include "shell/frm_main.h"
#include "shell/headless_dialogs.h"
#include "shell/scripted/scripted_front_end.h"
#include "spotify/sign_in/configuration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace tb {
namespace {

// The sink passed to the constructor receives the lines in place of standard error, one for each
// call and in call order.
TEST(HeadlessDialogs, EachBoxIsOneLineAndQuestionsTakeTheirDefault) {
    std::vector<std::u16string> said;
    HeadlessDialogs dialogs([&](const std::u16string& line) { said.push_back(line); });

    // Error reports and questions leave their caption out of the line; the warning and the input
    // box put theirs before the text or outcome.
    dialogs.errorReport(u"Failed to set data for 'Language'.", u"Tunebeacon by Marlowick");
    dialogs.styleFailure(u"Style 'Luna' not found");
    dialogs.warning(u"Done", u"Now Playing");
    EXPECT_TRUE(dialogs.askYesNo(u"Are you sure that you want to quit Tunebeacon?", u"Quit"))
        << "Yes is the question box's default button";
    // A cancelled input box must leave the caller's value alone, so it starts with a text that
    // would show a change.
    std::u16string value = u"untouched";
    EXPECT_FALSE(dialogs.inputQuery(u"Custom Now Playing", u"Text:", value));
    EXPECT_EQ(value, u"untouched");

    EXPECT_EQ(said, (std::vector<std::u16string>{
                        u"tunebeacon: error: Failed to set data for 'Language'.",
                        u"tunebeacon: error: Style 'Luna' not found",
                        u"tunebeacon: Now Playing: Done",
                        u"tunebeacon: Are you sure that you want to quit Tunebeacon? Yes (no "
                        u"display to ask on)",
                        u"tunebeacon: Custom Now Playing: cancelled (no display to ask on)",
                    }));
}

// Without a sink the lines go to standard error, each ended by a newline. The escape character
// comes out as the four visible characters \x1b, while the quotes pass unchanged.
TEST(HeadlessDialogs, AReportGoesToStandardErrorWithItsControlsWrittenOut) {
    HeadlessDialogs dialogs;
    testing::internal::CaptureStderr();
    dialogs.errorReport(u"The settings file \"/tmp/\x1b[2Jx\" cannot be read.", u"Tunebeacon");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "tunebeacon: error: The settings file \"/tmp/\\x1b[2Jx\" cannot be read.\n");
}

TEST(HeadlessDialogs, TheCreationSequenceGoesOnAfterAReport) {
    std::vector<std::u16string> said;
    HeadlessDialogs dialogs([&](const std::u16string& line) { said.push_back(line); });
    ScriptedFrontEnd fe;
    // The empty u"" literal turns the narrow path macro beside it into UTF-16 when the literals
    // are joined.
    fe.setExeName(u"" TUNEBEACON_SOURCE_DIR u"/tunebeacon");
    fe.useDialogs(&dialogs);
    auto config = std::make_shared<SpotifyConfiguration>();
    // Has no full stop at its end; the report adds one, as the expected line below shows.
    config->registrationProblem = u"The client secret in /home/u/client.ini can be read by "
                                  u"other users, so it was not used";
    fe.useSpotifyConfiguration(config);
    // The dialogs and the configuration are set before this, because the form is built from the
    // platform as it stands here.
    TfrmMain form(fe.platform(), true);
    fe.attach(form);
    form.FormCreate();

    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], u"tunebeacon: error: " + config->registrationProblem + u".");
    const auto& log = form.model().get("memDebug").lines;
    // This log line and the sign-in help show that FormCreate ran on after the report and did not
    // stop at it.
    EXPECT_NE(std::find(log.begin(), log.end(), u"Executing Auth"), log.end());
    EXPECT_NE(form.model().get("WebBrowser1").caption.find(u"127.0.0.1"), std::u16string::npos)
        << "the sign-in help shows as it does after OK";
}

} // namespace
} // namespace tb
