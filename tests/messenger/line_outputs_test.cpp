// The line's outputs beside the messenger: the user's format, the text file and the cover for
// streaming software, and the clear when the program ends. The window follows the test's
// player on this computer, so no sign-in is involved.
#include "common/utf.h"
#include "messenger/file_outputs.h"
#include "messenger/now_playing_payload.h"
#include "messenger/output_path.h"
#include "settings/registry.h"
#include "settings/registry_memory.h"
#include "spotify/web_api/picture_client.h"
#include "spotify/web_api/rest_client.h"
#include "support/form_access.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace tb {
namespace {

namespace fs = std::filesystem;

// Reads the raw bytes, so a BOM or a changed line ending would show. A file that cannot be opened
// also reads as "", so where existence matters the tests ask fs::exists.
std::string contentsOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A player state with two artists, which the outputs join as "Nina Simone,Trio". An empty artUrl
// is a track without a cover, and stopped keeps its default; a test that needs it sets it on the
// result.
LocalPlayerState track(bool playing, std::u16string title, std::u16string artUrl = {}) {
    LocalPlayerState s;
    s.present = true;
    s.playing = playing;
    s.title = std::move(title);
    s.artists = {u"Nina Simone", u"Trio"};
    s.album = u"Pastel Blues";
    s.artUrl = std::move(artUrl);
    return s;
}

// The whole block expected for a line. The format is given as the user types it, with {0} for the
// artists and {1} for the title. The clear flag is turned round because musicMessageText takes
// "shown" first.
NowPlayingPayload music(std::u16string_view a, std::u16string_view t, std::u16string_view album,
                        std::u16string_view format, bool clear = false) {
    return buildNowPlayingPayload(musicMessageText(!clear, a, t, album, format));
}

// Each test stores its settings through start(), reports player states, and then reads the files,
// the recorded messages, the dialogs or the form's model.
class LineOutputs : public ::testing::Test {
protected:
    // Named after the line the running test stands on, so two tests of this fixture never share a
    // folder, even when they run in separate processes. It must stay declared before the two paths
    // built from it.
    fs::path dir =
        fs::temp_directory_path() /
        ("tunebeacon-outputs-" +
         std::to_string(::testing::UnitTest::GetInstance()->current_test_info()->line()));
    fs::path textFile = dir / "now playing.txt";
    fs::path coverFile = dir / "cover.jpg";
    // Held by pointer because the settings must be known before the window is made, and because
    // one test destroys the window halfway.
    std::unique_ptr<ScriptedForm> h;

    void SetUp() override {
        // A run that was broken off may have left its folder behind.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The window goes before its folder. Left to the fixture's own destruction it would
        // outlive TearDown, with its output files already deleted under it.
        h.reset();
        fs::remove_all(dir);
    }
    // A window that follows the player, with these of its settings stored.
    void start(std::vector<std::pair<std::u16string, std::u16string>> strings,
               bool messenger = true) {
        h = std::make_unique<ScriptedForm>(true, [&](ScriptedFrontEnd& fe) {
            fe.broadcaster.messengerPresent = messenger;
            MemoryRegistry reg(fe.settings);
            reg.OpenKey(kSettingsKey, true);
            reg.WriteInteger(u"Source", 1);
            reg.WriteInteger(u"StartMinimized", 0);
            for (const auto& [name, value] : strings)
                reg.WriteString(name, value);
        });
        // Comes last: the settings in the lambda have to be in place when the form starts up, as
        // the tests of stored formats and paths rely on.
        h->form->FormCreate();
    }
    FakeLocalPlayer& player() { return *h->frontEnd.localPlayer; }
    // The outputs take the line at their own pace; a report here lets that pace pass.
    void report(const LocalPlayerState& state) {
        player().report(state);
        settle();
    }
    // Lets out a line that still waits for its interval, without moving the loop's clock.
    void settle() { TfrmMainAccess::flushLine(*h->form); }
    // The covers come from workers through the loop, and one's end may start the next.
    void coversFetched() {
        // Waiting for the workers is not enough: a finished one leaves its result to the loop, and
        // handling that may start another request. So both steps repeat until the loop had nothing
        // left to run. A failed ASSERT leaves this helper only, not the test that called it.
        do
            ASSERT_TRUE(h->frontEnd.loop.runUntil([] { return runningRequestWorkers() == 0; }));
        while (h->frontEnd.loop.runPending() > 0);
    }
    std::vector<NowPlayingPayload>& sent() { return h->frontEnd.broadcaster.sent; }
    FormModel& m() { return h->form->model(); }
    // Gives nullopt for a value that was never written, which a test can thus tell from a stored
    // empty string.
    std::optional<std::u16string> stored(const char16_t* name) {
        MemoryRegistry reg(h->frontEnd.settings);
        reg.OpenKey(kSettingsKey, false);
        return reg.ValueExists(name) ? std::optional(reg.ReadString(name)) : std::nullopt;
    }
};

TEST_F(LineOutputs, TextFileHoldsTheFormattedLineThroughATrackAPauseAndAClear) {
    start({{u"NowPlayingFile", fromUtf8(textFile.string())}});
    EXPECT_TRUE(h->form->NowPlayingFileWritten());
    // The file is there for its readers from the start, before a track is known.
    EXPECT_EQ(contentsOf(textFile), "");
    report(track(true, u"Feeling Good \u266B"));
    EXPECT_EQ(contentsOf(textFile), "Nina Simone,Trio - Feeling Good \u266B"); // no BOM, no EOL
    const auto written = fs::last_write_time(textFile);
    const auto inode = fs::hard_link_count(textFile);
    // A pause keeps the line; the file is not written again for the same text.
    report(track(false, u"Feeling Good \u266B"));
    // A rewrite with equal text would pass the check of the contents, so the time stamp is
    // compared as well.
    EXPECT_EQ(fs::last_write_time(textFile), written);
    EXPECT_EQ(fs::hard_link_count(textFile), inode);
    EXPECT_EQ(contentsOf(textFile), "Nina Simone,Trio - Feeling Good \u266B");
    // The state still carries its title and artists; the stopped flag alone has to clear the line.
    LocalPlayerState stopped = track(false, u"Feeling Good \u266B");
    stopped.stopped = true;
    report(stopped);
    EXPECT_EQ(contentsOf(textFile), "");
    EXPECT_EQ(sent().back(), music(u"", u"", u"", u"{0} - {1}", true));
}

TEST_F(LineOutputs, AFormatWithTheAlbumGoesToTheMessengerAndTheFile) {
    start({{u"NowPlayingFile", fromUtf8(textFile.string())},
           {u"NowPlayingFormat", u"{1} ({2}) \u2013 {0}"}});
    EXPECT_EQ(m().get("edtNowPlayingFormat").text, u"{1} ({2}) \u2013 {0}");
    report(track(true, u"Sinnerman"));
    EXPECT_EQ(contentsOf(textFile), "Sinnerman (Pastel Blues) \u2013 Nina Simone,Trio");
    // The album is among the arguments because this format names {2}. With a format that does not,
    // the same track is sent with an empty album, as the second half shows.
    EXPECT_EQ(sent().back(),
              music(u"Nina Simone,Trio", u"Sinnerman", u"Pastel Blues", u"{1} ({2}) \u2013 {0}"));
    EXPECT_EQ(m().get("lblFormatPreview").caption,
              u"Preview: Sinnerman (Pastel Blues) \u2013 Nina Simone,Trio");

    // Back to a format without the album: the album stays out of the message.
    m().setText("edtNowPlayingFormat", u"{0}: {1}");
    // Leaving the field is what stores the format and puts it to use; setting the text alone does
    // neither here.
    EXPECT_TRUE(h->form->raise("edtNowPlayingFormat", UiEvent::Exit));
    // No new report follows the change: the track already playing must go out again in the new
    // format.
    settle();
    EXPECT_EQ(stored(u"NowPlayingFormat"), u"{0}: {1}");
    EXPECT_EQ(contentsOf(textFile), "Nina Simone,Trio: Sinnerman");
    EXPECT_EQ(sent().back(), music(u"Nina Simone,Trio", u"Sinnerman", u"", u"{0}: {1}"));
    report(track(true, u"Be My Husband"));
    EXPECT_EQ(sent().back(), music(u"Nina Simone,Trio", u"Be My Husband", u"", u"{0}: {1}"));
}

TEST_F(LineOutputs, ARefusedFormatIsReportedAndNothingIsStored) {
    start({});
    EXPECT_EQ(m().get("edtNowPlayingFormat").text, u"{0} - {1}");
    // One text has braces round something other than 0, 1 or 2; the other is one character over
    // the limit of 64.
    for (const std::u16string& refused :
         {std::u16string(u"{0} {title}"), std::u16string(65, u'x')}) {
        // Emptied in each round, so that the count of one below belongs to this format alone.
        h->frontEnd.dialogs.shown.clear();
        m().setText("edtNowPlayingFormat", refused);
        h->form->raise("edtNowPlayingFormat", UiEvent::Exit);
        ASSERT_EQ(h->frontEnd.dialogs.shown.size(), 1u);
        EXPECT_EQ(h->frontEnd.dialogs.shown[0].kind, "error");
        EXPECT_EQ(h->frontEnd.dialogs.shown[0].text,
                  u"The format was not stored: it may have at most 64 characters, and braces only "
                  u"in {0}, {1} and {2}.");
        // Nothing was stored at the start, so a missing value shows that not even the usual format
        // was written in place of the refused one.
        EXPECT_EQ(stored(u"NowPlayingFormat"), std::nullopt);
        EXPECT_EQ(m().get("edtNowPlayingFormat").text, u"{0} - {1}") << "the one in use again";
    }
    // The refusals must not reach the line either: the next track goes out in the usual format.
    report(track(true, u"Sinnerman"));
    EXPECT_EQ(sent().back(), music(u"Nina Simone,Trio", u"Sinnerman", u"", u"{0} - {1}"));
    // An emptied field is the usual format again.
    m().setText("edtNowPlayingFormat", u"");
    h->form->raise("edtNowPlayingFormat", UiEvent::Exit);
    EXPECT_EQ(m().get("edtNowPlayingFormat").text, u"{0} - {1}");
}

TEST_F(LineOutputs, AStoredFormatRefusedAtStartIsSaidOnTheSettingsPage) {
    start({{u"NowPlayingFormat", u"{artist} - {1}"}});
    EXPECT_EQ(m().get("edtNowPlayingFormat").text, u"{0} - {1}");
    EXPECT_EQ(m().get("lblFormatPreview").caption,
              u"The stored format \u201C{artist} - {1}\u201D is not one the messenger takes: the "
              u"usual one is used.");
    // Leaving the field is the user's answer: the preview comes back.
    h->form->raise("edtNowPlayingFormat", UiEvent::Exit);
    // rfind with position 0 can match at the very start only, so this asks whether the caption
    // begins with the word.
    EXPECT_EQ(m().get("lblFormatPreview").caption.rfind(u"Preview: ", 0), 0u);
}

TEST_F(LineOutputs, TheEndClearsTheLineTheProgramSetOnceAndEmptiesTheFile) {
    start({{u"NowPlayingFile", fromUtf8(textFile.string())}});
    report(track(true, u"Sinnerman"));
    const std::size_t before = sent().size();
    // No answer was queued for this question, and the scripted dialog then counts as No.
    h->form->Quit1Click(); // answered No: nothing changes
    EXPECT_EQ(sent().size(), before);
    h->frontEnd.dialogs.yesNoAnswers.push_back(true);
    h->form->Quit1Click();
    // Exactly one message more. The clear goes out without settle(), since a program that is
    // ending has no later turn of the loop to send it in.
    ASSERT_EQ(sent().size(), before + 1);
    EXPECT_EQ(sent().back(), music(u"", u"", u"", u"{0} - {1}", true));
    EXPECT_EQ(contentsOf(textFile), "");
    // The quit above has already cleared the line, so both this call and the late report must
    // leave the count and the empty file as they are.
    h->form->ClearLineAtEnd();             // the session's end after Quit: nothing more
    report(track(true, u"Be My Husband")); // nor from a report still on its way
    EXPECT_EQ(sent().size(), before + 1);
    EXPECT_EQ(contentsOf(textFile), "");
}

TEST_F(LineOutputs, NothingIsSentAtTheEndWhenTheLineIsAlreadyClear) {
    start({});
    LocalPlayerState gone;
    report(track(true, u"Sinnerman"));
    // A state with no player in it clears the line by itself. The count is taken after that, so a
    // second clear at the end would show.
    report(gone);
    const std::size_t before = sent().size();
    h->form->ClearLineAtEnd();
    EXPECT_EQ(sent().size(), before);
}

TEST_F(LineOutputs, TheCoverIsFetchedOncePerTrackAndRemovedWhenThereIsNone) {
    // The space after \xE0 ends the hexadecimal escape; without it the letter "a" would be read as
    // one more digit.
    const std::string jpeg = "\xFF\xD8\xFF\xE0 a picture";
    start({{u"CoverFile", fromUtf8(coverFile.string())}});
    h->frontEnd.http->answer(200, jpeg, "image/jpeg");
    report(track(true, u"Sinnerman", u"https://i.example/a"));
    coversFetched();
    EXPECT_EQ(contentsOf(coverFile), jpeg);
    report(track(false, u"Sinnerman", u"https://i.example/a")); // a pause
    coversFetched();
    // The pause reports the same picture address, and that must not lead to a second request.
    EXPECT_EQ(h->frontEnd.http->requests().size(), 1u);
    report(track(true, u"Be My Husband", u"https://i.example/b"));
    coversFetched();
    ASSERT_EQ(h->frontEnd.http->requests().size(), 2u);
    EXPECT_EQ(h->frontEnd.http->requests()[1].url, "https://i.example/b");
    // In the clear, a picture is not taken; the file shows none rather than the last one's.
    report(track(true, u"Wild Is the Wind", u"http://i.example/c"));
    coversFetched();
    // Still two: the http address was never asked for. The cover of the track before is removed
    // all the same, so the file cannot show a picture of another track.
    EXPECT_EQ(h->frontEnd.http->requests().size(), 2u);
    EXPECT_FALSE(fs::exists(coverFile));
    // Back to a track whose picture was fetched before: the file was removed in between and has to
    // be there again.
    report(track(true, u"Be My Husband", u"https://i.example/b"));
    coversFetched();
    EXPECT_TRUE(fs::exists(coverFile));
    report(LocalPlayerState{});
    // Checked without waiting for workers, because a removal needs no request and is done with the
    // line itself.
    EXPECT_FALSE(fs::exists(coverFile));
}

TEST_F(LineOutputs, ACoverHostThatNeverAnswersHoldsNeitherTheLineNorTheTextFile) {
    using namespace std::chrono;
    start({{u"NowPlayingFile", fromUtf8(textFile.string())},
           {u"CoverFile", fromUtf8(coverFile.string())}});
    // The host takes the request and says nothing until the test lets it, or until the
    // picture client's own limit would have ended the request.
    std::promise<void> answer;
    // The handler keeps its own copy and may run for more than one request, which a plain
    // std::future would not allow.
    const std::shared_future<void> answered = answer.get_future().share();
    // Atomic because the handler counts on a worker's thread while the test reads on its own.
    std::atomic<int> gaveUp = 0;
    h->frontEnd.http->answer([answered, &gaveUp](const HttpRequest& request) {
        if (answered.wait_for(PictureClient::kTimeLimit) != std::future_status::ready) {
            ++gaveUp;
            throw TransportError("timed out");
        }
        HttpResponse r;
        r.status = 200;
        r.body = "\xFF\xD8\xFF\xE0 the picture at " + request.url;
        return r;
    });
    const std::u16string titles[] = {u"One", u"Two", u"Three", u"Four", u"Five"};
    for (const std::u16string& title : titles) {
        SCOPED_TRACE(toUtf8(title));
        // The loop's clock, not real time. A second is longer than the 250 ms between two lines,
        // so each report goes out at once and needs no settle().
        h->frontEnd.loop.advance(1000); // a track a second
        // Real time this time: a line that waited for the host would hold report() here for as
        // long as the handler blocks.
        const auto before = steady_clock::now();
        player().report(track(true, title, u"https://i.example/" + title));
        const auto took = steady_clock::now() - before;
        EXPECT_EQ(sent().back(), music(u"Nina Simone,Trio", title, u"", u"{0} - {1}"));
        EXPECT_EQ(contentsOf(textFile), "Nina Simone,Trio - " + toUtf8(title));
        // Wide enough for a slow machine, and still far from a wait for the host to give up.
        EXPECT_LT(duration_cast<milliseconds>(took).count(), 300);
    }
    // The handlers must still be waiting here. One that had given up would mean the loop above
    // took as long as the picture client's whole limit.
    EXPECT_EQ(gaveUp.load(), 0) << "the line waited for the cover host";

    // The first track's picture comes late and is dropped; of the tracks that waited for it
    // to end, only the one that plays is fetched.
    answer.set_value();
    coversFetched();
    const auto requests = h->frontEnd.http->requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].url, "https://i.example/One");
    EXPECT_EQ(requests[1].url, "https://i.example/Five");
    // The body names the address it was made for, so the contents tell whose picture was kept.
    EXPECT_EQ(contentsOf(coverFile), "\xFF\xD8\xFF\xE0 the picture at https://i.example/Five");
}

TEST_F(LineOutputs, TheWindowMayGoWhileACoverIsOnItsWay) {
    start({{u"CoverFile", fromUtf8(coverFile.string())}});
    std::promise<void> answer;
    const std::shared_future<void> answered = answer.get_future().share();
    // Set on the worker's thread and captured by reference, so the test may not return before the
    // workers have ended.
    std::atomic<bool> asked = false;
    h->frontEnd.http->answer([answered, &asked](const HttpRequest&) {
        asked = true;
        // The outcome is ignored: whether released or timed out, the handler hands back a good
        // picture, which must then go nowhere.
        answered.wait_for(PictureClient::kTimeLimit);
        HttpResponse r;
        r.status = 200;
        r.body = "\xFF\xD8\xFF\xE0 a picture";
        return r;
    });
    report(track(true, u"Sinnerman", u"https://i.example/a"));
    // One deadline for both waits below, so a failure ends the test instead of hanging it.
    const auto patience = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The window must not go before the worker is inside the request; otherwise there would be
    // nothing on its way.
    while (!asked && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(asked);
    h.reset(); // the window and its loop go; the worker still holds the HTTP client
    // Has to follow the reset: released earlier, the picture could still reach a living window and
    // be written.
    answer.set_value();
    // coversFetched() cannot serve here, because the loop it runs went with the window.
    while (runningRequestWorkers() > 0 && std::chrono::steady_clock::now() < patience)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(runningRequestWorkers(), 0);
    EXPECT_FALSE(fs::exists(coverFile)) << "the picture reached nothing of the window";
}

TEST_F(LineOutputs, AFileThatCannotBeWrittenIsToldOnceNotAtEveryTrack) {
    // The path needs "a file" to be a folder, but the next line makes it an ordinary file, so no
    // attempt to write can succeed.
    const fs::path blocked = dir / "a file" / "now.txt";
    std::ofstream(dir / "a file") << "in the way of a folder";
    start({{u"NowPlayingFile", fromUtf8(blocked.string())}});
    for (const auto* title : {u"One", u"Two", u"Three"})
        report(track(true, title));
    EXPECT_TRUE(h->frontEnd.dialogs.shown.empty()) << "no box";
    // One balloon for the start and the three tracks together: a second failure at the same path
    // says nothing new.
    ASSERT_EQ(h->frontEnd.tray.balloons.size(), 1u);
    EXPECT_EQ(h->frontEnd.tray.balloons[0].text, u"Tunebeacon cannot write " + blocked.u16string());
    int lines = 0;
    // The comparison adds one for each log entry that begins with these words.
    for (const auto& line : h->log())
        lines += line.rfind(u"Cannot write ", 0) == 0;
    EXPECT_EQ(lines, 1);
}

TEST_F(LineOutputs, WithoutAMessengerTheProfilePageSaysWhereTheLineGoesUntilAFileIsSet) {
    start({}, false);
    EXPECT_TRUE(m().shown("lblOutputNote"));
    EXPECT_FALSE(h->form->NowPlayingFileWritten());
    // The path the scripted file dialog will return when the button below opens it.
    h->frontEnd.dialogs.fileAnswers.push_back(textFile.u16string());
    EXPECT_TRUE(h->form->raise("btnChooseNowPlayingFile", UiEvent::Click));
    EXPECT_EQ(stored(u"NowPlayingFile"), textFile.u16string());
    EXPECT_FALSE(m().shown("lblOutputNote"));
    // Choosing the file creates it at once, although no track has been reported.
    EXPECT_TRUE(fs::exists(textFile));
}

// A relative path is refused: the field shows the path in use again, and nothing is stored.
// The dialogs start at the file in use, else in the home folder, and offer their kind of file.
TEST_F(LineOutputs, ARelativePathIsRefusedAndTheDialogsStartWhereTheFileIs) {
    start({{u"NowPlayingFile", textFile.u16string()}});
    // The last one looks rooted, but a "~" with a user's name is not expanded and counts as
    // relative too.
    for (const std::u16string relative : {u"now.txt", u"out/now.txt", u"~someone/now.txt"}) {
        h->frontEnd.dialogs.shown.clear();
        m().setText("edtNowPlayingFile", relative);
        h->form->raise("edtNowPlayingFile", UiEvent::Exit);
        ASSERT_EQ(h->frontEnd.dialogs.shown.size(), 1u) << toUtf8(relative);
        EXPECT_EQ(h->frontEnd.dialogs.shown[0].text.rfind(u"Give the file's full path", 0), 0u);
        EXPECT_EQ(m().get("edtNowPlayingFile").text, textFile.u16string());
        EXPECT_EQ(stored(u"NowPlayingFile"), textFile.u16string());
    }
    h->frontEnd.dialogs.shown.clear();
    // nullopt is a dialog that was cancelled; only the place where it opened matters here.
    h->frontEnd.dialogs.fileAnswers.push_back(std::nullopt);
    h->form->raise("btnChooseNowPlayingFile", UiEvent::Click);
    h->frontEnd.dialogs.fileAnswers.push_back(std::nullopt);
    h->form->raise("btnChooseCoverFile", UiEvent::Click);
    ASSERT_EQ(h->frontEnd.dialogs.shown.size(), 2u);
    EXPECT_EQ(h->frontEnd.dialogs.shown[0].text, textFile.u16string());
    // No cover file is set, so this dialog starts in the home folder with a proposed name, while
    // the one before it starts at the file in use.
    EXPECT_EQ(h->frontEnd.dialogs.shown[1].text, inFolder(userHomeFolder(), u"cover.jpg"));
    EXPECT_EQ(h->frontEnd.dialogs.filters,
              (std::vector<std::u16string>{u"Text files (*.txt)", u"Pictures (*.jpg *.jpeg)"}));
}

TEST(TextFileOutput, AReaderNeverSeesHalfAFileWhileTracksChange) {
    const fs::path file = fs::temp_directory_path() / "tunebeacon-atomic-line.txt";
    fs::remove(file);
    TextFileOutput output(nullptr);
    output.setPath(file.u16string());
    // The two lines differ in length and in nearly every letter, so a cut-off file or a mixture of
    // both can equal neither.
    NowPlayingLine a, b;
    a.shown = b.shown = true;
    a.artists = std::u16string(3000, u'a');
    a.title = u"A";
    b.artists = u"b";
    b.title = std::u16string(5000, u'b');
    // Delivered before the reader starts, so that there is a whole line to find from its first
    // read on.
    output.deliver(a);
    const std::string textA = std::string(3000, 'a') + " - A";
    const std::string textB = "b - " + std::string(5000, 'b');
    std::atomic<bool> done = false;
    std::atomic<int> reads = 0, torn = 0;
    std::thread reader([&] {
        while (!done) {
            // On Windows an open at the instant of the rename may be refused; the reader tries
            // again, as streaming software does. What it opens must be whole.
            std::ifstream in(file, std::ios::binary);
            // A refused open is neither a read nor a torn one.
            if (!in)
                continue;
            const std::string seen((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            ++reads;
            if (seen != textA && seen != textB)
                ++torn;
        }
    });
    // Begins with b because a is already in the file: every delivery then changes the text, and
    // none can be passed over as the same line.
    for (int i = 0; i < 300; ++i)
        output.deliver(i % 2 ? a : b);
    done = true;
    // The reader uses the test's local variables by reference, so it has to end before they are
    // read for the result and go.
    reader.join();
    // Without a single read, the count of torn ones would prove nothing.
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    fs::remove(file);
}

} // namespace
} // namespace tb
