/*
 * Pins down the UTF-8 text functions and the string and vector containers that sit on the same
 * conventions. Positions and counts in searches, prefixes and substrings are in characters, while
 * lengths and capacities are in bytes. The size of a string includes its terminating zero, which
 * separates a string with no text (size 0, null data) from the empty text (size 1). The fixed
 * strings refuse what does not fit, and the growing ones are run against an allocator that stops
 * giving out storage, to show that a failed change leaves the old contents in place. Most tests
 * walk a table of cases and print the failing one.
 */
#include "player/base/text.h"

#include <gtest/gtest.h>

#include <string>

#include "player/base/dynamic_string.h"
#include "player/base/fixed_string.h"
#include "player/base/vector.h"

namespace ZEL {
namespace {

TEST(BaseText, CountsCharactersByLeadBytes) {
    struct Case {
        const char* text;
        uint64_t bytes;
        // Counts the bytes that are not continuation bytes. In "x\xC3\xA9" the last byte has the
        // form 10xxxxxx and is skipped, so three bytes make two characters.
        uint64_t characters;
    };
    const Case cases[] = {
        {nullptr, 0, 0},
        {"", 0, 0},
        {"abc", 3, 3},
        {"x\xC3\xA9", 3, 2},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", 7, 2},  // three- and four-byte characters
        {"\x80\x80", 2, 0},                      // stray continuation bytes are not characters
        {"a\xC3", 2, 2},                         // a sequence cut short still counts its lead
    };
    for (const auto& c : cases) {
        // A null char pointer must not be streamed, so the failure message replaces it with a
        // word.
        EXPECT_EQ(textLength(c.text), c.bytes) << (c.text ? c.text : "null");
        EXPECT_EQ(characterCount(c.text), c.characters) << (c.text ? c.text : "null");
    }
}

TEST(BaseText, CharacterOffsetsAndPrefixes) {
    const char* text = "a\xC3\xA9z";  // a é z
    EXPECT_EQ(byteOffsetOfCharacter(text, 0), 0u);
    EXPECT_EQ(byteOffsetOfCharacter(text, 1), 1u);
    EXPECT_EQ(byteOffsetOfCharacter(text, 2), 3u);
    // The text has characters 0 to 2, so 3 is out of range and yields 0. That is also the answer
    // for character 0, so a caller cannot tell the two apart by the result.
    EXPECT_EQ(byteOffsetOfCharacter(text, 3), 0u);  // not below the count
    EXPECT_EQ(byteOffsetOfCharacter(nullptr, 0), 0u);
    // The index is inclusive: the result is the number of bytes up to and including that
    // character, so index 0 gives 1 and not 0. Indexes past the end give the whole text.
    EXPECT_EQ(characterPrefixLength(text, 0), 1u);
    EXPECT_EQ(characterPrefixLength(text, 1), 3u);  // all bytes of é
    EXPECT_EQ(characterPrefixLength(text, 2), 4u);
    EXPECT_EQ(characterPrefixLength(text, 99), 4u);
    EXPECT_EQ(characterPrefixLength(text, kFromEnd), 4u);
    EXPECT_EQ(characterPrefixLength(nullptr, 3), 0u);
    // Steps back from the z over the continuation byte 0xA9 to the lead byte 0xC3, which makes two
    // bytes.
    EXPECT_EQ(previousCharacterLength(text + 3, text), 2u);
    EXPECT_EQ(previousCharacterLength(text + 1, text), 1u);
    const char* stray = "\x80\x80";
    EXPECT_EQ(previousCharacterLength(stray + 2, stray), 1u);  // no lead byte: 1
}

TEST(BaseText, CompareIsLengthFirstWithSignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        // 1 means equal, 0 that a sorts first, 2 that b sorts first, and -1 that one of them is
        // null. The result is therefore not a strcmp-style sign and must not be tested as one.
        int result;
    };
    const Case cases[] = {
        {"abc", "abc", 1},
        {"ab", "abc", 0},
        {"b", "aa", 0},  // fewer characters is smaller,
                         // whatever the bytes
        {"aa", "b", 2},
        {nullptr, "a", -1},
        {"a", nullptr, -1},
        {"", "", 1},
        {"ab", "ac", 0},
        {"\xC3\xA9", "z", 0},  // a byte of 0x80 or above sorts below ASCII
        {"z", "\xC3\xA9", 2},
        {"a\x80", "a", 2},  // same character count, different bytes: never
                            // "equal"
    };
    for (const auto& c : cases) {
        EXPECT_EQ(compareText(c.a, c.b), c.result)
            << (c.a ? c.a : "null") << " vs " << (c.b ? c.b : "null");
    }
}

TEST(BaseText, FindTextCountsCharactersFromStart) {
    struct Case {
        const char* text;
        const char* pattern;
        uint64_t start;
        // Distance in characters from start to the match, or -1. In "abcabc" with start 2 the
        // match is at index 4, so the result is 2. Add start to get an index. The start must lie
        // below the character count, which is why even an empty pattern fails in an empty text.
        int64_t result;
    };
    const Case cases[] = {
        {"file://x", "://", 0, 4},
        {"file://x", "://", 8, -1},  // start equal to the character count
        {"file://x", "://", 5, -1},
        {"abc", "", 0, 0},  // an empty pattern matches at start
        {"abc", "", 2, 0},
        {"", "", 0, -1},
        {"abcabc", "bc", 2, 2},            // distance from start, not index
        {"x\xC3\xA9", "\xC3\xA8", 0, -1},  // every byte of each pattern character counts
        {"x\xC3\xA9y", "y", 0, 2},
        {"x\xC3\xA9y", "\xC3\xA9", 0, 1},
        {"ab", "abc", 0, -1},  // pattern longer than the text: no overread
        {nullptr, "a", 0, -1},
        {"a", nullptr, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(findText(c.text, c.pattern, c.start), c.result)
            << (c.text ? c.text : "null") << " / " << (c.pattern ? c.pattern : "null");
    }
}

TEST(BaseText, FindTextReverseFromTheEndOrAStart) {
    struct Case {
        const char* text;
        const char* pattern;
        uint64_t start;
        // Unlike findText, this is an index from the beginning of the text. The search runs
        // backwards from start, and start plus the pattern's characters may not exceed the text:
        // ".c" from 4 needs 6 characters where there are 5, so it fails although ".c" stands at 3.
        int64_t result;
    };
    const Case cases[] = {
        {"a.b.c", ".", kFromEnd, 3},
        {"abc", ".", kFromEnd, -1},
        {"a.b.c", ".", 2, 1},
        {"a.b.c", ".", 4, 3},   // start 4 + one character still fits
        {"a.b.c", ".", 5, -1},  // start + pattern characters exceed the text
        {"a.b.c", ".c", 4, -1},
        {"", ".", kFromEnd, -1},
        {"ab", "abc", kFromEnd, -1},
        {"\xC3\xA9.\xC3\xA9", ".", kFromEnd, 1},  // character index, not byte index
        {nullptr, ".", kFromEnd, -1},
    };
    for (const auto& c : cases) {
        // The pattern is streamed without a null check, so a case with a null pattern would need
        // one here.
        EXPECT_EQ(findTextReverse(c.text, c.pattern, c.start), c.result)
            << (c.text ? c.text : "null") << " / " << c.pattern << " from " << c.start;
    }
}

// Turns plain arguments into the va_list that this form of formatText takes, so that the test can
// call it like printf.
int64_t formatInto(char* out, uint64_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int64_t n = formatText(out, size, format, arguments);
    va_end(arguments);
    return n;
}

uint64_t lengthOf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    uint64_t n = formattedLength(format, arguments);
    va_end(arguments);
    return n;
}

TEST(BaseText, FormattingIsBoundedAndTerminated) {
    EXPECT_EQ(lengthOf("%d-%s", 42, "xy"), 5u);
    EXPECT_EQ(lengthOf(nullptr), 0u);
    char out[4];
    // Four bytes hold three characters and the zero, so the text is cut after "abc".
    formatInto(out, sizeof out, "%s", "abcdef");
    EXPECT_STREQ(out, "abc");
    EXPECT_EQ(formatInto(nullptr, 4, "%s", "a"), 0);
    EXPECT_EQ(formatInto(out, 0, "%s", "a"), 0);
    // Calls the form that takes its arguments directly, without a va_list.
    EXPECT_EQ(formatText(out, sizeof out, "%d", 7), 1);
    EXPECT_STREQ(out, "7");
}

TEST(BaseText, ValidatesUtf8) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rejected sequences follow from decoding: C0 AF and E0 80 AF both give 0x2F, which fits
    // in one byte, ED A0 80 gives U+D800, and F4 90 80 80 gives U+110000, just past the last code
    // point.
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\x80", false},              // continuation without lead
        {"\xC3", false},              // cut short
        {"\xC3\x41", false},          // lead followed by ASCII
        {"\xC0\xAF", false},          // overlong "/"
        {"\xE0\x80\xAF", false},      // overlong three-byte
        {"\xED\xA0\x80", false},      // surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidUtf8(c.text), c.valid) << c.text;
    EXPECT_FALSE(isValidUtf8(nullptr));
    // With an explicit length of 0 nothing has to be read, so null counts as an empty range.
    // Without a length, null is not a text at all.
    EXPECT_TRUE(isValidUtf8(nullptr, 0));
    EXPECT_FALSE(isValidUtf8("\xC3\xA9", 1));  // length cuts the sequence
}

TEST(BaseFixedString, StatesOfLength) {
    FixedString16 none;
    EXPECT_EQ(none.length(), 0u);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_EQ(none.characterCount(), 0u);

    FixedString16 copy(none);  // a copy of no text is the empty text
    EXPECT_EQ(copy.length(), 1u);
    EXPECT_STREQ(copy.data(), "");

    FixedString16 empty = FixedString16::emptyText();
    EXPECT_EQ(empty.length(), 1u);
    EXPECT_TRUE(empty.isEmpty());

    FixedString16 abc("abc");
    // Three characters and the terminating zero.
    EXPECT_EQ(abc.length(), 4u);
    EXPECT_FALSE(abc.isEmpty());
    EXPECT_TRUE(abc == "abc");
    EXPECT_TRUE(abc != "abd");
    // Uses the result codes of compareText: 2 because three characters are more than two.
    EXPECT_EQ(abc.compare("ab"), 2);
    // Goes back to having no text, which is not the same as the empty text.
    abc.clear();
    EXPECT_EQ(abc.data(), nullptr);

    // A null pointer gives no text, whereas copying a string without text, as above, gives the
    // empty text.
    FixedString16 fromNull(nullptr);
    EXPECT_EQ(fromNull.length(), 0u);
}

TEST(BaseFixedString, OverlongTextsAreRefusedNeverWrittenPastCapacity) {
    const std::string fifteen(15, 'x');  // exactly fills 16 bytes with the zero
    const std::string sixteen(16, 'x');
    FixedString16 fits(fifteen.c_str());
    EXPECT_EQ(fits.length(), 16u);
    FixedString16 tooLong(sixteen.c_str());
    EXPECT_FALSE(tooLong.hasText());  // refused: no text at all

    FixedString16 s("abc");
    EXPECT_FALSE(s.assign(sixteen.c_str()));
    EXPECT_TRUE(s == "abc");  // unchanged
    // "abc" with its zero takes 4 bytes. Thirteen more would need 17 of the 16, while the twelve
    // below fill it exactly.
    EXPECT_FALSE(s.append(std::string(13, 'y').c_str()));
    EXPECT_TRUE(s == "abc");
    EXPECT_TRUE(s.append(std::string(12, 'y').c_str()));
    EXPECT_EQ(s.length(), 16u);
    EXPECT_FALSE(s.append("z"));
    EXPECT_FALSE(s.appendByte('z'));
    EXPECT_FALSE(s.insert("z", 1, 0));
    // The count of 0 needs no room, so the refusal comes from the index although the string is
    // full.
    EXPECT_FALSE(s.insert("z", 0, 99));  // index past the length

    // 1024-byte strings: a root plus path of 1024 bytes does not fit.
    FixedString1024 path(std::string(1000, 'r').c_str());
    // The 1000 characters and the zero take 1001 bytes. Adding 24 gives 1025 and is refused, while
    // 23 gives exactly 1024.
    EXPECT_FALSE(path.append(std::string(24, 'p').c_str()));
    EXPECT_TRUE(path.append(std::string(23, 'p').c_str()));
}

TEST(BaseFixedString, AppendsAndInserts) {
    FixedString128 s;
    EXPECT_TRUE(s.append("ab"));  // no text at all first becomes the empty text
    EXPECT_STREQ(s.data(), "ab");
    // The count is in characters: two of them are é and x, three bytes in all.
    EXPECT_TRUE(s.appendCharacters("\xC3\xA9xyz", 2));
    EXPECT_STREQ(s.data(), "ab\xC3\xA9x");
    EXPECT_TRUE(s.appendCharacters("q", 0));
    EXPECT_TRUE(s.append(FixedString16("!")));
    EXPECT_STREQ(s.data(), "ab\xC3\xA9x!");
    // The arguments are text, count and index, so both dashes go in before the character at index
    // 1.
    EXPECT_TRUE(s.insert("--", 2, 1));
    EXPECT_STREQ(s.data(), "a--b\xC3\xA9x!");
    EXPECT_EQ(s.characterCount(), 7u);
    // Returns a pointer into the text, so it reads on to the end. An index equal to the character
    // count gives null.
    EXPECT_STREQ(s.characterAt(4), "\xC3\xA9x!");
    EXPECT_EQ(s.characterAt(7), nullptr);
    EXPECT_EQ(s.findText("b"), 3);
    EXPECT_EQ(s.findTextReverse("-"), 2);

    FixedString16 raw;
    // Neither call adds a terminator. The string holds just the h until the second call brings the
    // i together with its zero, and it should not be read as text before that.
    EXPECT_TRUE(raw.appendByte('h'));
    EXPECT_TRUE(raw.appendBytes("i", 2));  // with its zero
    EXPECT_STREQ(raw.data(), "hi");
}

TEST(BaseFixedString, AppendCutStopsAtACharacterThatWouldNotFit) {
    struct Case {
        const char* start;  // already in the string (capacity 8: seven bytes of text)
        const char* text;
        bool whole;
        const char* result;
    };
    const Case cases[] = {
        {nullptr, "abc", true, "abc"},
        {"ab", "cdefg", true, "abcdefg"},                       // exactly full
        {"ab", "cdefgh", false, "abcdefg"},                     // one byte too many
        {"abcde", "\xC3\xA9\xC3\xA9", false, "abcde\xC3\xA9"},  // whole é only
        {"abcdef", "\xE2\x82\xAC", false, "abcdef"},            // the € would be split
        {"abcdefg", "x", false, "abcdefg"},
        {"", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80", false, "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        // A null start leaves the string without text, so the first case also covers appending to
        // that state.
        FixedString<8> s(c.start);
        EXPECT_EQ(s.appendCut(c.text), c.whole) << c.text;
        EXPECT_STREQ(s.data(), c.result) << c.text;
        // Holds because the cut falls between characters: after "abcde" there is room for two
        // bytes, which is one é, and the second é is left out as a whole.
        EXPECT_TRUE(isValidUtf8(s.data())) << c.text;
    }
}

TEST(BaseFixedString, SubstringClampsToTheText) {
    struct Case {
        uint64_t first;
        uint64_t count;
        const char* result;
    };
    const FixedString128 s("h\xC3\xA9llo");
    const Case cases[] = {
        {0, 2, "h\xC3\xA9"}, {1, 3, "\xC3\xA9ll"}, {2, kFromEnd, "llo"},
        {3, 99, "lo"},       {5, 1, ""},  // first at the end
        {9, 1, ""},                       // first beyond
        {1, 0, ""},                       // count 0
    };
    for (const auto& c : cases) {
        FixedString1024 sub = s.substring(c.first, c.count);
        // The extra 1 is the terminator. It proves that ranges outside the text give the empty
        // text and not a string without text.
        EXPECT_EQ(sub.length(), textLength(c.result) + 1) << c.first << "," << c.count;
        EXPECT_STREQ(sub.data(), c.result) << c.first << "," << c.count;
    }
}

// Refuses after a number of successful requests.
struct LimitedAllocator : MemoryAllocator {
    explicit LimitedAllocator(int allowed) : MemoryAllocator("limited"), allowed(allowed) {}
    void* allocate(uint64_t size, uint64_t alignment) override {
        // With allowed at 1 the first request passes and later ones fail, since the count just
        // keeps falling below zero.
        if (allowed-- <= 0) return nullptr;
        ++live;
        return inner.allocate(size, alignment);
    }
    void free(void* block) override {
        // Null is not counted, so live matches the blocks still held and must be 0 once the
        // containers are gone.
        if (block) --live;
        inner.free(block);
    }
    MallocAllocator inner{"inner"};
    int allowed;
    int live = 0;
};

TEST(BaseVector, GrowsToExactlyTheNeededSize) {
    Vector<uint8_t> v;
    EXPECT_EQ(v.data(), nullptr);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_TRUE(v.append(bytes, 3));
    EXPECT_EQ(v.capacity(), 3u);
    EXPECT_TRUE(v.push(4));
    EXPECT_EQ(v.capacity(), 4u);  // one more byte, one more capacity
    // Inserts the single byte 3 at index 1 and shifts the rest up, turning 1, 2, 3, 4 into 1, 3,
    // 2, 3, 4.
    EXPECT_TRUE(v.insert(1, bytes + 2, 1));
    const uint8_t expected[] = {1, 3, 2, 3, 4};
    ASSERT_EQ(v.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(v[i], expected[i]);
    EXPECT_FALSE(v.insert(9, bytes, 1));
    EXPECT_TRUE(v.resize(7));
    // Elements added by resize are zero.
    EXPECT_EQ(v[6], 0);
    Vector<uint8_t> copy(v);
    EXPECT_EQ(copy.size(), 7u);
    v.clear();
    EXPECT_EQ(v.capacity(), 0u);
    EXPECT_EQ(v.data(), nullptr);
}

TEST(BaseVector, RefusedStorageChangesNothing) {
    LimitedAllocator a(1);
    {
        Vector<uint8_t> v(&a);
        const uint8_t bytes[] = {1, 2};
        EXPECT_TRUE(v.append(bytes, 2));
        // The one permitted request went into the append, which left no spare capacity, so a third
        // byte needs new storage and is refused.
        EXPECT_FALSE(v.push(3));
        EXPECT_EQ(v.size(), 2u);
        EXPECT_EQ(v.capacity(), 2u);
        EXPECT_EQ(v[1], 2);
        EXPECT_FALSE(v.reserve(~uint64_t{0}));
    }
    EXPECT_EQ(a.live, 0);
}

TEST(BaseString, ConstructionStates) {
    String none;
    EXPECT_EQ(none.size(), 0u);
    EXPECT_EQ(none.data(), nullptr);
    EXPECT_TRUE(none.isEmpty());
    String copy(none);  // a copy of no text is the empty text
    EXPECT_EQ(copy.size(), 1u);

    // The explicit uint64_t selects the constructor that takes a capacity. Ten bytes of text plus
    // the zero make 11.
    String withCapacity(nullptr, uint64_t{10});
    EXPECT_EQ(withCapacity.size(), 1u);
    EXPECT_EQ(withCapacity.capacity(), 11u);
    EXPECT_STREQ(withCapacity.data(), "");

    String text(nullptr, "h\xC3\xA9");
    EXPECT_EQ(text.size(), 4u);
    EXPECT_EQ(text.characterCount(), 2u);
    // The cast picks the assignment from a C string.
    text = static_cast<const char*>(nullptr);  // a null text leaves it unchanged
    EXPECT_TRUE(text == "h\xC3\xA9");
    text = "xy";
    EXPECT_TRUE(text == "xy");
    String other(nullptr, "xy");
    EXPECT_TRUE(text == other);
    other = none;
    EXPECT_TRUE(other == "");
    text.clear();
    EXPECT_EQ(text.capacity(), 0u);
}

TEST(BaseString, AppendsGrowExactly) {
    String s(nullptr, uint64_t{0});
    EXPECT_EQ(s.capacity(), 1u);
    EXPECT_TRUE(s.append("ab"));
    EXPECT_EQ(s.capacity(), 3u);
    EXPECT_TRUE(s.appendCharacters("\xC3\xA9xyz", 2));
    EXPECT_TRUE(s.append(String(nullptr, "!")));
    EXPECT_STREQ(s.data(), "ab\xC3\xA9x!");
    EXPECT_TRUE(s.appendFormat("%d/%s", 12, "z"));
    EXPECT_STREQ(s.data(), "ab\xC3\xA9x!12/z");
    EXPECT_EQ(s.size(), textLength(s.data()) + 1);
    // False does not always mean that storage was refused: a format that produces no text returns
    // it too.
    EXPECT_FALSE(s.appendFormat("%s", ""));  // nothing to add
    EXPECT_EQ(s.findText("!"), 4);           // characters, not bytes
    // A start of 0 does not confine this search to the first character, since the slash is found
    // at index 7.
    EXPECT_EQ(s.findTextReverse("/", 0), 7);
    String sub = s.substring(2, 3);
    EXPECT_STREQ(sub.data(), "\xC3\xA9x!");
    EXPECT_STREQ(s.substring(20, 1).data(), "");

    String none;
    EXPECT_TRUE(none.appendFormat("%s", "abc"));
    EXPECT_STREQ(none.data(), "abc");
}

TEST(BaseString, RefusedStorageLeavesTheTextAsItWas) {
    LimitedAllocator a(1);
    {
        String s(&a, "abc");
        // The constructor used up the only request, so the three calls below all fail for want of
        // storage.
        EXPECT_FALSE(s.append("d"));
        EXPECT_FALSE(s.appendFormat("%d", 5));
        EXPECT_FALSE(s.push('x'));
        EXPECT_STREQ(s.data(), "abc");
        EXPECT_EQ(s.size(), 4u);
    }
    EXPECT_EQ(a.live, 0);
    LimitedAllocator none(0);
    // Here the constructor itself is refused. The object stays usable but has no text, and a
    // failed append keeps it that way.
    String t(&none, "abc");
    EXPECT_EQ(t.data(), nullptr);
    EXPECT_FALSE(t.append("x"));
    EXPECT_EQ(t.data(), nullptr);
}

TEST(BaseString, ResizeWithTerminator) {
    String s(nullptr, "abcdef");
    // The new size includes the zero, so 4 keeps three characters. A size of 0 leaves no text at
    // all.
    EXPECT_TRUE(s.resizeWithTerminator(4));
    EXPECT_STREQ(s.data(), "abc");
    EXPECT_TRUE(s.resizeWithTerminator(0));
    EXPECT_EQ(s.data(), nullptr);
}

}  // namespace
}  // namespace ZEL
