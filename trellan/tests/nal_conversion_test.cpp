// The start-code conversion's rules for parameter sets and start-code lengths, case by case.
// Whole streams are compared with FFmpeg's filters in ffmpeg_reference_test.cpp; these
// cases cover what x264/x265 streams do not show (in-band parameter sets, multi-slice
// pictures, short length fields).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "trellan/include/trellan/trellan_file_reader.h"
#include "trellan/src/nal_conversion.h"

namespace {

using trellan::Bytes;
using trellan::SampleDescription;

// avcC with one SPS {67 AA} and one PPS {68 BB}; length size 4 or 2.
SampleDescription h264(uint8_t lengthSizeMinusOne = 3) {
    SampleDescription d;
    d.format = TRELLAN::FourCC("avc1");
    d.avcC = {1, 0x42, 0,    0x1E, uint8_t(0xFC | lengthSizeMinusOne), 0xE1, 0, 2, 0x67, 0xAA, 1,
              0, 2,    0x68, 0xBB};
    d.hasAvcC = true;
    EXPECT_TRUE(trellan::prepareNalFraming(d));
    return d;
}

// hvcC with a VPS {40 01} and an SPS {42 01}, length size 4.
SampleDescription hevc() {
    SampleDescription d;
    d.format = TRELLAN::FourCC("hvc1");
    d.hvcC.assign(21, 0);
    d.hvcC[0] = 1;
    d.hvcC.push_back(0xF3);  // length size 4
    d.hvcC.push_back(2);     // arrays
    for (uint8_t type : {32, 33}) {
        d.hvcC.insert(d.hvcC.end(), {uint8_t(0x80 | type), 0, 1, 0, 2, uint8_t(type << 1), 1});
    }
    d.hasHvcC = true;
    EXPECT_TRUE(trellan::prepareNalFraming(d));
    return d;
}

// Length-prefixed sample from NAL units.
Bytes sample(std::initializer_list<Bytes> nals, int lengthSize = 4) {
    Bytes out;
    for (const Bytes& n : nals) {
        for (int i = lengthSize - 1; i >= 0; --i) out.push_back(uint8_t(n.size() >> (8 * i)));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

Bytes convert(const SampleDescription& d, const Bytes& in) {
    uint64_t size = 0;
    EXPECT_EQ(trellan::convertToAnnexB(d, in.data(), uint32_t(in.size()), nullptr, size),
              TRELLAN::kOk);
    Bytes out(size);
    uint64_t written = 0;
    EXPECT_EQ(trellan::convertToAnnexB(d, in.data(), uint32_t(in.size()), out.data(), written),
              TRELLAN::kOk);
    EXPECT_EQ(written, size);  // the sizing pass and the writing pass agree
    return out;
}

const Bytes kSps = {0, 0, 0, 1, 0x67, 0xAA};
const Bytes kPps = {0, 0, 0, 1, 0x68, 0xBB};
Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

struct H264Case {
    const char* what;
    Bytes in;
    Bytes expected;
};

const H264Case kH264Cases[] = {
    // Only the first unit written gets a 4-byte code, and the sets come first.
    {"IDR alone gets both parameter sets", sample({{0x65, 0x88}}),
     cat({kSps, kPps, {0, 0, 1, 0x65, 0x88}})},
    {"SEI first: 4-byte code, parameter sets before the IDR, then a 3-byte code",
     sample({{0x06, 1}, {0x65, 0x88}}),
     cat({{0, 0, 0, 1, 0x06, 1}, kSps, kPps, {0, 0, 1, 0x65, 0x88}})},
    {"in-band SPS and PPS: nothing added", sample({{0x67, 1}, {0x68, 2}, {0x65, 0x88}}),
     cat({{0, 0, 0, 1, 0x67, 1}, {0, 0, 0, 1, 0x68, 2}, {0, 0, 1, 0x65, 0x88}})},
    {"PPS without SPS: the stored SPS goes before it", sample({{0x68, 2}, {0x65, 0x88}}),
     cat({kSps, {0, 0, 0, 1, 0x68, 2}, {0, 0, 1, 0x65, 0x88}})},
    {"SPS without PPS: the stored PPS goes before the IDR", sample({{0x67, 1}, {0x65, 0x88}}),
     cat({{0, 0, 0, 1, 0x67, 1}, kPps, {0, 0, 1, 0x65, 0x88}})},
    {"non-IDR slice: no parameter sets", sample({{0x41, 0x9A}}), {0, 0, 0, 1, 0x41, 0x9A}},
    {"second slice of one IDR picture (first_mb != 0): added once",
     sample({{0x65, 0x88}, {0x65, 0x10}}),
     cat({kSps, kPps, {0, 0, 1, 0x65, 0x88}, {0, 0, 1, 0x65, 0x10}})},
    // FFmpeg's filter writes them again in front of each new IDR picture: a sample of slice
    // pairs behind a large configuration grew by gigabytes.
    {"two IDR pictures in one sample (first_mb == 0): added once all the same",
     sample({{0x65, 0x88}, {0x65, 0x88}}),
     cat({kSps, kPps, {0, 0, 1, 0x65, 0x88}, {0, 0, 1, 0x65, 0x88}})},
    {"an IDR slice after a non-IDR slice, twice: added once",
     sample({{0x41, 0x9A}, {0x65}, {0x41, 0x9A}, {0x65}}),
     cat({{0, 0, 0, 1, 0x41, 0x9A},
          kSps,
          kPps,
          {0, 0, 1, 0x65, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x65}})},
    {"an IDR, a non-IDR slice, then a PPS without SPS: the SPS list is not written again",
     sample({{0x65, 0x88}, {0x41, 0x9A}, {0x68, 2}, {0x65, 0x88}}),
     cat({kSps,
          kPps,
          {0, 0, 1, 0x65, 0x88, 0, 0, 1, 0x41, 0x9A},
          {0, 0, 0, 1, 0x68, 2},
          {0, 0, 1, 0x65, 0x88}})},
    // Zero padding after the last unit, shorter than a length field, holds no unit.
    {"a tail shorter than a length field is left out",
     cat({sample({{0x41, 0x9A}}), {0, 0, 0}}),
     {0, 0, 0, 1, 0x41, 0x9A}},
    {"empty units write nothing",
     cat({sample({{0x41, 0x9A}, {}}), {0, 0, 0, 0}}),
     {0, 0, 0, 1, 0x41, 0x9A}},
    // Every unit goes on, as FFmpeg's filter writes it: which ones the decoder takes is
    // the decoder's judgement, for every form a sample reaches it in.
    {"delimiter, filler and reserved types go on",
     sample({{0x09, 0xF0}, {0x0C, 0x80}, {0x17}, {0x41, 0x9A}}),
     {0, 0, 0, 1, 0x09, 0xF0, 0, 0, 1, 0x0C, 0x80, 0, 0, 1, 0x17, 0, 0, 1, 0x41, 0x9A}},
    {"extension units kept (SVC prefix, subset SPS, auxiliary slice)",
     sample({{0x0E, 1}, {0x0F, 2}, {0x13, 3}}),
     {0, 0, 0, 1, 0x0E, 1, 0, 0, 1, 0x0F, 2, 0, 0, 1, 0x13, 3}},
};

TEST(NalConversion, H264ParameterSetsAndStartCodes) {
    const SampleDescription d = h264();
    for (const H264Case& c : kH264Cases) EXPECT_EQ(convert(d, c.in), c.expected) << c.what;
}

TEST(NalConversion, ShortLengthFieldsAndMaxSizeBound) {
    const SampleDescription d = h264(1);  // 2-byte lengths
    EXPECT_EQ(convert(d, sample({{0x41, 0x9A}, {0x41, 0x9B}}, 2)),
              (Bytes{0, 0, 0, 1, 0x41, 0x9A, 0, 0, 1, 0x41, 0x9B}));
}

// The sizing walk reads a sample's length fields and the first bytes of its units through a
// byte source, in reads of at most kSizingReadBytes; it answers what the conversion of the
// whole sample in memory answers: the code, the size and how far the writing runs ahead.
TEST(NalConversion, SizingWalkAnswersAsTheConversion) {
    struct WalkCase {
        const char* what;
        uint8_t lengthSizeMinusOne;
        Bytes in;
    };
    std::vector<WalkCase> cases;
    for (const H264Case& c : kH264Cases) cases.push_back({c.what, 3, c.in});
    cases.push_back({"short lengths", 1, sample({{0x06, 1}, {0x65, 0x88}, {0x41, 0x9A}}, 2)});
    cases.push_back({"one-byte lengths", 0, sample({{0x65, 0x88}, {0x65}, {0x65, 0x88}}, 1)});
    cases.push_back({"empty units", 3, sample({{}, {0x65, 0x88}, {}}, 4)});
    cases.push_back({"length past the sample", 3, {0, 0, 0, 9, 0x65}});
    cases.push_back({"length field cut short", 1, {0, 2, 0x65, 0x88, 0}});
    // IDR pictures behind 2-byte lengths, each a new picture (first_mb_in_slice 0) that gets the
    // parameter sets, laid so that reads of kSizingReadBytes end inside what the walk reads of
    // a unit: 5041 units of 13 bytes, and the next unit's first byte ends the first read; 9362
    // of 7 bytes from it on, and the next unit's length field ends the second.
    static_assert(trellan::kSizingReadBytes == 5041 * 13 + 3, "the first read's end moved");
    static_assert(trellan::kSizingReadBytes == 9362 * 7 + 2, "the second read's end moved");
    Bytes many;
    for (const auto& [count, bytes] : {std::pair<int, size_t>{5041, 11}, {9362, 5}, {100, 5}}) {
        Bytes unit = {0x65, 0x88};
        unit.resize(bytes, 0x5A);
        const Bytes one = sample({unit}, 2);
        for (int i = 0; i < count; ++i) many.insert(many.end(), one.begin(), one.end());
    }
    cases.push_back({"many units over several reads", 1, many});

    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.what);
        const SampleDescription d = h264(c.lengthSizeMinusOne);
        const uint32_t inSize = uint32_t(c.in.size());
        uint64_t size = 0, lead = 0;
        const int rc = trellan::convertToAnnexB(d, c.in.data(), inSize, nullptr, size, &lead);
        uint64_t largestRead = 0, bytesRead = 0;
        auto read = [&](uint64_t at, uint8_t* out, uint32_t n) {
            largestRead = std::max<uint64_t>(largestRead, n);
            bytesRead += n;
            if (at > c.in.size() || n > c.in.size() - at) return TRELLAN::kErrorUnreadable;
            std::copy(c.in.begin() + at, c.in.begin() + at + n, out);
            return TRELLAN::kOk;
        };
        uint64_t walkedSize = 0, walkedLead = 0;
        EXPECT_EQ(trellan::sizeH264AnnexB(d, inSize, read, walkedSize, walkedLead), rc);
        if (rc != TRELLAN::kOk) continue;
        EXPECT_EQ(walkedSize, size);
        EXPECT_EQ(walkedLead, lead);
        EXPECT_LE(largestRead, trellan::kSizingReadBytes);
        // Each byte is read about once: a read starts where the last one left a length field.
        EXPECT_LE(bytesRead, c.in.size() + c.in.size() / 1000 + 8);
    }
}

TEST(NalConversion, HevcParameterSetsBeforeTheFirstIrapOnly) {
    const SampleDescription d = hevc();
    const Bytes ps = {0, 0, 0, 1, 0x40, 1, 0, 0, 0, 1, 0x42, 1};
    // IDR_W_RADL (19) twice: parameter sets once; every unit gets a 4-byte code.
    EXPECT_EQ(convert(d, sample({{0x26, 1}, {0x26, 2}})),
              cat({ps, {0, 0, 0, 1, 0x26, 1}, {0, 0, 0, 1, 0x26, 2}}));
    // TRAIL_R (1): nothing added.
    EXPECT_EQ(convert(d, sample({{0x02, 1}})), (Bytes{0, 0, 0, 1, 0x02, 1}));
    // A prefix SEI (39) before a CRA (21): the sets go right before the CRA.
    EXPECT_EQ(convert(d, sample({{0x4E, 1}, {0x2A, 1}})),
              cat({{0, 0, 0, 1, 0x4E, 1}, ps, {0, 0, 0, 1, 0x2A, 1}}));
}

TEST(NalConversion, TruncatedUnitsAreInvalid) {
    const SampleDescription d = h264();
    const Bytes cases[] = {
        {0, 0, 0, 9, 0x65},  // length past the sample
        {0, 0, 0, 1, 0x65, 0, 0, 0, 2, 0x41},
    };
    for (const Bytes& in : cases) {
        uint64_t size = 0;
        EXPECT_EQ(trellan::convertToAnnexB(d, in.data(), uint32_t(in.size()), nullptr, size),
                  TRELLAN::kErrorInvalidSample);
    }
}

// What a sample converts to is bounded by what is stored: its length fields grown to start
// codes and one copy of the configuration's parameter sets, whatever its units are. A
// configuration of a megabyte in front of thousands of non-IDR/IDR slice pairs converted to
// gigabytes.
TEST(NalConversion, ConvertedSizeStaysWithinTheStoredSizeBound) {
    // One SPS {67 AA} and 17 PPS units: {68 BB} and 16 filler units of 65,535 bytes.
    const auto megabyteConfig = [](uint8_t lengthSizeMinusOne) {
        SampleDescription d;
        d.format = TRELLAN::FourCC("avc1");
        d.avcC = {1,    0x64, 0, 0x1E, uint8_t(0xFC | lengthSizeMinusOne),
                  0xE1, 0,    2, 0x67, 0xAA,
                  17,   0,    2, 0x68, 0xBB};
        for (int i = 0; i < 16; ++i) {
            d.avcC.insert(d.avcC.end(), {0xFF, 0xFF, 0x0C});
            d.avcC.insert(d.avcC.end(), 65534, 0xFF);
        }
        d.hasAvcC = true;
        EXPECT_TRUE(trellan::prepareNalFraming(d));
        return d;
    };
    const uint64_t sets = megabyteConfig(3).annexBParameterSets.size();
    ASSERT_GT(sets, 1000000u);
    Bytes pairs = sample({{0x65, 0x88}});
    for (int i = 0; i < 4005; ++i) pairs = cat({pairs, sample({{0x41}, {0x65}})});
    struct BoundCase {
        const char* what;
        uint8_t lengthSizeMinusOne;
        Bytes in;
        uint64_t expected;  // the converted size
    };
    const BoundCase cases[] = {
        {"an IDR picture: the sets, then the slice behind a 3-byte code", 3, sample({{0x65, 0x88}}),
         sets + 5},
        {"4,005 non-IDR/IDR slice pairs after it: the sets still once", 3, pairs,
         sets + 5 + 4005 * 8},
        {"one-byte lengths: a unit grows by up to three bytes", 0,
         sample({{0x41}, {0x41}, {0x41}}, 1), 5 + 2 * 4},
    };
    for (const BoundCase& c : cases) {
        const SampleDescription d = megabyteConfig(c.lengthSizeMinusOne);
        uint64_t size = 0;
        ASSERT_EQ(trellan::convertToAnnexB(d, c.in.data(), uint32_t(c.in.size()), nullptr, size),
                  TRELLAN::kOk)
            << c.what;
        EXPECT_EQ(size, c.expected) << c.what;
        EXPECT_LE(size, trellan::maxAnnexBSize(d, c.in.size())) << c.what;
    }
}

}  // namespace
