// What the Qt front end says on standard error as it is made, before any window.
#include "shell/qt/qt_front_end.h"
#include "support/offscreen_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tb {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(QtStartNotices, ACaFileThatCannotBeReadIsSaidOnceOutsideDebugMode) {
    offscreenApp();
    const auto missing = std::filesystem::temp_directory_path() / "tb-no-such-dir" / "ca.pem";
    ::setenv("TUNEBEACON_CA_FILE", missing.c_str(), 1);
    ::testing::internal::CaptureStderr();
    { QtFrontEnd plain(offscreenApp(), false); }
    const std::string said = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // In debug mode the log line itself goes to standard error.
    { QtFrontEnd debug(offscreenApp(), true); }
    const std::string saidInDebugMode = ::testing::internal::GetCapturedStderr();
    ::unsetenv("TUNEBEACON_CA_FILE");

    EXPECT_EQ(count(said, "tunebeacon: TUNEBEACON_CA_FILE names \"" + missing.string() +
                              "\", which cannot be read (No such file or directory), so every "
                              "HTTPS request will fail\n"),
              1u)
        << said;
    EXPECT_EQ(count(saidInDebugMode, "TUNEBEACON_CA_FILE"), 0u) << saidInDebugMode;
}

} // namespace
} // namespace tb
