// SIGTERM and SIGINT, how a desktop session or a terminal ends a program, turned into a call
// on the event loop, where the program can still tidy up before it ends.
#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

namespace tb {

class QtEndSignals : public QObject {
public:
    // `ending` runs on the user-interface thread once a signal has come; the signals are taken
    // over from the moment this exists until it goes.
    explicit QtEndSignals(std::function<void()> ending);
    ~QtEndSignals() override;

private:
    std::function<void()> ending_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace tb
