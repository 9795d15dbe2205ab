/*
 * Checks the exact text that JsonObject and JsonArray build up. Each add call appends to one
 * growing text, writing the opening bracket with the first element and a comma where one is
 * needed; close() adds the final bracket and, when passed true, a newline. Finished text can be
 * nested in another object through addRaw, and clear() starts over. Strings are escaped and
 * repaired to valid UTF-8 on the way in.
 */
#include "player/base/json_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEL {
namespace {

TEST(BaseJson, ObjectMembersAndPrefixes) {
    JsonObject inner(100);
    inner.addInt("a", 1);
    // The value does not fit 32 bits, and the next one is the largest uint64_t, which would print
    // as -1 if it passed through a signed type.
    inner.addInt64("b", -5000000000LL);
    inner.addUInt64("c", 18446744073709551615ULL);
    inner.addFloat("d", 0.5f);
    inner.addString("e", nullptr);  // the quotes remain
    EXPECT_STREQ(inner.close(false),
                 "{\"a\":1,\"b\":-5000000000,\"c\":18446744073709551615,\"d\":0.500000,"
                 "\"e\":\"\"}");

    JsonObject outer(150);
    EXPECT_TRUE(outer.addString("event", "10 x launch"));
    // addRaw copies the text as it is, so `inner` must be closed first, and without the newline.
    EXPECT_TRUE(outer.addRaw("properties", inner.text()));
    EXPECT_STREQ(outer.close(true),
                 "{\"event\":\"10 x launch\",\"properties\":{\"a\":1,\"b\":-5000000000,"
                 "\"c\":18446744073709551615,\"d\":0.500000,\"e\":\"\"}}\n");
}

TEST(BaseJson, EmptyObjectsAndKeys) {
    JsonObject o(10);
    EXPECT_STREQ(o.close(true), "");  // no members: the empty text, not {}
    EXPECT_EQ(o.length(), 0u);
    // A refused key leaves the text empty, without even an opening brace, and the object stays
    // usable.
    EXPECT_FALSE(o.addInt("", 1));
    EXPECT_FALSE(o.addString(nullptr, "v"));
    EXPECT_STREQ(o.text(), "");
    EXPECT_TRUE(o.addInt("a", 1));
    EXPECT_EQ(o.length(), 7u);  // {"a":1 is six characters, plus one
    o.clear();
    EXPECT_STREQ(o.text(), "");
    EXPECT_EQ(o.length(), 0u);
    EXPECT_TRUE(o.addInt("z", 2));
    EXPECT_STREQ(o.close(false), "{\"z\":2}");
}

TEST(BaseJson, TextsAreEscapedSoTheOutputStaysJson) {
    // The 10 passed here does not limit the text: the closed object is longer than that.
    JsonObject o(10);
    o.addString("quote\"key", "back\\slash \"q\"\n\x01");
    EXPECT_STREQ(o.close(false), "{\"quote\\\"key\":\"back\\\\slash \\\"q\\\"\\n\\u0001\"}");
    JsonArray a(10);
    a.addString("\"");
    EXPECT_STREQ(a.close(false), "[\"\\\"\"]");
}

TEST(BaseJson, BytesThatAreNotUtf8BecomeReplacementCharacters) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Each byte that is not part of a valid sequence gives its own U+FFFD (EF BF BD), so a cut
    // three-byte sequence with two bytes left gives two. In the last case the quote after the cut
    // must not be swallowed and still needs its backslash.
    const Case cases[] = {
        {"Vendor\xff\xfe", "Vendor\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"\x80x", "\xEF\xBF\xBDx"},                                // stray continuation byte
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong '/'
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate half
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // past U+10FFFF
        {"cut \xE2\x82", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},  // the text ends inside a sequence
        {"\xE2\x82\"", "\xEF\xBF\xBD\xEF\xBF\xBD\\\""},    // ... or a quote cuts it
    };
    for (const Case& c : cases) {
        JsonArray a(10);
        a.addString(c.in);
        EXPECT_EQ(std::string(a.close(false)), "[\"" + std::string(c.out) + "\"]") << c.in;
    }
    JsonObject o(10);
    o.addString("k\xff", "v");
    EXPECT_STREQ(o.close(false), "{\"k\xEF\xBF\xBD\":\"v\"}");
}

TEST(BaseJson, ArrayElements) {
    JsonArray a(100);
    a.addInt(1);
    a.addInt(2);
    EXPECT_STREQ(a.close(true), "[1,2]\n");

    JsonArray b(100);
    // An array refuses an empty string, whereas an object member keeps its empty quotes.
    EXPECT_FALSE(b.addString(""));
    EXPECT_STREQ(b.text(), "");
    b.addString("x");
    b.addInt64(-7);
    b.addRaw("[]");
    b.addRaw("{\"k\":1}");
    EXPECT_STREQ(b.close(false), "[\"x\",-7,[],{\"k\":1}]");
    b.clear();
    EXPECT_STREQ(b.close(false), "");
    b.addInt(3);  // an empty text starts with "[" again
    EXPECT_STREQ(b.close(false), "[3]");
}

TEST(BaseJson, NoCommaRightAfterAnOpeningBracket) {
    JsonArray a(10);
    a.addRaw("[");  // a nested array opened by hand
    a.addInt(1);
    a.addRaw("]");
    // The text grows from "[[" to "[[1", with no comma because it ended in a bracket, then to
    // "[[1,]", because the raw "]" is added like any other element. close() appends the last
    // bracket.
    EXPECT_STREQ(a.close(false), "[[1,]]");
}

}  // namespace
}  // namespace ZEL
