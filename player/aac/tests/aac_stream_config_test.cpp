// Opening streams: AudioSpecificConfig, ADTS and ADIF headers, and the error texts.
#include <gtest/gtest.h>

#include <cstring>

#include "player/aac/aac_decoder_core.h"
#include "player/aac/tests/aac_test_support.h"

using namespace dulaudiodecoder;
using aactest::BitWriter;

namespace {

// Opens decoders from hand-made headers and checks the return code and the reported stream
// parameters. An AudioSpecificConfig goes to initFromAudioSpecificConfig, while ADTS and ADIF data
// go to initFromStream, which tells them apart; streamKind then gives 2, 1 or 0 in that order. An
// opened configuration or ADTS stream returns 0, a refused one -1, and ADIF returns its header
// length. parseAdtsHeader is tried after a successful open, since the fixed header seen there
// decides which later frames match. Core owns one decoder for its scope, so no case inherits state
// from another.
struct Core {
    IDecoder* d = nullptr;
    Core() { EXPECT_EQ(aacCoreCreate(&d), 0); }
    ~Core() { aacCoreDestroy(&d); }
};

// A program configuration element with one front pair and one coupling entry.
void putPceWithCoupling(BitWriter& w, int sfIndex) {
    w.put(0, 4);  // element_instance_tag
    w.put(1, 2);  // object_type LC
    w.put(static_cast<uint32_t>(sfIndex), 4);
    w.put(1, 4);  // front
    w.put(0, 4);  // side
    w.put(0, 4);  // back
    w.put(0, 2);  // lfe
    w.put(0, 3);  // assoc data
    // This entry is what the test is about: the two callers below expect different channel counts
    // from the same element.
    w.put(1, 4);  // valid cc
    // Three flags for the mono, stereo and matrix mixdown; none is followed by data.
    w.put(0, 3);  // no mixdowns
    w.put(1, 1);  // front: is_cpe
    w.put(0, 4);
    w.put(0, 1);  // cc_element_is_ind_sw
    w.put(0, 4);
    // The comment length starts on a byte boundary of the whole stream. The element begins at bit
    // 16 in the configuration and at bit 63 in the ADIF header, so the padding differs between the
    // two.
    w.align();
    w.put(0, 8);  // comment_field_bytes
}

struct AscCase {
    const char* what;
    std::vector<uint8_t> bytes;
    // The last three are compared only if result is 0.
    int result, rate, channels, frameLength;
};

// Packs value and width pairs, most significant bit first, and pads to whole bytes. {2, 5}, {4,
// 4}, {2, 4}, {0, 3} becomes 0x12 0x10; its first byte alone is the too-short case below.
std::vector<uint8_t> asc(std::initializer_list<std::pair<uint32_t, int>> fields) {
    BitWriter w;
    for (const auto& f : fields) w.put(f.first, f.second);
    w.align();
    return w.bytes();
}

}  // namespace

TEST(AacStreamConfig, AudioSpecificConfigCases) {
    // The plain rows give object type, rate index, channel configuration and three flags, the
    // first of which selects 960-sample frames. Index 15 is followed by a 24-bit rate. The SBR
    // rows carry an extension rate as well, but the core rate is what must be reported: 24000 with
    // index 6, not the 48000 of index 3.
    const AscCase cases[] = {
        {"LC 44.1 kHz stereo", asc({{2, 5}, {4, 4}, {2, 4}, {0, 3}}), 0, 44100, 2, 1024},
        {"960-sample frames are reported", asc({{2, 5}, {3, 4}, {1, 4}, {4, 3}}), 0, 48000, 1, 960},
        {"explicit SBR opens its LC core", asc({{5, 5}, {6, 4}, {2, 4}, {3, 4}, {2, 5}, {0, 3}}), 0,
         24000, 2, 1024},
        {"parametric stereo is refused", asc({{29, 5}, {6, 4}, {1, 4}, {3, 4}, {2, 5}, {0, 3}}), -1,
         0, 0, 0},
        {"Main is refused", asc({{1, 5}, {4, 4}, {2, 4}, {0, 3}}), -1, 0, 0, 0},
        {"LTP is refused", asc({{4, 5}, {4, 4}, {2, 4}, {0, 3}}), -1, 0, 0, 0},
        {"explicit rate maps to its index", asc({{2, 5}, {15, 4}, {44100, 24}, {2, 4}, {0, 3}}), 0,
         44100, 2, 1024},
        {"index 13 has no tables", asc({{2, 5}, {13, 4}, {2, 4}, {0, 3}}), -1, 0, 0, 0},
        {"index 12 has no tables", asc({{2, 5}, {12, 4}, {2, 4}, {0, 3}}), -1, 0, 0, 0},
        {"configuration 7 is eight channels", asc({{2, 5}, {3, 4}, {7, 4}, {0, 3}}), 0, 48000, 8,
         1024},
        {"backward-compatible SBR signalling",
         asc({{2, 5}, {7, 4}, {2, 4}, {0, 3}, {0x2B7, 11}, {5, 5}, {1, 1}, {3, 4}}), 0, 22050, 2,
         1024},
        {"one byte is too short", {0x12}, -1, 0, 0, 0},
    };
    for (const AscCase& c : cases) {
        Core core;
        // Starting from -1 makes an output that a successful open fails to write stand out.
        int rate = -1, channels = -1, frameLength = -1;
        const int rc = core.d->initFromAudioSpecificConfig(
            c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &rate, &channels, &frameLength);
        EXPECT_EQ(rc, c.result) << c.what;
        if (c.result != 0) continue;
        EXPECT_EQ(rate, c.rate) << c.what;
        EXPECT_EQ(channels, c.channels) << c.what;
        EXPECT_EQ(frameLength, c.frameLength) << c.what;
        EXPECT_EQ(core.d->streamKind(), 2) << c.what;
    }
    Core core;
    // The length is plausible, so it is the null pointer that has to cause the refusal.
    EXPECT_EQ(core.d->initFromAudioSpecificConfig(nullptr, 2, nullptr, nullptr, nullptr), -1);
}

TEST(AacStreamConfig, CouplingEntriesCountOnlyInElementLevelParses) {
    BitWriter ascBits;
    ascBits.put(2, 5);
    ascBits.put(4, 4);
    ascBits.put(0, 4);  // channel configuration 0: a PCE follows
    ascBits.put(0, 3);
    putPceWithCoupling(ascBits, 4);
    Core a;
    int rate = 0, channels = 0, frameLength = 0;
    ASSERT_EQ(a.d->initFromAudioSpecificConfig(ascBits.bytes().data(),
                                               static_cast<uint32_t>(ascBits.bytes().size()), &rate,
                                               &channels, &frameLength),
              0);
    // The front pair alone counts here; the coupling entry is skipped.
    EXPECT_EQ(channels, 2);

    BitWriter adif;
    for (const char c : std::string("ADIF")) adif.put(static_cast<uint8_t>(c), 8);
    adif.put(0, 1);  // copyright_id_present
    adif.put(0, 2);  // original_copy, home
    adif.put(1, 1);  // bitstream_type: variable rate, no buffer fullness
    adif.put(128000, 23);
    // The field holds the number of elements minus one.
    adif.put(0, 4);  // one program configuration element
    putPceWithCoupling(adif, 4);
    adif.align();
    adif.put(0, 32);  // a little payload behind the header
    Core b;
    int headerBytes = 0, more = 0, frameBytes = 0, status = 0;
    const int rc = b.d->initFromStream(adif.bytes().data(),
                                       static_cast<uint32_t>(adif.bytes().size()), &headerBytes,
                                       &more, &frameBytes, &rate, &channels, &frameLength, &status);
    EXPECT_GT(rc, 0) << "an ADIF header answers with its length";
    EXPECT_EQ(rc, headerBytes);
    // Same element, other result: 2 for the front pair plus 2 for the coupling entry.
    EXPECT_EQ(channels, 4) << "the coupling entry adds two channels here";
    EXPECT_EQ(b.d->streamKind(), 0);
    EXPECT_EQ(b.d->isNotAdif(), 0);
}

TEST(AacStreamConfig, AdtsHeaderCases) {
    // The ADTS profile is the object type minus one, so 1 is LC and the other three values are
    // refused.
    const struct {
        const char* what;
        int profile, sfIndex, channelConfig;
        int result, channels, rate;
    } cases[] = {
        {"LC stereo", 1, 3, 2, 0, 2, 48000},
        {"Main", 0, 3, 2, -1, 0, 0},
        {"SSR", 2, 3, 2, -1, 0, 0},
        {"LTP", 3, 3, 2, -1, 0, 0},
        {"index 12", 1, 12, 2, -1, 0, 0},
        {"index 15", 1, 15, 2, -1, 0, 0},
        {"configuration 7 is eight channels", 1, 4, 7, 0, 8, 44100},
        {"configuration 1", 1, 11, 1, 0, 1, 8000},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> frame = aactest::adtsHeader(c.profile, c.sfIndex, c.channelConfig, 9);
        // Only the header is examined when opening, so nine zero bytes will do as payload.
        frame.resize(frame.size() + 9, 0);
        Core core;
        int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
            status = -1;
        const int rc =
            core.d->initFromStream(frame.data(), static_cast<uint32_t>(frame.size()), &headerBytes,
                                   &more, &frameBytes, &rate, &channels, &frameLength, &status);
        EXPECT_EQ(rc, c.result) << c.what;
        // A refused profile, rate or configuration still has its header found and measured, so
        // status and both sizes are checked before the early continue: 7 header bytes plus 9 of
        // payload make 16.
        EXPECT_EQ(status, 0) << c.what;
        EXPECT_EQ(headerBytes, 7) << c.what;
        EXPECT_EQ(frameBytes, 16) << c.what;
        if (c.result != 0) continue;
        EXPECT_EQ(channels, c.channels) << c.what;
        EXPECT_EQ(rate, c.rate) << c.what;
        EXPECT_EQ(frameLength, 1024);
        EXPECT_EQ(core.d->streamKind(), 1);
        EXPECT_EQ(core.d->adtsPayloadBytes(), 9);
    }
}

TEST(AacStreamConfig, LockedSynchroniserSkipsHeadersThatDiffer) {
    std::vector<uint8_t> first = aactest::adtsHeader(1, 4, 2, 3);
    // Seven header bytes and three of payload fill the ten bytes exactly.
    first.resize(10, 0);
    Core core;
    int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
        status = 0;
    // This open sets the lock: from here on, headers have to agree with the fixed part of this
    // one.
    ASSERT_EQ(core.d->initFromStream(first.data(), 10, &headerBytes, &more, &frameBytes, &rate,
                                     &channels, &frameLength, &status),
              0);
    // A frame whose fixed header differs (another rate), then one that matches the lock.
    std::vector<uint8_t> stream = aactest::adtsHeader(1, 3, 2, 3);
    stream.resize(10, 0);
    const std::vector<uint8_t> good = aactest::adtsHeader(1, 4, 2, 3);
    stream.insert(stream.end(), good.begin(), good.end());
    stream.resize(stream.size() + 3, 0);
    ASSERT_EQ(core.d->parseAdtsHeader(stream.data(), static_cast<uint32_t>(stream.size()),
                                      &headerBytes, &more, &frameBytes),
              0);
    // The count covers the skipped bytes too: 10 for the whole differing frame plus 7 for the
    // matching header.
    EXPECT_EQ(headerBytes, 17) << "the search went on past the differing header";

    // No 0xFF byte occurs in this data, so no syncword can be found in it at any offset.
    std::vector<uint8_t> noise(64, 0x55);
    EXPECT_EQ(core.d->parseAdtsHeader(noise.data(), 64, &headerBytes, &more, &frameBytes), 2);
    // Two bytes of a matching header are too few to parse, and the result is the same code as for
    // a failed search.
    EXPECT_EQ(core.d->parseAdtsHeader(good.data(), 2, &headerBytes, &more, &frameBytes), 2);
    EXPECT_EQ(more, 6);
}

TEST(AacStreamConfig, ErrorTextsAreGuarded) {
    Core core;
    EXPECT_STREQ(core.d->errorText(0), "No error");
    EXPECT_STREQ(core.d->errorText(5), "Unable to find ADTS syncword");
    EXPECT_STREQ(core.d->errorText(8), "ADIF stream error");
    // One below the range, one just past the last known text and two far outside: the code has to
    // be range-checked before it selects a text.
    for (const int code : {-1, 9, 666, 1 << 30})
        EXPECT_STREQ(core.d->errorText(code), "Unknown error") << code;
}
