/*
 * Keeps two files in step with the line being shown: its formatted text and its cover picture.
 * Both outputs store each delivered line, even while their path is empty, so that setPath can
 * replay it. Text is compared with what was last written and goes out in the same call. A cover
 * takes a longer way: deliver queues it, startFetch hands it to fetch_, and fetched writes the
 * picture, removes the file or drops a stale result.
 */
#include "messenger/file_outputs.h"

#include "common/atomic_replace.h"
#include "common/bounded_read.h"
#include "common/utf.h"
#include "messenger/now_playing_format.h"

#include <cctype>
#include <stdexcept>

namespace tb {

namespace {

// What the cover belongs to: a new album picture or a new track asks for it again.
std::u16string trackOf(const NowPlayingLine& line) {
    // The line breaks keep the fields apart: without them "ab" and "c" would equal "a" and "bc".
    return line.artists + u'\n' + line.title + u'\n' + line.album + u'\n' + line.coverUrl;
}

bool looksLikeJpeg(const std::string& bytes) {
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           static_cast<unsigned char>(bytes[2]) == 0xFF;
}

int hexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

void replaceOutputFile(const std::u16string& path, std::string_view bytes) {
    replaceFileAtomically(toUtf8(path), bytes, {}, true);
}

void removeOutputFile(const std::u16string& path) {
    removeOwnFile(toUtf8(path));
}

std::string readPictureFile(const std::u16string& fileUrl, std::size_t limit) {
    std::u16string_view rest = fileUrl;
    constexpr std::u16string_view kScheme = u"file://";
    if (rest.substr(0, kScheme.size()) != kScheme)
        throw std::runtime_error("not a file: address");
    rest.remove_prefix(kScheme.size());
    // Only this computer's files: an empty host or "localhost".
    if (rest.substr(0, 9) == u"localhost")
        rest.remove_prefix(9);
    if (rest.empty() || rest.front() != u'/')
        throw std::runtime_error("a file: address of another host");
    std::string utf8;
    const std::string raw = toUtf8(rest);
    for (std::size_t i = 0; i < raw.size(); ++i) {
        // Escapes are decoded on UTF-8 bytes, so "%C3%A9" gives the two bytes C3 A9, one letter. A
        // "%" without two hex digits after it stays as it is.
        if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 &&
            hexValue(raw[i + 2]) >= 0) {
            utf8.push_back(static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2])));
            i += 2;
        } else {
            utf8.push_back(raw[i]);
        }
    }
    // "/C:/Music/cover.jpg" on Windows.
    if (utf8.size() > 2 && utf8[2] == ':' && std::isalpha(static_cast<unsigned char>(utf8[1])))
        utf8.erase(0, 1);
    // Any local path a player names: a FIFO there must not hold the thread that reads it.
    return readRegularFile(utf8, limit);
}

void TextFileOutput::setPath(std::u16string path) {
    if (path == path_)
        return;
    path_ = std::move(path);
    // What the new path holds is unknown, so the next write must go out even if the text is the
    // same.
    written_.reset();
    problemSaid_ = false;
    if (active())
        deliver(line_);
}

void TextFileOutput::setFormat(std::u16string format) {
    if (format == format_)
        return;
    format_ = std::move(format);
    if (active())
        deliver(line_);
}

void TextFileOutput::deliver(const NowPlayingLine& line) {
    line_ = line;
    if (!active())
        return;
    write(line.shown ? applyNowPlayingFormat(format_, line.artists, line.title, line.album)
                     : std::u16string());
}

void TextFileOutput::end() {
    line_ = NowPlayingLine{};
    if (active())
        write(u"");
}

void TextFileOutput::write(const std::u16string& text) {
    // An unset written_ equals no text, not even an empty one, so the first clear still writes an
    // empty file.
    if (written_ == text)
        return;
    try {
        replaceOutputFile(path_, toUtf8(text));
        written_ = text;
        problemSaid_ = false;
    } catch (const std::exception& e) {
        // Forgetting the text lets the next delivery of the same line try again.
        written_.reset();
        if (!problemSaid_ && problem_)
            problem_(path_, fromUtf8(e.what()));
        problemSaid_ = true;
    }
}

void CoverOutput::setPath(std::u16string path) {
    if (path == path_)
        return;
    path_ = std::move(path);
    // With no track remembered, deliver treats the stored line as new. A running fetch leaves
    // fetching_ set, so the new request waits for it.
    track_.reset();
    waiting_.reset();
    ++asks_; // what a fetch on its way brings is for the old path
    problemSaid_ = false;
    if (active())
        deliver(line_);
}

void CoverOutput::deliver(const NowPlayingLine& line) {
    line_ = line;
    if (!active())
        return;
    const std::u16string track = line.shown ? trackOf(line) : std::u16string();
    // An unset track_ differs from the empty string of a hidden line: the first hidden line
    // removes the file, and repeats stop here.
    if (track_ == track)
        return;
    track_ = track;
    ++asks_;
    if (line.shown && !line.coverUrl.empty()) {
        // This overwrites a waiting request. Say A is being fetched as ask 5, then B makes it 6
        // and C makes it 7: A's result no longer matches and is dropped, B is never fetched, and C
        // starts next.
        waiting_ = Wanted{line.coverUrl, line.title};
        if (!fetching_)
            startFetch();
        return;
    }
    waiting_.reset();
    remove();
}

// Needs a value in waiting_.
void CoverOutput::startFetch() {
    const Wanted wanted = std::move(*waiting_);
    waiting_.reset();
    // The flag and the number must be set before fetch_ is called, since it may run the callback
    // at once. Set afterwards, the flag would stay true and block later fetches.
    fetching_ = true;
    const std::uint64_t ask = asks_;
    fetch_(wanted.url, [this, ask, title = wanted.title](Fetched result) {
        fetched(ask, title, std::move(result));
    });
}

void CoverOutput::fetched(std::uint64_t ask, const std::u16string& title, Fetched result) {
    fetching_ = false;
    // Another track (or none, or another path) came while it was on its way: dropped.
    if (ask == asks_) {
        if (result.failure.empty() && !looksLikeJpeg(result.bytes))
            result.failure = "the picture is no JPEG";
        if (result.failure.empty()) {
            write(result.bytes);
        } else {
            // Not asked again for this track; the file shows no picture of another one
            // meanwhile.
            if (debugLine_)
                debugLine_(u"No cover for \"" + title + u"\": " + fromUtf8(result.failure));
            remove();
        }
    }
    // Done for dropped results too, or the waiting track would never be fetched.
    if (waiting_)
        startFetch();
}

void CoverOutput::write(const std::string& picture) {
    try {
        replaceOutputFile(path_, picture);
        problemSaid_ = false;
    } catch (const std::exception& e) {
        if (!problemSaid_ && problem_)
            problem_(path_, fromUtf8(e.what()));
        problemSaid_ = true;
    }
}

void CoverOutput::remove() {
    try {
        // Success here leaves problemSaid_ alone: only a successful write or a new path allows
        // another report.
        removeOutputFile(path_);
    } catch (const std::exception& e) {
        if (!problemSaid_ && problem_)
            problem_(path_, fromUtf8(e.what()));
        problemSaid_ = true;
    }
}

} // namespace tb
