// The command in $BROWSER when set, else xdg-open, with the URI as its one argument. No shell
// sees the URI, so nothing in it can become a command, and the browser gets the user's
// environment without the program's own secrets and switches.
#include "spotify/url_opener.h"

#include "common/utf.h"
#include "spotify/browser_environment.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <thread>
#include <vector>

extern char** environ;

namespace tb {

namespace {
class SpawningUrlOpener : public UrlOpener {
public:
    void open(const std::u16string& uri) override {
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
        if (posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0)
            return;
        // Reaped in the background so no zombie is left, without waiting here.
        std::thread([pid] {
            int status = 0;
            waitpid(pid, &status, 0);
        }).detach();
    }
};
} // namespace

std::unique_ptr<UrlOpener> makePlatformUrlOpener() {
    return std::make_unique<SpawningUrlOpener>();
}

} // namespace tb
