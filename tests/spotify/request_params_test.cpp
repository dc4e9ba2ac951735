/*
 * Runs a table of made-up requests through requestParams and compares the list of UTF-16 items it
 * returns with the one expected, order included. The rows cover splitting the query at &, decoding
 * plus signs and percent escapes, falling back to ISO-8859-1 for bytes that are not UTF-8, and
 * when a body is read besides the query. The rows share no state, and a mismatch is reported under
 * its description while the rest still run.
 */
#include "spotify/transport/request_params.h"

#include <gtest/gtest.h>

namespace tb {
namespace {

struct ParamsCase {
    const char* what;
    const char* method;
    const char* target;
    const char* contentType;
    const char* body;
    // The items after splitting and decoding, query before body. A name and its value stay
    // together in one item, so /?a=x+y%20z%2B is the single item "a=x y z+".
    Params expected;
};

TEST(RequestParams, DecodesQueryAndFormBodyIntoItems) {
    const char* form = "application/x-www-form-urlencoded";
    // The escaped NUL row gives its length, 3, because a string built from the bare literal would
    // end before the NUL.
    const ParamsCase cases[] = {
        {"plain code", "GET", "/?code=AQBx-9_z.", "", "", {u"code=AQBx-9_z."}},
        {"any path", "GET", "/favicon.ico?code=1", "", "", {u"code=1"}},
        {"absolute target", "GET", "http://127.0.0.1:9090/?code=x", "", "", {u"code=x"}},
        {"no query", "GET", "/", "", "", {}},
        {"empty query", "GET", "/?", "", "", {}},
        {"plus and escapes", "GET", "/?a=x+y%20z%2B", "", "", {u"a=x y z+"}},
        {"split before decoding", "GET", "/?code=%26x%3Dy&b", "", "", {u"code=&x=y", u"b"}},
        {"empty items skipped", "GET", "/?&a=1&&b=2&", "", "", {u"a=1", u"b=2"}},
        {"items without = kept", "GET", "/?code&x=&=v", "", "", {u"code", u"x=", u"=v"}},
        {"second = is value", "GET", "/?a=b=c", "", "", {u"a=b=c"}},
        {"malformed escapes kept",
         "GET",
         "/?a=%&b=%4&c=%zz&d=%4g1",
         "",
         "",
         {u"a=%", u"b=%4", u"c=%zz", u"d=%4g1"}},
        {"UTF-8 escapes",
         "GET",
         "/?n=%C3%A9%E2%82%AC%F0%9F%8E%B5",
         "",
         "",
         {u"n=\u00e9\u20ac\U0001F3B5"}},
        {"ISO-8859-1 when not UTF-8", "GET", "/?n=%E9t%E9", "", "", {u"n=\u00e9t\u00e9"}},
        {"escaped NUL", "GET", "/?a=%00", "", "", {std::u16string(u"a=\0", 3)}},
        {"form POST: query, then body",
         "POST",
         "/?state=s",
         form,
         "code=a+b&x",
         {u"state=s", u"code=a b", u"x"}},
        {"form type with charset, any case",
         "POST",
         "/",
         " Application/X-WWW-Form-Urlencoded ; charset=UTF-8",
         "code=1",
         {u"code=1"}},
        {"other body type ignored", "POST", "/?q=1", "text/plain", "code=1", {u"q=1"}},
        {"no body type ignored", "POST", "/", "", "code=1", {}},
        {"GET body ignored", "GET", "/", form, "code=1", {}},
        {"lookalike type ignored", "POST", "/", "application/x-www-form-urlencodedx", "code=1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(requestParams(c.method, c.target, c.contentType, c.body), c.expected) << c.what;
}

} // namespace
} // namespace tb
