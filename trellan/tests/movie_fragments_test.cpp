// Movie fragments: the reader does not read them yet, and says so rather than list the samples
// of the moov alone (none, or the first half second) as if they were the whole file.
#include <gtest/gtest.h>

#include "trellan/tests/small_movie.h"
#include "trellan/tests/test_support.h"

namespace {

using namespace TRELLAN;
using namespace trellan_test;

// A small unfragmented movie with its moov last, ten samples of one video track.
std::vector<uint8_t> movieWithMoovLast() {
    return smallMovie({0, 0, 0, 1, 0x65}, false);
}

void appendEmptyBox(std::vector<uint8_t>& bytes, const char* type) {
    const uint8_t header[8] = {
        0, 0, 0, 8, uint8_t(type[0]), uint8_t(type[1]), uint8_t(type[2]), uint8_t(type[3])};
    bytes.insert(bytes.end(), header, header + 8);
}

// The same movie whose moov (the last box) ends with an empty `mvex`: fragments announced.
std::vector<uint8_t> movieAnnouncingFragments() {
    std::vector<uint8_t> bytes = movieWithMoovLast();
    size_t pos = 0;
    while (pos + 8 <= bytes.size()) {
        const uint32_t size = uint32_t(bytes[pos]) << 24 | uint32_t(bytes[pos + 1]) << 16 |
                              uint32_t(bytes[pos + 2]) << 8 | bytes[pos + 3];
        if (std::string(bytes.begin() + pos + 4, bytes.begin() + pos + 8) == "moov") {
            EXPECT_EQ(pos + size, bytes.size()) << "the moov must be the last box";
            const uint32_t grown = size + 8;
            for (int i = 0; i < 4; ++i) bytes[pos + i] = uint8_t(grown >> (24 - 8 * i));
            appendEmptyBox(bytes, "mvex");
            return bytes;
        }
        if (size < 8) break;
        pos += size;
    }
    ADD_FAILURE() << "no moov";
    return bytes;
}

TEST(MovieFragments, FragmentedMoviesAreRefusedPlainly) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    };
    std::vector<uint8_t> withFragment = movieWithMoovLast();
    appendEmptyBox(withFragment, "moof");
    const Case cases[] = {
        {"FFmpeg, every sample in fragments", readBytes(fixture("frag_empty_moov.mp4")),
         kErrorMovieFragments},
        {"FFmpeg, the moov lists the first samples", readBytes(fixture("frag_keyframe.mp4")),
         kErrorMovieFragments},
        {"a moof after a complete movie", withFragment, kErrorMovieFragments},
        // Announced but absent, with every sample listed in the moov: nothing is missed.
        {"mvex, no fragment", movieAnnouncingFragments(), kOk},
        {"no fragments at all", movieWithMoovLast(), kOk},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        OpenBytes f(c.bytes);
        EXPECT_EQ(f.initResult, c.result) << c.what;
        if (c.result != kOk) continue;
        DynArray<TrackInformation> tracks;
        ASSERT_EQ(f->GetTrackInformations(tracks), kOk) << c.what;
        ASSERT_EQ(tracks.size(), 1u) << c.what;
        EXPECT_EQ(tracks[0].samples.size(), 10u) << c.what;
    }
}

}  // namespace
