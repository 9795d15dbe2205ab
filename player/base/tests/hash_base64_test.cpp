/*
 * Pins down the exact results of hashString and of base64Encode and base64Decode. The hash is
 * checked against fixed values and then against a second implementation written inside the test.
 * Base64 is checked in each direction with fixed pairs, including malformed input, and then by
 * encoding and decoding the same bytes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "player/base/base64.h"
#include "player/base/hash.h"

namespace ZEL {
namespace {

TEST(BaseHash, KnownValues) {
    struct Case {
        const char* text;
        uint64_t hash;
    };
    // For "a": 0x811C9DC5 ^ 0x61 = 0x811C9DA4, times 0x01000193 = 0x811D68E40C292C. The product is
    // kept to 64 bits, not 32.
    const Case cases[] = {
        {"", 0x811C9DC5u},
        {"a", 0x811D68E40C292Cull},
        {"abc", 0x5F171ED71A47E90Bull},
        {"\xC3\xA9", 0x347B59573CFA68C1ull},  // bytes XORed sign-extended
    };
    for (const auto& c : cases) EXPECT_EQ(hashString(c.text), c.hash) << c.text;
    EXPECT_EQ(hashString(nullptr), 0x811C9DC5u);
}

TEST(BaseHash, MatchesAnIndependentReference) {
    // Written from the description, not the code: 64-bit arithmetic, 32-bit constants.
    auto reference = [](const std::string& s) {
        unsigned __int128 h = 0x811C9DC5u;
        for (char c : s) {
            // The cast through signed char gives the same result whether plain char is signed or
            // not: 0xC3 becomes 0xFFFFFFFFFFFFFFC3 before the XOR.
            h ^= static_cast<uint64_t>(static_cast<int64_t>(static_cast<signed char>(c)));
            h = (h * 0x01000193u) & ~uint64_t{0};
        }
        return static_cast<uint64_t>(h);
    };
    std::string s;
    for (int i = 0; i < 300; ++i) {
        // Gives 1 to 255, never 0, which would end the C string early. As 97 and 255 share no
        // factor, the first 255 steps cover each of these values once.
        s.push_back(static_cast<char>(1 + (i * 97) % 255));
        ASSERT_EQ(hashString(s.c_str()), reference(s)) << i;
    }
}

std::string encode(const std::string& in) {
    String src(nullptr, in.c_str());
    String out;
    EXPECT_TRUE(base64Encode(src, out));
    // Building a std::string from a null pointer is undefined, so null gets a text that no
    // expected value equals.
    return out.data() ? out.data() : "<null>";
}

TEST(BaseBase64, EncodesWithPadding) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"", ""},        {"a", "YQ=="},        {"ab", "YWI="},
        {"abc", "YWJj"}, {"abcd", "YWJjZA=="}, {"\xFF\xFE\xFD", "//79"},
    };
    for (const auto& c : cases) EXPECT_EQ(encode(c.in), c.out) << c.in;

    String out;
    EXPECT_TRUE(base64Encode(String(), out));  // no text at all encodes as the empty text
    EXPECT_STREQ(out.data(), "");
}

TEST(BaseBase64, DecodesGroupsOfFour) {
    struct Case {
        const char* in;
        std::string bytes;
    };
    // In "Y!Jj" the sextets are 24, 0, 9 and 35, which pack into the bytes 0x60, 0x02 and 0x63.
    const Case cases[] = {
        {"YQ==", "a"},
        {"YWI=", "ab"},
        {"YWJj", "abc"},
        {"", ""},
        {"YWJjZA==", "abcd"},
        {"YQ=", ""},  // an incomplete group gives nothing (no negative size)
        {"==", ""},
        {"YWJjZ", "abc"},                       // a trailing partial group is ignored
        {"Y!Jj", std::string("`\x02\x63", 3)},  // outside the alphabet counts as 0
    };
    for (const auto& c : cases) {
        String out;
        ASSERT_TRUE(base64Decode(String(nullptr, c.in), out)) << c.in;
        // The size counts the terminating zero, so even an empty result has size 1.
        ASSERT_EQ(out.size(), c.bytes.size() + 1) << c.in;
        EXPECT_EQ(std::string(out.data(), c.bytes.size()), c.bytes) << c.in;
        EXPECT_EQ(out.data()[c.bytes.size()], '\0');
    }
}

TEST(BaseBase64, RoundTripsEveryByteValue) {
    std::string bytes;
    for (int i = 1; i < 256; ++i) bytes.push_back(static_cast<char>(i));
    // Dropping 0 to 9 leading bytes gives lengths 255 down to 246, which covers all three
    // remainders modulo 3 and so each padding form.
    for (size_t n = 0; n < 10; ++n) {
        std::string in = bytes.substr(n);
        String encoded;
        ASSERT_TRUE(base64Encode(String(nullptr, in.c_str()), encoded));
        String decoded;
        ASSERT_TRUE(base64Decode(encoded, decoded));
        EXPECT_EQ(std::string(decoded.data()), in);
    }
}

}  // namespace
}  // namespace ZEL
