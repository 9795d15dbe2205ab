// Which sequence parameter set a picture activates, packet after packet, as libavcodec keeps the
// sets: every set of a packet in order, a picture parameter set keeping the sequence parameter
// set it took as it arrived.
#include <gtest/gtest.h>

#include <vector>

#include "platform/h264_decoder/h264_held_sets.h"
#include "platform/h264_decoder/h264_parameter_sets.h"
#include "platform/h264_decoder/tests/h264_test_units.h"

namespace {

using vekplatform::H264HeldSets;
using vekplatform::H264ParameterSets;
using vekplatform::SpsPicture;
using vektest::Bytes;
using vektest::lengths;
using vektest::ppsOf;
using vektest::sliceOf;
using vektest::spsOf;

// 20 x 10 macroblocks, id 0.
const Bytes kSps8 = spsOf(0, 20, 10);
const Bytes kSps10 = spsOf(0, 20, 10, 10);
const Bytes kSps444 = spsOf(0, 20, 10, 8, 3);
const Bytes kPps = ppsOf(0, 0);
const Bytes kIdr = sliceOf(0, true);
const Bytes kSlice = sliceOf(0);

struct ActivationCase {
    const char* what;
    std::vector<Bytes> packets;  // in length form
    bool known;                  // the last packet's first slice activates a set held
    int bits;                    // and its bits a sample
    int chroma;                  // and chroma format
};

TEST(H264ParameterSets, PicturesActivateTheSetTheirPictureParameterSetTook) {
    const Bytes start = lengths({kSps8, kPps, kIdr});
    const ActivationCase cases[] = {
        {"the sets in front of the slice", {start}, true, 8, 1},
        // ffmpeg plays such a stream as 8-bit to its end.
        {"a 10-bit set alone in front of a slice: the picture parameter set keeps the 8-bit one",
         {start, lengths({kSps10, kSlice}), lengths({kIdr})},
         true,
         8,
         1},
        {"a picture parameter set after it takes it for the next picture",
         {start, lengths({kSps10, kPps, kIdr})},
         true,
         10,
         1},
        {"sets after a packet's slice count from the next packet on: its own picture",
         {start, lengths({kSlice, kSps444, kPps})},
         true,
         8,
         1},
        {"... and the next",
         {start, lengths({kSlice, kSps444, kPps}), lengths({kIdr})},
         true,
         8,
         3},
        {"a picture parameter set that names a set not held is refused, the one before stays",
         {start, lengths({ppsOf(0, 5), kIdr})},
         true,
         8,
         1},
        {"a slice whose picture parameter set is not held", {lengths({kSps8, kIdr})}, false, 0, 0},
        {"a packet without a slice", {lengths({kSps8, kPps})}, false, 0, 0},
    };
    for (const ActivationCase& c : cases) {
        H264ParameterSets sets;
        SpsPicture used{};
        bool known = false;
        for (const Bytes& packet : c.packets) {
            used = SpsPicture{};
            known = sets.take(packet.data(), packet.size(), &used);
        }
        EXPECT_EQ(known, c.known) << c.what;
        if (!known || !c.known) continue;
        EXPECT_EQ(used.bitDepthLuma, c.bits) << c.what;
        EXPECT_EQ(used.chromaFormat, c.chroma) << c.what;
    }
}

// A picture parameter set keeps the picture of the set it took when that set's id gets another:
// the slice bound still holds that picture's slices.
TEST(H264ParameterSets, LargestPictureCountsTheSetsPictureParameterSetsKeep) {
    H264ParameterSets sets;
    const Bytes packet = lengths({spsOf(0, 512, 272), kPps, spsOf(0, 20, 10)});
    sets.take(packet.data(), packet.size(), nullptr);
    EXPECT_EQ(sets.largestPicture(), 512u * 272u);
}

// A context that opens in another's place reads the held sets' replay, and must then hold what
// the other held: every picture parameter set with the sequence parameter set it took, whatever
// came under that set's id since, and the sets of every id. Judged by the sets each picture
// would activate, against sets that took the packets themselves.
TEST(H264ParameterSets, HeldSetsReplayIntoTheSetsThePicturesActivate) {
    const Bytes start = lengths({kSps8, kPps, kIdr});
    const Bytes large = spsOf(1, 512, 270);
    const std::vector<std::vector<Bytes>> histories = {
        {start},
        {start, lengths({kSps10, kSlice})},  // picture parameter set 0 keeps the 8-bit set
        {start, lengths({kSps10, kPps, kIdr})},
        {start, lengths({ppsOf(0, 5), kIdr})},  // refused: the one before stays
        {lengths({large, ppsOf(1, 1)}), start, lengths({spsOf(1, 20, 10, 8, 3)})},
        {lengths({kPps})},  // names a set not held: nothing
    };
    for (size_t h = 0; h < histories.size(); ++h) {
        H264ParameterSets took;
        H264HeldSets held;
        for (const Bytes& packet : histories[h]) {
            took.take(packet.data(), packet.size(), nullptr);
            held.take(packet.data(), packet.size());
        }
        Bytes replay;
        held.replay(&replay);
        for (uint32_t pps : {0u, 1u}) {
            const Bytes probe = lengths({sliceOf(pps, true)});
            H264ParameterSets afresh;
            afresh.take(replay.data(), replay.size(), nullptr);
            H264ParameterSets before = took;
            SpsPicture want{}, got{};
            const bool known = before.take(probe.data(), probe.size(), &want);
            EXPECT_EQ(afresh.take(probe.data(), probe.size(), &got), known) << h << ", pps " << pps;
            if (!known) continue;
            EXPECT_EQ(got.widthMbs, want.widthMbs) << h << ", pps " << pps;
            EXPECT_EQ(got.bitDepthLuma, want.bitDepthLuma) << h << ", pps " << pps;
            EXPECT_EQ(got.chromaFormat, want.chromaFormat) << h << ", pps " << pps;
            EXPECT_EQ(afresh.largestPicture(), before.largestPicture()) << h << ", pps " << pps;
        }
    }
}

}  // namespace
