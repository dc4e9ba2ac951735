// The command in $BROWSER when set, else xdg-open, with the URI as its one argument. No shell
// sees the URI, so nothing in it can become a command, and the browser gets the user's
// environment without the program's own secrets and switches.
#include "spotify/sign_in/url_opener.h"

#include "common/utf.h"
#include "spotify/sign_in/browser_environment.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace tb {

namespace {

std::u16string notStarted(const std::string& program, int error) {
    if (error == ENOENT)
        return u"there is no program " + fromUtf8(program);
    return fromUtf8(program + ": " + std::strerror(error));
}

// xdg-open hands the address on and ends; an exit status other than 0 means no browser took
// it. A browser named in $BROWSER ends when the user closes it, which is no failure.
std::u16string endedBadly(const std::string& program, int status) {
    if (!WIFEXITED(status) || WEXITSTATUS(status) == 0)
        return {};
    if (program == "xdg-open" && WEXITSTATUS(status) == 3)
        return u"no web browser is set up on this system (xdg-open found none)";
    return fromUtf8(program + " ended with status " + std::to_string(WEXITSTATUS(status)));
}

class SpawningUrlOpener : public UrlOpener {
public:
    void open(const std::u16string& uri, Failed failed) override {
        const char* browser = std::getenv("BROWSER");
        std::string program = browser && *browser ? browser : "xdg-open";
        // $BROWSER may list alternatives separated by ":"; the first is used.
        program = program.substr(0, program.find(':'));
        std::string argument = toUtf8(uri);
        std::vector<char*> argv{program.data(), argument.data(), nullptr};
        std::vector<std::string> environment = browserEnvironment(environ);
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        const int error =
            posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data());
        if (error != 0) {
            if (failed)
                failed(notStarted(program, error));
            return;
        }
        // Reaped in the background so no zombie is left, without waiting here.
        std::thread([pid, program, failed = std::move(failed)] {
            int status = 0;
            if (waitpid(pid, &status, 0) != pid)
                return;
            const std::u16string why = endedBadly(program, status);
            if (!why.empty() && failed)
                failed(why);
        }).detach();
    }
};
} // namespace

std::unique_ptr<UrlOpener> makePlatformUrlOpener() {
    return std::make_unique<SpawningUrlOpener>();
}

} // namespace tb
