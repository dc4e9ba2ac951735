// The header lines both HTTPS clients read and send, without a connection.
#include "spotify/transport/http_client.h"
#include "spotify/transport/http_header_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace tb {
namespace {

// Each head is read twice, once whole by parseHeaderBlock and once line by line through
// addHeaderLine, and both must give the same fields in the same order, so the two ways of reading
// cannot drift apart.
TEST(HeaderLines, AnAnswersHeadReadsAsItsServerMeantIt) {
    struct Case {
        const char* what;
        std::string head; // after the status line
        HeaderFields headers;
    };
    const Case cases[] = {
        {"one header",
         "Content-Type: application/json\r\n",
         {{"Content-Type", "application/json"}}},
        {"blanks around the value", "X-A: \t spaced \t\r\n", {{"X-A", "spaced"}}},
        {"no blank after the colon", "X-A:tight\r\n", {{"X-A", "tight"}}},
        {"an empty value", "X-Empty:\r\nX-Blank:   \r\n", {{"X-Empty", ""}, {"X-Blank", ""}}},
        {"a colon in the value",
         "Location: https://host:8443/a?b=c:d\r\n",
         {{"Location", "https://host:8443/a?b=c:d"}}},
        {"names keep their case and order, repeats stay",
         "x-second: 2\r\nX-First: one, two\r\nX-Second: again\r\n",
         {{"x-second", "2"}, {"X-First", "one, two"}, {"X-Second", "again"}}},
        {"a folded value continues the header before it",
         "X-Folded: first\r\n  second \r\n\tthird\r\nX-After: 1\r\n",
         {{"X-Folded", "first second third"}, {"X-After", "1"}}},
        {"a continuation with no header before it", " lost\r\nX-A: 1\r\n", {{"X-A", "1"}}},
        {"lines without a colon and empty lines", "garbage\r\n\r\nX-A: 1\r\n\r\n", {{"X-A", "1"}}},
        {"no line end after the last line", "X-A: 1\r\nX-B: 2", {{"X-A", "1"}, {"X-B", "2"}}},
        {"nothing after the status line", "", {}},
    };
    for (const Case& c : cases) {
        // parseHeaderBlock expects the status line in front, so it is added here; the loop below
        // hands over header lines only.
        EXPECT_EQ(parseHeaderBlock("HTTP/1.1 200 OK\r\n" + c.head), c.headers) << c.what;
        // Line by line, as a client that is handed one line at a time reads it.
        HeaderFields byLine;
        std::string_view rest = c.head;
        while (!rest.empty()) {
            // The line end is cut off before the call, and an empty line arrives as an empty view.
            // Without a last line end, find gives npos and substr passes all that is left: "X-A:
            // 1\r\nX-B: 2" is read as "X-A: 1", then "X-B: 2".
            const auto end = rest.find("\r\n");
            addHeaderLine(byLine, rest.substr(0, end));
            // npos has to be tested first, since npos + 2 wraps round to 1 and the loop would read
            // the last line again from its second character.
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
        }
        EXPECT_EQ(byLine, c.headers) << c.what;
    }
}

// Split at its colon, this status line would give a field "HTTP/1.1 200 Note" with the value
// "fine"; comparing the whole list shows any such extra field.
TEST(HeaderLines, TheStatusLineIsNoHeaderEvenWithAColon) {
    EXPECT_EQ(parseHeaderBlock("HTTP/1.1 200 Note: fine\r\nX-A: 1\r\n"),
              (HeaderFields{{"X-A", "1"}}));
}

TEST(HeaderLines, ARequestHeaderThatCannotBeOneLineIsRefusedWithoutItsValue) {
    struct Case {
        std::string name, value;
        // An empty string is not null: the case with the empty name is refused too, and its
        // message ends right after the colon and blank.
        const char* named; // in the message; null when the header is sendable
    };
    // The strings holding a NUL are built with their length, 7, because construction from the
    // literal alone would stop at the NUL and leave a plain "SECRET". A name that itself holds a
    // line break or NUL is not repeated in the message.
    const Case cases[] = {
        {"Authorization", "Bearer abc.DEF-123", nullptr},
        {"X-Empty", "", nullptr},
        {"Accept", "a, b; q=0.9: c", nullptr},
        {"", "SECRET", ""},
        {"X:Colon", "SECRET", "X:Colon"},
        {"X-Value", "SECRET\r\nInjected: 1", "X-Value"},
        {"X-Value", "SECRET\n", "X-Value"},
        {"X-Value", std::string("SECRET\0", 7), "X-Value"},
        {"X-Name\r\nInjected", "SECRET", "(unprintable)"},
        {std::string("X-Name\0", 7), "SECRET", "(unprintable)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("header " + c.name);
        if (!c.named) {
            EXPECT_NO_THROW(requireSendableHeader(c.name, c.value));
            continue;
        }
        try {
            requireSendableHeader(c.name, c.value);
            ADD_FAILURE() << "sendable";
        } catch (const TransportError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what, std::string("A request header is malformed: ") + c.named);
            EXPECT_EQ(what.find("SECRET"), std::string::npos);
        }
    }
}

} // namespace
} // namespace tb
