// The outputs for streaming software: a text file with the line and a file with the cover,
// each replaced all at once so that a program reading it never sees half of it.
#pragma once

#include "messenger/line_outputs.h"
#include "messenger/now_playing_payload.h"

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
    // Fetches a picture's bytes; throws when it cannot.
    using Fetch = std::function<std::string(const std::u16string& url)>;
    CoverOutput(Fetch fetch, OutputProblem problem, std::function<void(std::u16string)> debugLine)
        : fetch_(std::move(fetch)), problem_(std::move(problem)), debugLine_(std::move(debugLine)) {
    }

    // Empty: off.
    void setPath(std::u16string path);
    bool active() const { return !path_.empty(); }

    // The track's picture, fetched at most once per track and written as it came (a JPEG);
    // the file is removed when there is none.
    void deliver(const NowPlayingLine& line) override;

private:
    void show(const NowPlayingLine& line);
    void remove();

    Fetch fetch_;
    OutputProblem problem_;
    std::function<void(std::u16string)> debugLine_;
    std::u16string path_;
    NowPlayingLine line_;
    std::optional<std::u16string> track_; // the track whose picture was last looked for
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
