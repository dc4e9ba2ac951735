// The outputs for streaming software: a text file with the line and a file with the cover,
// each replaced all at once so that a program reading it never sees half of it.
#pragma once

#include "messenger/line_outputs.h"
#include "messenger/now_playing_payload.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace tb {

// Told once for each path that cannot be written, until a write to it succeeds again.
using OutputProblem = std::function<void(const std::u16string& path, const std::u16string& why)>;

class TextFileOutput : public LineOutput {
public:
    explicit TextFileOutput(OutputProblem problem) : problem_(std::move(problem)) {}

    // Empty: off. A new path or format is written at once with the line as it stands.
    void setPath(std::u16string path);
    void setFormat(std::u16string format);
    bool active() const { return !path_.empty(); }

    // The format filled in, UTF-8 without a byte-order mark or line end; empty when cleared.
    // Written only when that text changes.
    void deliver(const NowPlayingLine& line) override;
    // Emptied.
    void end() override;

private:
    void write(const std::u16string& text);

    OutputProblem problem_;
    std::u16string path_;
    std::u16string format_{kDefaultNowPlayingFormat};
    NowPlayingLine line_;
    std::optional<std::u16string> written_; // what the file holds, as far as we know
    bool problemSaid_ = false;
};

class CoverOutput : public LineOutput {
public:
    // What a fetch of a picture brought: its bytes, or why there are none.
    struct Fetched {
        std::string bytes;
        std::string failure; // empty when the bytes came
    };
    using Done = std::function<void(Fetched)>;
    // Starts fetching a picture's bytes away from the caller's thread: a slow host must not
    // hold the line. `done` runs once, on the caller's thread, when the fetch ends (at once
    // when it cannot start); never after the output is gone.
    using Fetch = std::function<void(const std::u16string& url, Done done)>;
    CoverOutput(Fetch fetch, OutputProblem problem, std::function<void(std::u16string)> debugLine)
        : fetch_(std::move(fetch)), problem_(std::move(problem)), debugLine_(std::move(debugLine)) {
    }

    // Empty: off.
    void setPath(std::u16string path);
    bool active() const { return !path_.empty(); }

    // The track's picture, fetched at most once per track and written as it came (a JPEG);
    // the file is removed when there is none. The file keeps the last picture until the next
    // one has come. One fetch runs at a time: the tracks that change meanwhile wait, and only
    // the latest of them is fetched once it ends; a picture that comes for a track that no
    // longer plays is dropped.
    void deliver(const NowPlayingLine& line) override;

private:
    struct Wanted {
        std::u16string url;
        std::u16string title;
    };
    void startFetch();
    void fetched(std::uint64_t ask, const std::u16string& title, Fetched result);
    void write(const std::string& picture);
    void remove();

    Fetch fetch_;
    OutputProblem problem_;
    std::function<void(std::u16string)> debugLine_;
    std::u16string path_;
    NowPlayingLine line_;
    std::optional<std::u16string> track_; // the track whose picture was last looked for
    std::uint64_t asks_ = 0;              // counts what the file was asked to show
    bool fetching_ = false;
    std::optional<Wanted> waiting_; // the picture to fetch once the fetch on its way ends
    bool problemSaid_ = false;
};

// Writes the bytes to the file through a new file beside it that is renamed over it; throws
// std::system_error. Links are followed only where another user cannot have planted them
// (linkTarget). Removing takes only a regular file of the user's; one that is not there is
// no failure.
void replaceOutputFile(const std::u16string& path, std::string_view bytes);
void removeOutputFile(const std::u16string& path);

// The bytes of a local picture named by a file: address, at most `limit` of them, from a
// regular file only (a FIFO or a device there is refused, not waited on); throws.
std::string readPictureFile(const std::u16string& fileUrl, std::size_t limit);

} // namespace tb
