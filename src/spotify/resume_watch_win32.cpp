// The main window's own WM_POWERBROADCAST says when the computer resumes: nothing to watch.
#include "spotify/resume_watch.h"

namespace tb {

namespace {
class WindowHearsResume : public ResumeWatch {};
} // namespace

std::unique_ptr<ResumeWatch> makePlatformResumeWatch(UiThread&, std::function<void()>) {
    return std::make_unique<WindowHearsResume>();
}

} // namespace tb
