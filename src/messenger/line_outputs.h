// What plays, on its way to every output of the program: the messenger's line, the text file
// and the cover picture for streaming software. Each output decides itself what a new state
// asks of it; the dispatcher only hands the state on, in the order the outputs were added.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace tb {

struct NowPlayingLine {
    bool shown = false; // false: the line is cleared, nothing (known) plays
    bool playing = false;
    std::u16string artists; // joined by ","
    std::u16string title;
    std::u16string album;
    std::u16string coverUrl; // the cover's https: or file: address; may be empty
    bool operator==(const NowPlayingLine&) const = default;
};

class LineOutput {
public:
    virtual ~LineOutput() = default;
    virtual void deliver(const NowPlayingLine& line) = 0;
    // The program ends: nothing it set may go on showing a track it no longer follows. Runs at
    // once, whatever else is on its way.
    virtual void end() {}
};

class LineDispatcher : public LineOutput {
public:
    // The output stays the caller's and must outlive the dispatcher's use of it.
    void add(LineOutput& output) { outputs_.push_back(&output); }
    void deliver(const NowPlayingLine& line) override {
        for (LineOutput* output : outputs_)
            output->deliver(line);
    }
    void end() override {
        for (LineOutput* output : outputs_)
            output->end();
    }

private:
    std::vector<LineOutput*> outputs_;
};

// An output made of two functions, for one whose state lives elsewhere (the messenger's).
class CallbackOutput : public LineOutput {
public:
    CallbackOutput(std::function<void(const NowPlayingLine&)> deliver, std::function<void()> end)
        : deliver_(std::move(deliver)), end_(std::move(end)) {}
    void deliver(const NowPlayingLine& line) override { deliver_(line); }
    void end() override { end_(); }

private:
    std::function<void(const NowPlayingLine&)> deliver_;
    std::function<void()> end_;
};

} // namespace tb
