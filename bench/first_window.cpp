// Time from starting a program to the X server mapping its first window of a given title.
//
//   first_window [--runs N] TITLE PROGRAM [ARGUMENTS...]
//
// Runs the program N times (default 5), one after the other, on $DISPLAY, and prints each
// time and their median in milliseconds; each run is ended with SIGTERM once its window is
// mapped. No window manager may run: top-level windows must be children of the root window,
// whose map events are watched.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool titled(Display* display, Window window, const char* title) {
    char* name = nullptr;
    if (XFetchName(display, window, &name) == 0 || name == nullptr)
        return false;
    const bool same = std::strcmp(name, title) == 0;
    XFree(name);
    return same;
}

// Milliseconds to the window's mapping; negative when it did not come within a minute.
double oneRun(Display* display, const char* title, char** command) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, True); // drops what came before
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execvp(command[0], command);
        std::perror(command[0]);
        _exit(127);
    }
    double result = -1;
    const auto deadline = start + std::chrono::minutes(1);
    while (result < 0 && std::chrono::steady_clock::now() < deadline) {
        while (XPending(display) > 0 && result < 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && titled(display, event.xmap.window, title)) {
                result = std::chrono::duration<double, std::milli>(
                             std::chrono::steady_clock::now() - start)
                             .count();
            }
        }
        if (result < 0) {
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            poll(&p, 1, 100);
        }
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    XSelectInput(display, root, NoEventMask);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    int runs = 5;
    int at = 1;
    if (argc > 2 && std::strcmp(argv[1], "--runs") == 0) {
        runs = std::atoi(argv[2]);
        at = 3;
    }
    if (argc - at < 2 || runs < 1) {
        std::fprintf(stderr, "usage: %s [--runs N] TITLE PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_window: cannot open the display\n");
        return 2;
    }
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double ms = oneRun(display, argv[at], argv + at + 1);
        if (ms < 0) {
            std::fprintf(stderr, "first_window: no window titled \"%s\" was mapped\n", argv[at]);
            return 1;
        }
        std::printf("run %d: %.1f ms\n", i + 1, ms);
        times.push_back(ms);
        usleep(200 * 1000);
    }
    std::sort(times.begin(), times.end());
    std::printf("median: %.1f ms\n", times[times.size() / 2]);
    XCloseDisplay(display);
    return 0;
}
