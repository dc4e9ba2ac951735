/*
 * Carries SIGTERM and SIGINT out of the handler through a socket pair, whose far end wakes a
 * notifier that runs the callback in the event loop. The pair and the saved actions are globals,
 * so only one instance may exist at a time.
 */
#include "shell/qt/qt_end_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tb {

namespace {
// The handler may only write a byte; the event loop reads the other end.
int signalPipe[2] = {-1, -1};
struct sigaction previousTerm {
}, previousInt{};

void onEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[0], &byte, 1);
}
} // namespace

QtEndSignals::QtEndSignals(std::function<void()> ending) : ending_(std::move(ending)) {
    // On failure notifier_ stays null: the signals keep their earlier actions and the destructor
    // restores nothing.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
    QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // Emptied until a read would block, so three signals waiting together give one call.
        while (::read(signalPipe[1], bytes, sizeof bytes) > 0) {
        }
        if (ending_)
            ending_();
    });
    struct sigaction action {};
    action.sa_handler = onEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousTerm);
    ::sigaction(SIGINT, &action, &previousInt);
}

// The old actions return before the sockets close, so the handler cannot write to a closed
// descriptor.
QtEndSignals::~QtEndSignals() {
    if (!notifier_)
        return;
    ::sigaction(SIGTERM, &previousTerm, nullptr);
    ::sigaction(SIGINT, &previousInt, nullptr);
    delete notifier_;
    ::close(signalPipe[0]);
    ::close(signalPipe[1]);
    signalPipe[0] = signalPipe[1] = -1;
}

} // namespace tb
