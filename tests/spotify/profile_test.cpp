/*
 * Runs a form's profile request against canned HTTP answers and checks the name, picture and log
 * lines that come of it. The fixture's profile() installs the answers, starts the request and
 * pumps the loop until no request worker is left. The tests read the model and the log only after
 * that, so they need no waiting of their own. Several tests call profile() repeatedly on one form,
 * where the order of the calls matters because label and log carry over.
 */
#include "spotify/web_api/picture_client.h"
#include "spotify/web_api/rest_client.h"
#include "support/eventually.h"
#include "support/fixtures.h"
#include "support/scripted_form.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace tb {
namespace {

class Profile : public ::testing::Test {
protected:
    ScriptedForm h{true, [](ScriptedFrontEnd& fe) { storeSource(fe, 0); }};
    // Refers into h, so h has to be declared first: members are initialised in declaration order.
    FormModel& model = h.form->model();
    std::string picture = readFile(testDataPath("jpeg/baseline.jpg"));
    std::string png = readFile(testDataPath("jpeg/not-jpeg.png"));

    void SetUp() override { h.form->FormCreate(); }
    void TearDown() override {
        // A worker still running could outlive the fixture. Pumping inside the condition also runs
        // what the workers hand over while they finish.
        eventually([&] {
            h.frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        });
    }

    // The profile answered with `body`; the picture host answers from `pictures`.
    void profile(int status, const std::string& body,
                 std::map<std::string, HttpResponse> pictures = {}) {
        // [=] copies status, body and pictures, so the answerer does not depend on the arguments
        // of this call.
        h.frontEnd.http->answer([=](const HttpRequest& r) {
            // rfind from position 0 is a prefix test, so a query behind the address still matches.
            if (r.url.rfind("https://api.spotify.com/v1/me", 0) == 0) {
                // Status 0 stands for a server that gives no HTTP answer at all.
                if (status == 0)
                    throw TransportError("connection refused");
                HttpResponse a;
                a.status = status;
                a.body = body;
                a.headers.emplace_back("Content-Type", "application/json");
                return a;
            }
            // The whole address must match. With the default empty map, every picture request
            // fails as an unreachable host.
            auto it = pictures.find(r.url);
            if (it == pictures.end())
                throw TransportError("no such host");
            return it->second;
        });
        h.form->RequestProfile();
        ASSERT_TRUE(eventually([&] {
            h.frontEnd.loop.runPending();
            return runningRequestWorkers() == 0;
        }));
        // A worker may hand something over after runPending() and finish before the count is read;
        // this last run picks that up.
        h.frontEnd.loop.runPending();
    }
    static HttpResponse answer(int status, std::string body) {
        HttpResponse a;
        a.status = status;
        a.body = std::move(body);
        return a;
    }
    // Skips the first four lines, so the tests compare only what follows them; h.log() must hold
    // at least four.
    std::vector<std::u16string> log() const { return {h.log().begin() + 4, h.log().end()}; }
    const Component& image() const { return model.get("imgPicture"); }
    // The address is pasted in unescaped, so it must contain no quote or backslash.
    static std::string withUrl(const std::string& url) {
        return R"({"display_name":"Ana","images":[{"url":")" + url + R"(","height":null}]})";
    }
};

TEST_F(Profile, NameAndJpegPictureAreShown) {
    const std::string body = spotifyFixture("me_profile_with_image.json");
    // The first of the two pictures.
    const std::string url = "https://i.scdn.co/image/ab6775700000ee85d1e2f3a4b5c6d7e8f9a0b1c2";
    profile(200, body, {{url, answer(200, picture)}});
    EXPECT_EQ(model.get("lblUsername").caption, u"Rosa Almeida");
    ASSERT_TRUE(image().bitmap);
    EXPECT_GT(image().bitmap->width, 0);
    EXPECT_EQ(log(), (std::vector<std::u16string>{u"Spotify Api returned 200 on GetProfileData",
                                                  std::u16string(url.begin(), url.end())}));
    const auto requests = h.frontEnd.http->requests();
    // The picture request follows the profile request, so it is the last one recorded.
    const HttpRequest& get = requests.back();
    EXPECT_EQ(get.url, url);
    EXPECT_FALSE(get.followRedirects);
    EXPECT_TRUE(get.cookies);
    EXPECT_GT(get.totalTimeout.count(), 0);
    EXPECT_GT(get.maxBodyBytes, 0u);
    EXPECT_EQ(get.headers,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"},
                  {"User-Agent", "Mozilla/3.0 (compatible; Indy Library)"}}));
}

TEST_F(Profile, NoPictureKeepsTheNameAndThePlaceholder) {
    profile(200, spotifyFixture("me_profile_without_images.json"));
    EXPECT_EQ(model.get("lblUsername").caption, u"Tom\u00e1s Ferreira");
    EXPECT_FALSE(image().bitmap);
    EXPECT_EQ(log(), (std::vector<std::u16string>{u"Spotify Api returned 200 on GetProfileData"}));
}

TEST_F(Profile, NullNameShowsNull) {
    // A null name is shown as text, unlike a missing one, which leaves the label alone.
    profile(200, R"({"display_name":null,"images":[]})");
    EXPECT_EQ(model.get("lblUsername").caption, u"null");
}

TEST_F(Profile, PictureFailuresKeepThePicture) {
    const std::string url = "https://i.example/p.jpg";
    // The corrupt case keeps the first half of a real JPEG, so it begins correctly and fails only
    // further in.
    const std::pair<const char*, HttpResponse> cases[] = {
        {"redirect",
         [] {
             auto a = answer(302, "");
             a.headers.emplace_back("Location", "https://i.example/q.jpg");
             return a;
         }()},
        {"not found", answer(404, "")},
        {"png", answer(200, png)},
        {"corrupt", answer(200, picture.substr(0, picture.size() / 2))},
    };
    for (const auto& [what, response] : cases) {
        profile(200, withUrl(url), {{url, response}});
        EXPECT_FALSE(image().bitmap) << what;
        EXPECT_EQ(h.frontEnd.dialogs.shown.size(), 0u) << what;
    }
    // A picture host that would answer in the clear is not asked.
    const std::string plain = "http://i.example/p.jpg";
    profile(200, withUrl(plain), {{plain, answer(200, picture)}});
    EXPECT_FALSE(image().bitmap) << "plain http";
    // The empty() test guards back(); otherwise the last request must be something other than the
    // plain address.
    EXPECT_TRUE(h.frontEnd.http->requests().empty() ||
                h.frontEnd.http->requests().back().url != plain);
    profile(200, withUrl(url)); // the host cannot be reached
    EXPECT_FALSE(image().bitmap);
    EXPECT_EQ(model.get("lblUsername").caption, u"Ana");
    // The address is logged even when the fetch fails.
    EXPECT_EQ(log().back(), u"https://i.example/p.jpg");
}

TEST_F(Profile, ShortOrEmptyAddressesFetchNothing) {
    for (const char* url : {"", "http://"}) {
        profile(200, withUrl(url));
        EXPECT_EQ(log().back(), std::u16string(url, url + std::strlen(url)));
    }
    // Each pass of the loop adds one profile request and no picture request.
    EXPECT_EQ(h.frontEnd.http->requests().size(), 2u) << "only the two profile requests";
}

TEST_F(Profile, OtherStatusShowsErrorAndServerFailuresNothing) {
    // The silent failures come first, while the label still has its starting text and the log is
    // empty.
    profile(503, "");
    profile(0, "");
    EXPECT_EQ(model.get("lblUsername").caption, u"Not Authenticated");
    EXPECT_TRUE(log().empty());
    profile(401, R"({"error":{"status":401,"message":"No token provided"}})");
    EXPECT_EQ(model.get("lblUsername").caption, u"Error");
    EXPECT_EQ(log(), (std::vector<std::u16string>{u"Error on GetProfileData"}));
}

TEST_F(Profile, BrokenProfilesStopWhereTheyFail) {
    profile(200, R"({"images":[]})"); // no display_name: nothing set
    EXPECT_EQ(model.get("lblUsername").caption, u"Not Authenticated");
    profile(200, R"({"display_name":"Bo"})"); // no images: the name stays
    EXPECT_EQ(model.get("lblUsername").caption, u"Bo");
    profile(200, "not json");
    EXPECT_EQ(model.get("lblUsername").caption, u"Bo");
    // The 200 line is logged before the body is parsed, so even "not json" leaves one.
    EXPECT_EQ(log().size(), 3u) << "only the three 200 lines";
}

} // namespace
} // namespace tb
