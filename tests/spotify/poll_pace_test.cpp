// The pace of the poll and the choice of the source, driven by answers alone: no clock, no
// window, no sleeping.
#include "spotify/source_choice.h"
#include "spotify/web_api/poll_pace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tb {
namespace {

using namespace std::chrono_literals;
using State = PollObservation::State;
using ms = std::chrono::milliseconds;

PollObservation playing(std::u16string track, std::optional<ms> remaining = std::nullopt) {
    return {State::Playing, std::move(track), remaining};
}
PollObservation paused(std::u16string track) {
    return {State::Paused, std::move(track), {}};
}
PollObservation nothing() {
    return {};
}

std::u16string text(PaceReason r) {
    return std::u16string(paceReasonText(r));
}

TEST(PollPace, UnchangedAnswersDoubleTheWaitUpToTheLimitOfWhatPlays) {
    struct Case {
        PollObservation seen;
        bool nobodySees;
        ms longest;
        std::u16string reason;
    };
    const Case cases[] = {
        {playing(u"A"), false, 10s, u"no change"},   {paused(u"A"), false, 30s, u"paused"},
        {nothing(), false, 30s, u"nothing playing"}, {playing(u"A"), true, 60s, u"nobody sees it"},
        {nothing(), true, 60s, u"nobody sees it"},
    };
    for (const auto& c : cases) {
        PollPace pace(500ms);
        const auto first = pace.afterAnswer(c.seen, c.nobodySees);
        EXPECT_EQ(first.wait, 500ms);
        EXPECT_EQ(text(first.reason), u"change") << "the first answer is news";
        std::vector<ms> waits;
        PaceDecision d{};
        for (int i = 0; i < 10; ++i) {
            d = pace.afterAnswer(c.seen, c.nobodySees);
            waits.push_back(d.wait);
        }
        EXPECT_EQ(waits[0], 1000ms);
        EXPECT_EQ(waits[1], 2000ms);
        EXPECT_EQ(waits[4], 16000ms > c.longest ? c.longest : 16000ms);
        EXPECT_EQ(waits.back(), c.longest);
        EXPECT_EQ(text(d.reason), c.reason);
    }
}

TEST(PollPace, AChangeOfTrackOrOfPlayingStateBringsTheShortestWaitBack) {
    PollPace pace(500ms);
    pace.afterAnswer(playing(u"A"), false);
    for (int i = 0; i < 6; ++i)
        pace.afterAnswer(playing(u"A"), false);
    for (const auto& next : {paused(u"A"), playing(u"A"), playing(u"B"), nothing()}) {
        const auto d = pace.afterAnswer(next, false);
        EXPECT_EQ(d.wait, 500ms);
        EXPECT_EQ(text(d.reason), u"change");
        EXPECT_EQ(pace.afterAnswer(next, false).wait, 1000ms) << "and grows again from there";
    }
}

TEST(PollPace, APlayingTrackIsAskedForAgainJustAfterItsEnd) {
    PollPace pace(500ms);
    pace.afterAnswer(playing(u"A", 200'000ms), false);
    pace.afterAnswer(playing(u"A", 199'000ms), false); // 1 s
    auto d = pace.afterAnswer(playing(u"A", 4'000ms), false);
    EXPECT_EQ(d.wait, 2000ms) << "the grown wait is shorter than the track";
    d = pace.afterAnswer(playing(u"A", 3'000ms), false);
    EXPECT_EQ(d.wait, 3300ms);
    EXPECT_EQ(text(d.reason), u"track end");
    // Nobody watching lengthens the waits, never past the track's end.
    PollPace unseen(500ms);
    unseen.afterAnswer(playing(u"A", 200'000ms), true);
    for (int i = 0; i < 8; ++i)
        unseen.afterAnswer(playing(u"A", 100'000ms), true);
    d = unseen.afterAnswer(playing(u"A", 41'000ms), true);
    EXPECT_EQ(d.wait, 41'300ms);
    EXPECT_EQ(text(d.reason), u"track end");
    // An end a moment away: never sooner than the shortest wait.
    PollPace soon(500ms);
    soon.afterAnswer(playing(u"A", 200'000ms), false);
    d = soon.afterAnswer(playing(u"A", 50ms), false);
    EXPECT_EQ(d.wait, 500ms);
    EXPECT_EQ(text(d.reason), u"track end");
    // A paused track has no end to wait for.
    PollPace p(500ms);
    p.afterAnswer(paused(u"A"), false);
    EXPECT_EQ(text(p.afterAnswer({State::Paused, u"A", 1'000ms}, false).reason), u"paused");
}

// A device that went offline keeps saying it plays: its progress stays at or past the end (or
// the length is 0), or frozen a little before it. The end is asked for once; after that the
// waits grow as for any unchanged answer, rather than 120 requests a minute.
TEST(PollPace, ATracksEndCountsOnceThenTheWaitsGrow) {
    const std::pair<const char*, ms> cases[] = {
        {"progress at the length, or a length of 0", 0ms},
        {"progress frozen two seconds before the end", 2'000ms},
    };
    for (const auto& [what, remaining] : cases) {
        SCOPED_TRACE(what);
        PollPace pace(500ms);
        pace.afterAnswer(playing(u"A", 200'000ms), false);
        ms elapsed{0};
        int lastMinute = 0;
        int trackEnds = 0;
        while (elapsed < 120s) {
            const auto d = pace.afterAnswer(playing(u"A", remaining), false);
            elapsed += d.wait;
            trackEnds += d.reason == PaceReason::TrackEnd;
            if (elapsed > 60s)
                ++lastMinute;
        }
        EXPECT_EQ(trackEnds, 1) << "the end is asked for once";
        EXPECT_LE(lastMinute, 12) << "requests in the second minute";
        // The next track counts as a change, and its own end is asked for again.
        EXPECT_EQ(text(pace.afterAnswer(playing(u"B", 200'000ms), false).reason), u"change");
        EXPECT_EQ(text(pace.afterAnswer(playing(u"B", 100ms), false).reason), u"track end");
    }
}

TEST(PollPace, HoldBacksKeepTheirWaitAndTheGrowingWaitGoesOnAfterThem) {
    PollPace pace(500ms);
    pace.afterAnswer(playing(u"A"), false);
    pace.afterAnswer(playing(u"A"), false); // 1 s
    auto d = pace.afterHoldBack(300'000ms, true);
    EXPECT_EQ(d.wait, 300'000ms);
    EXPECT_EQ(text(d.reason), u"quota");
    d = pace.afterHoldBack(7'000ms, false);
    EXPECT_EQ(d.wait, 7'000ms);
    EXPECT_EQ(text(d.reason), u"Retry-After");
    EXPECT_EQ(pace.afterAnswer(playing(u"A"), false).wait, 2000ms);
    // A request that brought no answer tells nothing: as an unchanged answer.
    EXPECT_EQ(pace.afterNoAnswer(false).wait, 4000ms);
}

TEST(PollPace, ARestartOrANewShortestWaitStartsTheWaitsAgain) {
    PollPace pace(500ms);
    pace.afterAnswer(playing(u"A"), false);
    for (int i = 0; i < 6; ++i)
        pace.afterAnswer(playing(u"A"), false);
    pace.restart();
    EXPECT_EQ(text(pace.afterAnswer(playing(u"A"), false).reason), u"change");
    pace.setShortest(2000ms);
    EXPECT_EQ(pace.afterAnswer(playing(u"A"), false).wait, 2000ms);
    EXPECT_EQ(pace.afterAnswer(playing(u"A"), false).wait, 4000ms);
    // A shortest wait above every limit is kept: the user asked for it.
    PollPace slow(90'000ms);
    slow.afterAnswer(playing(u"A"), false);
    EXPECT_EQ(slow.afterAnswer(playing(u"A"), false).wait, 90'000ms);
}

LocalPlayerState local(bool isPlaying, std::u16string title) {
    LocalPlayerState s;
    s.present = true;
    s.playing = isPlaying;
    s.title = std::move(title);
    return s;
}

using Action = SourceChoice::Action;
using WebApi = SourceChoice::WebApi;

TEST(SourceChoice, BothSourcesFollowTheOrderOfPreference) {
    // This computer playing, another device playing, this computer paused, another device
    // paused, nothing.
    SourceChoice choice(PlaySource::Both);
    EXPECT_TRUE(choice.pollsWebApi()) << "no player here yet";
    EXPECT_EQ(choice.webApi(WebApi::Paused, local(false, u"Far")), Action::ShowWebApi)
        << "another device's paused track stays on, with its mark";
    EXPECT_EQ(choice.webApi(WebApi::Paused, local(false, u"Far")), Action::ShowWebApi)
        << "every answer that names a track makes the line again";
    EXPECT_EQ(choice.webApiState().title, u"Far");
    EXPECT_EQ(choice.local(local(false, u"Here")), Action::ShowLocal) << "paused here wins";
    EXPECT_EQ(choice.webApi(WebApi::Paused, local(false, u"Far")), Action::None);
    EXPECT_EQ(choice.webApi(WebApi::Playing, local(true, u"Far")), Action::ShowWebApi)
        << "another device playing wins over a pause here";
    EXPECT_EQ(choice.local(local(false, u"Here")), Action::None) << "and keeps the line";
    EXPECT_EQ(choice.local(local(true, u"Here")), Action::ShowLocal) << "playing here wins all";
    EXPECT_FALSE(choice.pollsWebApi());
    EXPECT_EQ(choice.webApi(WebApi::Playing, local(true, u"Far")), Action::None)
        << "an answer already on its way";

    // It quits: the line waits for the Web API's word instead of a clear in between.
    EXPECT_EQ(choice.local(LocalPlayerState{}), Action::AwaitWebApi);
    EXPECT_TRUE(choice.awaitingWebApi());
    EXPECT_TRUE(choice.localShown()) << "still the line until the answer";
    EXPECT_EQ(choice.webApi(WebApi::Playing, local(true, u"Far")), Action::ShowWebApi);
    EXPECT_FALSE(choice.awaitingWebApi());
    EXPECT_EQ(choice.webApi(WebApi::Paused, local(false, u"Far")), Action::ShowWebApi);
    EXPECT_EQ(choice.webApi(WebApi::Nothing), Action::Clear);
    EXPECT_EQ(choice.webApi(WebApi::Nothing), Action::None) << "cleared once";

    // A player that stops while no answer can come: the wait ends in a clear.
    EXPECT_EQ(choice.local(local(true, u"Again")), Action::ShowLocal);
    EXPECT_EQ(choice.localState().title, u"Again");
    auto stopped = local(false, u"Again");
    stopped.stopped = true;
    EXPECT_EQ(choice.local(stopped), Action::AwaitWebApi);
    EXPECT_EQ(choice.webApiGone(), Action::Clear);
    EXPECT_EQ(choice.local(stopped), Action::None);

    // The session ends while another device's track is the line: the pause here takes it.
    EXPECT_EQ(choice.local(local(false, u"Here")), Action::ShowLocal);
    EXPECT_EQ(choice.webApi(WebApi::Playing, local(true, u"Far")), Action::ShowWebApi);
    EXPECT_EQ(choice.webApiGone(), Action::ShowLocal);
}

TEST(SourceChoice, OneSourceAloneKeepsItsOwnRules) {
    SourceChoice web(PlaySource::WebApi);
    EXPECT_FALSE(web.followsLocal());
    EXPECT_EQ(web.local(local(true, u"Here")), Action::None);
    EXPECT_TRUE(web.pollsWebApi());
    EXPECT_EQ(web.webApi(WebApi::Paused), Action::ShowWebApi) << "a paused track stays on";
    EXPECT_EQ(web.webApi(WebApi::Nothing), Action::Clear);
    EXPECT_EQ(web.webApi(WebApi::Nothing), Action::Clear) << "every such answer clears";

    SourceChoice here(PlaySource::ThisComputer);
    EXPECT_FALSE(here.pollsWebApi());
    EXPECT_EQ(here.webApi(WebApi::Playing), Action::None);
    EXPECT_EQ(here.local(local(false, u"Here")), Action::ShowLocal);
    EXPECT_EQ(here.local(local(false, u"Here")), Action::ShowLocal);
    EXPECT_EQ(here.local(LocalPlayerState{}), Action::Clear);
    EXPECT_EQ(here.local(LocalPlayerState{}), Action::None);
}

} // namespace
} // namespace tb
