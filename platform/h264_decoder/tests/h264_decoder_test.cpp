// Checks the decoder's NV12 pictures against ffmpeg's own frame sums of the same clips.
// Packets come from libavformat's MP4 demuxer (length-prefixed NAL units with an avcC record),
// which is independent of the project's own MP4 reader.
#include "platform/h264_decoder/h264_decoder.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/h264_decoder/h264_sps.h"
#include "platform/h264_decoder/tests/ffmpeg_reference_clip.h"
#include "platform/h264_decoder/tests/h264_test_units.h"

extern "C" {
#include <libavutil/adler32.h>
}

using vekplatform::H264Decoder;
using vekplatform::H264Picture;

namespace {

std::string fixture(const std::string& name) {
    return std::string(VEK_FIXTURES) + "/" + name;
}

// MP4 form to start-code form, 4-byte lengths.
std::vector<uint8_t> toAnnexB(const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out;
    size_t pos = 0;
    while (pos + 4 <= in.size()) {
        size_t n = (size_t(in[pos]) << 24) | (in[pos + 1] << 16) | (in[pos + 2] << 8) | in[pos + 3];
        pos += 4;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), in.begin() + pos, in.begin() + pos + n);
        pos += n;
    }
    return out;
}

struct Decoded {
    std::vector<int64_t> pts;
    std::vector<uint32_t> sums;
};

void drainInto(H264Decoder& dec, const vektest::RefClip& clip, Decoded* out) {
    H264Picture pic;
    std::vector<uint8_t> nv12(size_t(clip.width) * clip.height * 3 / 2);
    while (dec.receivePicture(&pic) == H264Decoder::kOk) {
        ASSERT_TRUE(dec.copyNv12(nv12.data(), nv12.size(), clip.width, clip.height));
        out->pts.push_back(pic.ptsUs);
        // framecrc starts its sum at 0, not at the textbook 1.
        out->sums.push_back(av_adler32_update(0, nv12.data(), nv12.size()));
    }
}

Decoded decodeAll(const vektest::RefClip& clip, bool annexB, size_t firstPacket = 0,
                  int reorderDepth = 0) {
    Decoded out;
    auto dec = H264Decoder::create();
    EXPECT_TRUE(dec);
    if (!dec) return out;
    dec->setReorderDepth(reorderDepth);
    EXPECT_EQ(dec->addParameterSet(clip.avcC.data(), clip.avcC.size()), H264Decoder::kOk);
    for (size_t i = firstPacket; i < clip.packets.size(); ++i) {
        const vektest::RefPacket& p = clip.packets[i];
        std::vector<uint8_t> bytes = annexB ? toAnnexB(p.bytes) : p.bytes;
        H264Decoder::Status s;
        while ((s = dec->sendPacket(bytes.data(), bytes.size(), p.ptsUs)) == H264Decoder::kAgain) {
            drainInto(*dec, clip, &out);
        }
        EXPECT_EQ(s, H264Decoder::kOk);
        drainInto(*dec, clip, &out);
    }
    EXPECT_EQ(dec->sendEnd(), H264Decoder::kOk);
    drainInto(*dec, clip, &out);
    return out;
}

struct ClipCase {
    const char* name;
    bool annexB;
    int reorderDepth;  // as the container's composition offsets show it
};
const ClipCase kClipCases[] = {
    {"bframes", false, 0},  // MP4 form, pictures come out reordered
    {"bframes", true, 0},   // start-code form of the same packets
    {"odd", false, 0},      // 200x100: last macroblock row is partial
    // A B-pyramid whose parameter set states no reorder depth: told the depth, the decoder
    // keeps the first B-picture, which libavcodec's own guess drops.
    {"noreorder", false, 2},
    // Sets padded with zero bytes past the longest syntax of each: the zeros are no part of them.
    {"padsets", false, 0},
};

TEST(H264Decoder, FrameSumsEqualFfmpegs) {
    for (const auto& c : kClipCases) {
        vektest::RefClip clip = vektest::demuxVideo(fixture(std::string(c.name) + ".mp4"));
        ASSERT_FALSE(clip.packets.empty()) << c.name;
        auto ref = vektest::referenceSums(fixture(std::string(c.name) + ".framecrc"));
        Decoded got = decodeAll(clip, c.annexB, 0, c.reorderDepth);
        ASSERT_EQ(got.sums.size(), ref.size()) << c.name;
        for (size_t i = 0; i < ref.size(); ++i) {
            EXPECT_EQ(got.sums[i], ref[i]) << c.name << " frame " << i;
        }
        for (size_t i = 1; i < got.pts.size(); ++i) {
            EXPECT_GT(got.pts[i], got.pts[i - 1]) << c.name << ": presentation order";
        }
    }
}

TEST(H264Decoder, FlushThenKeyframeDecodesLikeAFreshStart) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    ASSERT_GE(clip.packets.size(), 12u);
    auto dec = H264Decoder::create();
    ASSERT_TRUE(dec);
    dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
    for (size_t i = 0; i < 4; ++i) {
        dec->sendPacket(clip.packets[i].bytes.data(), clip.packets[i].bytes.size(),
                        clip.packets[i].ptsUs);
        H264Picture pic;
        while (dec->receivePicture(&pic) == H264Decoder::kOk) {
        }
    }
    dec->flush();
    // keyint=6: packet 6 starts the second group of pictures.
    Decoded fresh = decodeAll(clip, false, 6);
    Decoded resumed;
    for (size_t i = 6; i < clip.packets.size(); ++i) {
        const vektest::RefPacket& p = clip.packets[i];
        while (dec->sendPacket(p.bytes.data(), p.bytes.size(), p.ptsUs) == H264Decoder::kAgain) {
            drainInto(*dec, clip, &resumed);
        }
        drainInto(*dec, clip, &resumed);
    }
    dec->sendEnd();
    drainInto(*dec, clip, &resumed);
    EXPECT_EQ(resumed.sums, fresh.sums);
    EXPECT_EQ(resumed.pts, fresh.pts);
}

// A host short of picture memory takes a picture out only when the decoder refuses input (the
// player's reader thread does: a picture waits inside libavcodec until memory is free). The
// last packet may then still sit in libavcodec's input when the end is sent, and that packet's
// picture must come out all the same: the end of a clip was once one picture short now and
// then. The clips' pictures are small, so the decoder runs ahead of its feeder; ten rounds per
// clip each on a fresh decoder, since when a picture is ready inside libavcodec depends on its
// frame threads.
TEST(H264Decoder, EveryPacketSentBeforeTheEndComesOut) {
    for (const char* name : {"bframes", "odd"}) {
        vektest::RefClip clip = vektest::demuxVideo(fixture(std::string(name) + ".mp4"));
        ASSERT_FALSE(clip.packets.empty()) << name;
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(::testing::Message() << name << ", round " << round);
            auto dec = H264Decoder::create();
            ASSERT_TRUE(dec);
            dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
            std::vector<int64_t> out;
            H264Picture pic;
            for (const vektest::RefPacket& p : clip.packets) {
                H264Decoder::Status s;
                while ((s = dec->sendPacket(p.bytes.data(), p.bytes.size(), p.ptsUs)) ==
                       H264Decoder::kAgain) {
                    if (dec->receivePicture(&pic) == H264Decoder::kOk) out.push_back(pic.ptsUs);
                }
                ASSERT_EQ(s, H264Decoder::kOk);
            }
            // The end goes in once the decoder has taken everything before it.
            H264Decoder::Status s;
            while ((s = dec->sendEnd()) == H264Decoder::kAgain) {
                if (dec->receivePicture(&pic) == H264Decoder::kOk) out.push_back(pic.ptsUs);
            }
            ASSERT_EQ(s, H264Decoder::kOk);
            while ((s = dec->receivePicture(&pic)) == H264Decoder::kOk) out.push_back(pic.ptsUs);
            EXPECT_EQ(s, H264Decoder::kEnded);
            std::vector<int64_t> sent;
            for (const vektest::RefPacket& p : clip.packets) sent.push_back(p.ptsUs);
            std::sort(sent.begin(), sent.end());
            EXPECT_EQ(out, sent);
        }
    }
}

// Units in the 4-byte length form rewritten behind lengths of lengthSize bytes.
std::vector<uint8_t> withLengthSize(const std::vector<uint8_t>& in, int lengthSize) {
    std::vector<uint8_t> out;
    for (size_t pos = 0; pos + 4 <= in.size();) {
        const size_t n =
            (size_t(in[pos]) << 24) | (in[pos + 1] << 16) | (in[pos + 2] << 8) | in[pos + 3];
        for (int i = lengthSize - 1; i >= 0; --i) out.push_back(uint8_t(n >> (8 * i)));
        out.insert(out.end(), in.begin() + pos + 4, in.begin() + pos + 4 + n);
        pos += 4 + n;
    }
    return out;
}

// The sets of a clip's avcC (one SPS and one PPS), and the same made stale: its PPS says CAVLC
// where the slices are CABAC, as a joined or re-muxed file's configuration may.
struct ClipSets {
    std::vector<uint8_t> sps, pps, stalePps, staleAvcC;
};
bool clipSets(const std::vector<uint8_t>& avcC, ClipSets* out) {
    if (avcC.size() <= 8) return false;
    const size_t spsSize = (size_t(avcC[6]) << 8) | avcC[7];
    const size_t ppsAt = 8 + spsSize + 1;
    if (ppsAt + 2 > avcC.size()) return false;
    const size_t ppsSize = (size_t(avcC[ppsAt]) << 8) | avcC[ppsAt + 1];
    if (ppsAt + 2 + ppsSize > avcC.size() || ppsSize < 2) return false;
    out->sps.assign(avcC.begin() + 8, avcC.begin() + 8 + spsSize);
    out->pps.assign(avcC.begin() + ppsAt + 2, avcC.begin() + ppsAt + 2 + ppsSize);
    // Ids 0 and 0 take a bit each; the third bit says CABAC, which the slices are coded with.
    if ((out->pps[1] & 0xE0) != 0xE0) return false;
    out->stalePps = out->pps;
    out->stalePps[1] &= 0xDF;
    out->staleAvcC = avcC;
    out->staleAvcC[ppsAt + 3] &= 0xDF;
    return true;
}

// The sample entry's sets go to libavcodec once: after a flush (a seek) followed by packets
// whose samples are not known, the decoder goes on with the sets libavcodec holds, as ffmpeg's
// does, so that the sets a stream brought in band keep winning over a stale entry; a new
// entry's length size reads the packets after it.
TEST(H264Decoder, SampleEntrySetsGoInOnceAndInBandSetsWinOverFlushes) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    ASSERT_GE(clip.packets.size(), 12u);
    const std::vector<uint8_t>& avcC = clip.avcC;
    ClipSets sets;
    ASSERT_TRUE(clipSets(avcC, &sets));
    const std::vector<uint8_t>& sps = sets.sps;
    const std::vector<uint8_t>& pps = sets.pps;
    const std::vector<uint8_t>& stale = sets.staleAvcC;
    std::vector<uint8_t> twoBytes = avcC;
    twoBytes[4] = 0xFD;
    std::vector<uint8_t> inBand = vektest::lengths({sps, pps});
    inBand.insert(inBand.end(), clip.packets[0].bytes.begin(), clip.packets[0].bytes.end());

    struct EntryCase {
        const char* what;
        const std::vector<uint8_t>& entry;
        bool setsInBand;                  // the right sets in front of the first packet too
        std::vector<uint8_t> laterEntry;  // the entry after the flush; empty: the same
        int lengthSize;                   // of the packets after the flush
    };
    const EntryCase cases[] = {
        {"the entry's sets", avcC, false, {}, 4},
        {"a stale entry, the right sets in band in the first packet", stale, true, {}, 4},
        {"a new entry of 2-byte lengths after the flush", avcC, false, twoBytes, 2},
    };
    // keyint=6: packet 6 starts the second group of pictures.
    const Decoded fresh = decodeAll(clip, false, 6);
    for (const EntryCase& c : cases) {
        auto dec = H264Decoder::create();
        ASSERT_TRUE(dec);
        ASSERT_EQ(dec->setSampleEntry(c.entry.data(), c.entry.size()), H264Decoder::kOk);
        Decoded before;
        for (size_t i = 0; i < 4; ++i) {
            const std::vector<uint8_t>& bytes =
                i == 0 && c.setsInBand ? inBand : clip.packets[i].bytes;
            while (dec->sendPacket(bytes.data(), bytes.size(), clip.packets[i].ptsUs) ==
                   H264Decoder::kAgain) {
                drainInto(*dec, clip, &before);
            }
        }
        dec->flush();
        if (!c.laterEntry.empty()) {
            ASSERT_EQ(dec->setSampleEntry(c.laterEntry.data(), c.laterEntry.size()),
                      H264Decoder::kOk);
        }
        Decoded resumed;
        for (size_t i = 6; i < clip.packets.size(); ++i) {
            const std::vector<uint8_t> bytes = withLengthSize(clip.packets[i].bytes, c.lengthSize);
            while (dec->sendPacket(bytes.data(), bytes.size(), clip.packets[i].ptsUs) ==
                   H264Decoder::kAgain) {
                drainInto(*dec, clip, &resumed);
            }
            drainInto(*dec, clip, &resumed);
        }
        while (dec->sendEnd() == H264Decoder::kAgain) drainInto(*dec, clip, &resumed);
        drainInto(*dec, clip, &resumed);
        EXPECT_EQ(resumed.sums, fresh.sums) << c.what;
    }
}

// Packets sent with their samples' numbers: after a flush the next one goes in behind the
// entry's sets and the in-band sets in force at its sample, so that a seek shows what a play from
// the start shows there. A seek back before a stale set that came in band decodes with the
// entry's sets (libavcodec kept the stale one); one past a stale entry's first sample with the
// right sets that sample brought (a plain re-send of the entry's sets put the stale one back).
TEST(H264Decoder, AFlushHandsOnTheSetsInForceAtTheNextSample) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    ASSERT_GE(clip.packets.size(), 12u);
    ClipSets sets;
    ASSERT_TRUE(clipSets(clip.avcC, &sets));
    // Pictures by presentation time.
    using Pictures = std::map<int64_t, uint32_t>;
    auto byTime = [](const Decoded& d) {
        Pictures out;
        for (size_t i = 0; i < d.pts.size(); ++i) out[d.pts[i]] = d.sums[i];
        return out;
    };
    const Pictures fresh = byTime(decodeAll(clip, false));
    struct FlushCase {
        const char* what;
        const std::vector<uint8_t>& entry;
        size_t inBandAt;  // the packet whose units follow the sets below
        std::vector<uint8_t> inBand;
        size_t resumeAt;      // a key frame (keyint=6, closed groups of pictures)
        bool rightAfterSets;  // whether the pictures after the sets in band are ffmpeg's
    };
    const FlushCase cases[] = {
        {"back before a stale set in band", clip.avcC, 6, vektest::lengths({sets.stalePps}), 0,
         false},
        {"past a stale entry's first sample", sets.staleAvcC, 0,
         vektest::lengths({sets.sps, sets.pps}), 6, true},
    };
    for (const FlushCase& c : cases) {
        auto dec = H264Decoder::create();
        ASSERT_TRUE(dec);
        ASSERT_EQ(dec->setSampleEntry(c.entry.data(), c.entry.size()), H264Decoder::kOk);
        auto send = [&](size_t i, Decoded* out) {
            std::vector<uint8_t> bytes = i == c.inBandAt ? c.inBand : std::vector<uint8_t>();
            bytes.insert(bytes.end(), clip.packets[i].bytes.begin(), clip.packets[i].bytes.end());
            while (dec->sendPacket(bytes.data(), bytes.size(), clip.packets[i].ptsUs, int64_t(i)) ==
                   H264Decoder::kAgain) {
                drainInto(*dec, clip, out);
            }
            drainInto(*dec, clip, out);
        };
        auto end = [&](Decoded* out) {
            while (dec->sendEnd() == H264Decoder::kAgain) drainInto(*dec, clip, out);
            drainInto(*dec, clip, out);
        };
        Decoded played;
        for (size_t i = 0; i < clip.packets.size(); ++i) send(i, &played);
        end(&played);
        dec->flush();
        Decoded resumedPictures;
        for (size_t i = c.resumeAt; i < clip.packets.size(); ++i) send(i, &resumedPictures);
        end(&resumedPictures);
        // What the play showed from the key frame's group on...
        const int64_t from = clip.packets[c.resumeAt].ptsUs;
        const int64_t setsAt = clip.packets[c.inBandAt].ptsUs;
        Pictures expected;
        for (const auto& p : byTime(played)) {
            if (p.first >= from) expected.insert(p);
        }
        const Pictures resumed = byTime(resumedPictures);
        EXPECT_EQ(resumed, expected) << c.what;
        // ...where it is ffmpeg's: before a stale set, or after the right ones.
        size_t checked = 0;
        for (const auto& p : resumed) {
            if ((p.first >= setsAt) != c.rightAfterSets) continue;
            EXPECT_EQ(p.second, fresh.at(p.first)) << c.what << ", picture at " << p.first;
            ++checked;
        }
        EXPECT_GE(checked, 5u) << c.what;
    }
}

TEST(H264Decoder, HostileInputIsRefusedWithoutCrashing) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    ASSERT_FALSE(clip.packets.empty());
    auto dec = H264Decoder::create();
    ASSERT_TRUE(dec);
    const uint8_t badAvcC[] = {1, 0x64, 0, 0x1f, 0xff, 0xe1, 0xff, 0xff, 0x67};  // SPS overruns
    EXPECT_EQ(dec->addParameterSet(badAvcC, sizeof(badAvcC)), H264Decoder::kError);
    EXPECT_EQ(dec->addParameterSet(nullptr, 0), H264Decoder::kError);
    EXPECT_EQ(dec->sendPacket(nullptr, 0, 0), H264Decoder::kError);

    dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
    std::vector<uint8_t> noise(4096);
    uint32_t x = 12345;
    for (auto& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
    std::vector<uint8_t> truncated(
        clip.packets[0].bytes.begin(),
        clip.packets[0].bytes.begin() + clip.packets[0].bytes.size() / 3);
    for (int i = 0; i < 20; ++i) {
        const auto& bytes = (i % 2) ? noise : truncated;
        dec->inspectPacket(bytes.data(), bytes.size());
        dec->sendPacket(bytes.data(), bytes.size(), i * 40000);
        H264Picture pic;
        std::vector<uint8_t> out(160 * 96 * 3 / 2);
        while (dec->receivePicture(&pic) == H264Decoder::kOk) {
            dec->copyNv12(out.data(), out.size(), 160, 96);
        }
    }
    // A destination smaller than the layout it claims is refused.
    std::vector<uint8_t> small(10);
    EXPECT_FALSE(dec->copyNv12(small.data(), small.size(), 160, 96));

    // Packets whose first slice cannot be tied to a parameter set: nothing is judged from them.
    const std::vector<uint8_t> sliceI = {0, 0, 1, 0x65, 0x88, 0x84};  // PPS 0
    const std::vector<std::vector<uint8_t>> broken = {
        {0, 0, 1, 0x67, 0x64, 0},     // an SPS cut after its profile, no slice
        {0, 0, 1, 0x68, 0x82, 0x18},  // PPS 0 naming SPS 32, no slice
        {0, 0, 1, 0x65, 0x88},        // a slice cut inside its slice type
        {0, 0, 1, 0x41},              // a slice of nothing but its NAL header
        sliceI,                       // a slice naming PPS 0, never seen
    };
    for (size_t i = 0; i < broken.size(); ++i) {
        auto fresh = H264Decoder::create();
        ASSERT_TRUE(fresh);
        std::vector<uint8_t> packet = broken[i];
        packet.insert(packet.end(), sliceI.begin(), sliceI.end());
        fresh->inspectPacket(packet.data(), packet.size());
        EXPECT_EQ(fresh->declaredBitDepth(), 0) << "case " << i;
        EXPECT_EQ(fresh->declaredChromaFormat(), -1) << "case " << i;
    }
}

// A process pinned to some cores (taskset) decodes with threads for those cores, not for every
// core of the machine: more frame threads than cores only queue for them and hold pictures.
TEST(H264Decoder, ThreadsFollowTheCoresTheProcessMayRunOn) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof(original), &original), 0);
    const int allowed = CPU_COUNT(&original);
    EXPECT_EQ(H264Decoder::allowedCores(), allowed);
    // Two of the allowed cores where there are two: one more thread than cores, as libavcodec
    // would choose; on one core, one thread.
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    int kept = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            CPU_SET(cpu, &pinned);
            ++kept;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof(pinned), &pinned), 0);
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    auto dec = H264Decoder::create();
    const int cores = H264Decoder::allowedCores();
    if (dec && !clip.packets.empty()) {
        dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
        EXPECT_EQ(dec->threadCount(), 0);  // not open before the first packet
        dec->sendPacket(clip.packets[0].bytes.data(), clip.packets[0].bytes.size(), 0);
    }
    const int threads = dec ? dec->threadCount() : -1;
    dec.reset();
    ASSERT_EQ(sched_setaffinity(0, sizeof(original), &original), 0);
    ASSERT_FALSE(clip.packets.empty());
    EXPECT_EQ(cores, kept);
    EXPECT_EQ(threads, kept == 1 ? 1 : 3);
}

// The SPS and PPS of an avcC record (one each), behind 4-byte lengths.
std::vector<uint8_t> avcCSets(const std::vector<uint8_t>& avcC) {
    const size_t spsSize = (size_t(avcC[6]) << 8) | avcC[7];
    const size_t ppsAt = 8 + spsSize + 1;
    const size_t ppsSize = (size_t(avcC[ppsAt]) << 8) | avcC[ppsAt + 1];
    return vektest::lengths({{avcC.begin() + 8, avcC.begin() + 8 + spsSize},
                             {avcC.begin() + ppsAt + 2, avcC.begin() + ppsAt + 2 + ppsSize}});
}

// A stream that opens small and turns 8K: the frame threads counted for the first picture (16 on
// 16 cores) would each hold about 2.75 pictures of 50 MB, 2.2 GB, where the budget is 640 MiB.
// The decoder counts them again for the larger picture: the context of the small pictures puts
// them all out and closes, and one of fewer threads opens with the sets the first held. Here the
// 8K sets (ids 0, as the small clip's) come in band after the slices of the last small picture:
// the small context read them, and the 8K picture's own packet holds none (a new sample entry's
// sets go in front of the packet, and are judged with it the same way). Every picture comes out
// as ffmpeg decodes each clip.
TEST(H264Decoder, ThreadsAreCountedAgainWhenThePictureGrows) {
    constexpr int kCores = 16;
    vektest::RefClip small = vektest::demuxVideo(fixture("bframes.mp4"));
    vektest::RefClip large = vektest::demuxVideo(fixture("gray8k.mp4"), false);
    ASSERT_FALSE(small.packets.empty());
    ASSERT_EQ(large.packets.size(), 1u);
    std::vector<uint32_t> want = vektest::referenceSums(fixture("bframes.framecrc"));
    for (uint32_t sum : vektest::referenceSums(fixture("gray8k.framecrc"))) want.push_back(sum);
    const int largeThreads = H264Decoder::threadsForPicture(kCores, 480, 270);
    ASSERT_LT(largeThreads, H264Decoder::threadsForPicture(kCores, 10, 6));
    // The bound itself: the threads hold 2.75 pictures of 7680 x 4320 each within the budget.
    EXPECT_LE(uint64_t(largeThreads) * H264Decoder::kThreadPictureQuarters * 480 * 270 * 384 / 4,
              H264Decoder::kFrameThreadMemory);

    auto dec = H264Decoder::create(kCores);
    ASSERT_TRUE(dec);
    ASSERT_EQ(dec->setSampleEntry(small.avcC.data(), small.avcC.size()), H264Decoder::kOk);
    std::vector<uint32_t> sums;
    std::vector<uint8_t> nv12;
    H264Picture pic;
    const auto takePictures = [&] {
        while (dec->receivePicture(&pic) == H264Decoder::kOk) {
            nv12.resize(size_t(pic.width) * pic.height * 3 / 2);
            ASSERT_TRUE(dec->copyNv12(nv12.data(), nv12.size(), pic.width, pic.height));
            sums.push_back(av_adler32_update(0, nv12.data(), nv12.size()));
        }
    };
    const auto send = [&](const std::vector<uint8_t>& bytes, int64_t ptsUs) {
        H264Decoder::Status s;
        while ((s = dec->sendPacket(bytes.data(), bytes.size(), ptsUs)) == H264Decoder::kAgain) {
            takePictures();
        }
        EXPECT_EQ(s, H264Decoder::kOk);
    };
    for (size_t i = 0; i < small.packets.size(); ++i) {
        std::vector<uint8_t> bytes = small.packets[i].bytes;
        if (i + 1 == small.packets.size()) {
            const std::vector<uint8_t> sets = avcCSets(large.avcC);
            bytes.insert(bytes.end(), sets.begin(), sets.end());
        }
        send(bytes, small.packets[i].ptsUs);
    }
    EXPECT_EQ(dec->threadCount(), H264Decoder::threadsForPicture(kCores, 10, 6));
    send(large.packets[0].bytes, int64_t(small.packets.size()) * 40000);
    EXPECT_EQ(dec->threadCount(), largeThreads);
    while (dec->sendEnd() == H264Decoder::kAgain) takePictures();
    takePictures();
    EXPECT_EQ(sums, want);
}

}  // namespace

// The SPS of each clip's avcC record (first one, after the 8-byte header and its u16 length).
TEST(H264Sps, PictureOfRealAndBrokenSets) {
    struct SpsCase {
        const char* clip;
        int widthMbs, heightMbs, bitDepth, chromaFormat;
    };
    const SpsCase cases[] = {
        {"bframes", 10, 6, 8, 1}, {"odd", 13, 7, 8, 1},
        {"tenbit", 4, 2, 10, 1},  // High 10: the depths are coded, 10 bits each
        {"yuv444", 4, 2, 8, 3},   // High 4:4:4 Predictive codes a flag after the format
        {"yuv422", 4, 2, 8, 2},
    };
    for (const SpsCase& c : cases) {
        vektest::RefClip clip = vektest::demuxVideo(fixture(std::string(c.clip) + ".mp4"));
        ASSERT_GT(clip.avcC.size(), 8u) << c.clip;
        const size_t length = (size_t(clip.avcC[6]) << 8) | clip.avcC[7];
        ASSERT_LE(8 + length, clip.avcC.size()) << c.clip;
        vekplatform::SpsPicture sps{};
        ASSERT_TRUE(vekplatform::readSpsPicture(clip.avcC.data() + 8, length, &sps)) << c.clip;
        EXPECT_EQ(sps.widthMbs, c.widthMbs) << c.clip;
        EXPECT_EQ(sps.heightMbs, c.heightMbs) << c.clip;
        EXPECT_EQ(sps.id, 0) << c.clip;
        EXPECT_EQ(sps.chromaFormat, c.chromaFormat) << c.clip;
        EXPECT_EQ(sps.bitDepthLuma, c.bitDepth) << c.clip;
        EXPECT_EQ(sps.bitDepthChroma, c.bitDepth) << c.clip;
        // Cut before the size, it is no answer; nor is a NAL unit of another type.
        EXPECT_FALSE(vekplatform::readSpsPicture(clip.avcC.data() + 8, 5, &sps)) << c.clip;
        std::vector<uint8_t> pps(clip.avcC.begin() + 8, clip.avcC.begin() + 8 + length);
        pps[0] = 0x68;
        EXPECT_FALSE(vekplatform::readSpsPicture(pps.data(), pps.size(), &sps)) << c.clip;
    }
}

// What the decoder says of a stream's samples comes from the sequence parameter set its
// pictures' slices use, not from the first one listed, and follows a set that arrives in band;
// the pictures libavcodec decodes say the same (pictureSamples).
TEST(H264Decoder, SamplesAreJudgedFromTheParameterSetThePicturesUse) {
    struct UseCase {
        const char* clip;
        int firstBits, firstChroma;  // after the first packet was inspected
        int bits, chroma;            // after every packet was sent
    };
    const UseCase cases[] = {
        {"bframes", 8, 1, 8, 1},
        {"tenbit", 10, 1, 10, 1},
        {"yuv444", 8, 3, 8, 3},
        {"yuv422", 8, 2, 8, 2},
        // Picture parameter set 0 names sequence parameter set 3: the set is found through the
        // picture parameter set, not by its id.
        {"yuv444ids", 8, 3, 8, 3},
        // A 14-bit set of id 1 listed first, which no picture parameter set names.
        {"spare14", 8, 1, 8, 1},
        // 8-bit pictures, then 10-bit ones whose new set of the same id comes in band.
        {"joined", 8, 1, 10, 1},
    };
    for (const UseCase& c : cases) {
        vektest::RefClip clip = vektest::demuxVideo(fixture(std::string(c.clip) + ".mp4"));
        ASSERT_FALSE(clip.packets.empty()) << c.clip;
        auto dec = H264Decoder::create();
        ASSERT_TRUE(dec);
        dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
        // No picture was seen: nothing is known yet.
        EXPECT_EQ(dec->declaredBitDepth(), 0) << c.clip;
        EXPECT_EQ(dec->declaredChromaFormat(), -1) << c.clip;
        const vektest::RefPacket& first = clip.packets[0];
        dec->inspectPacket(first.bytes.data(), first.bytes.size());
        EXPECT_EQ(dec->declaredBitDepth(), c.firstBits) << c.clip;
        EXPECT_EQ(dec->declaredChromaFormat(), c.firstChroma) << c.clip;
        EXPECT_EQ(dec->threadCount(), 0) << c.clip << ": inspecting opens nothing";
        H264Picture pic;
        int pictureBits = 0, pictureChroma = -1;  // of the last picture out
        const auto takePictures = [&] {
            while (dec->receivePicture(&pic) == H264Decoder::kOk) {
                dec->pictureSamples(&pictureBits, &pictureChroma);
            }
        };
        for (const vektest::RefPacket& p : clip.packets) {
            while (dec->sendPacket(p.bytes.data(), p.bytes.size(), p.ptsUs) ==
                   H264Decoder::kAgain) {
                takePictures();
            }
        }
        EXPECT_EQ(dec->declaredBitDepth(), c.bits) << c.clip;
        EXPECT_EQ(dec->declaredChromaFormat(), c.chroma) << c.clip;
        while (dec->sendEnd() == H264Decoder::kAgain) takePictures();
        takePictures();
        EXPECT_EQ(pictureBits, c.bits) << c.clip;
        EXPECT_EQ(pictureChroma, c.chroma) << c.clip;
    }
}

// Judging a stream's first packet before decoding starts: a packet that holds a picture decodes
// alone in either form, even one that refers to pictures before it; one without a slice
// libavcodec takes does not. The decoder itself stays unopened.
TEST(H264Decoder, FirstPacketIsJudgedByDecodingItAlone) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    ASSERT_GE(clip.packets.size(), 2u);
    const std::vector<uint8_t>& key = clip.packets[0].bytes;
    std::vector<uint8_t> aud = {0, 0, 0, 1, 0x09, 0x10};  // a delimiter, then noise
    aud.resize(key.size(), 0x5a);
    std::vector<uint8_t> noLengths = key;  // as some muxers copy start codes into avc1
    for (size_t pos = 0; pos + 4 <= noLengths.size();) {
        const size_t n = (size_t(noLengths[pos]) << 24) | (noLengths[pos + 1] << 16) |
                         (noLengths[pos + 2] << 8) | noLengths[pos + 3];
        noLengths[pos] = noLengths[pos + 1] = noLengths[pos + 2] = 0;
        noLengths[pos + 3] = 1;
        pos += 4 + n;
    }
    struct JudgeCase {
        const char* what;
        std::vector<uint8_t> bytes;
        bool decodes;
    };
    const JudgeCase cases[] = {
        {"key frame", key, true},
        {"key frame, start codes", toAnnexB(key), true},
        {"key frame, start codes where the lengths were", noLengths, true},
        {"picture after the key frame", clip.packets[1].bytes, true},
        {"delimiter and noise", aud, false},
        {"delimiter alone", {0, 0, 0, 1, 0x09, 0x10}, false},
        {"key frame cut to its first bytes", std::vector<uint8_t>(key.begin(), key.begin() + 8),
         false},
    };
    for (const JudgeCase& c : cases) {
        auto dec = H264Decoder::create();
        ASSERT_TRUE(dec);
        dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
        EXPECT_EQ(dec->decodesAlone(c.bytes.data(), c.bytes.size()), c.decodes) << c.what;
        EXPECT_EQ(dec->threadCount(), 0) << c.what << ": the decoder itself opened";
        // The stream then decodes as it would have: the key frame's picture comes out.
        H264Picture pic;
        ASSERT_EQ(dec->sendPacket(key.data(), key.size(), 0), H264Decoder::kOk) << c.what;
        bool pictures = false;
        for (int i = 0; i < 100 && dec->sendEnd() == H264Decoder::kAgain; ++i) {
            pictures |= dec->receivePicture(&pic) == H264Decoder::kOk;
        }
        while (dec->receivePicture(&pic) == H264Decoder::kOk) pictures = true;
        EXPECT_TRUE(pictures) << c.what;
    }
}

// A stream's first packets may hold no picture (a delimiter, SEI, a NAL unit of length 0, its
// parameter sets alone): the judgement goes on with the next packet and the sets the earlier ones
// brought, and decoding takes such a packet without an error, its units going in front of the
// next one. Sent alone, libavcodec's error for it came back with a later packet, whose picture
// was then lost.
TEST(H264Decoder, PacketsWithoutASliceAreJudgedAndDecodedWithTheNext) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("bframes.mp4"));
    ASSERT_GE(clip.avcC.size(), 7u);
    // The avcC's parameter sets in start-code form: after five bytes of header, the SPS count,
    // each SPS with its 16-bit length, the PPS count and each PPS.
    std::vector<uint8_t> sets;
    for (size_t pos = 5, kind = 0; kind < 2; ++kind) {
        const int count = kind == 0 ? clip.avcC[pos] & 0x1f : clip.avcC[pos];
        ++pos;
        for (int i = 0; i < count; ++i) {
            const size_t n = (size_t(clip.avcC[pos]) << 8) | clip.avcC[pos + 1];
            sets.insert(sets.end(), {0, 0, 0, 1});
            sets.insert(sets.end(), clip.avcC.begin() + pos + 2, clip.avcC.begin() + pos + 2 + n);
            pos += 2 + n;
        }
    }
    std::vector<uint8_t> sei = {0, 0, 0, 1, 0x09, 0x10, 0, 0, 0, 1, 0x06, 0x05, 0x11};
    sei.insert(sei.end(), 17, 0x5a);  // unregistered user data: a UUID and one byte
    sei.push_back(0x80);
    struct LeadCase {
        const char* what;
        bool configured;  // the avcC given as the configuration
        std::vector<uint8_t> lead;
    };
    const LeadCase cases[] = {
        {"a delimiter", true, {0, 0, 0, 1, 0x09, 0x10}},
        {"a delimiter and SEI", true, sei},
        {"a NAL unit of length 0", true, {0, 0, 0, 0}},
        {"the parameter sets alone, none configured", false, sets},
    };
    for (const LeadCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto dec = H264Decoder::create();
        ASSERT_TRUE(dec);
        if (c.configured) dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
        const std::vector<uint8_t>& key = clip.packets[0].bytes;
        EXPECT_FALSE(dec->judgeFirstPicture(c.lead.data(), c.lead.size()));
        EXPECT_TRUE(dec->judgeFirstPicture(key.data(), key.size()));
        dec->endFirstPictureJudgement();
        EXPECT_EQ(dec->threadCount(), 0) << "the decoder itself opened";

        EXPECT_EQ(dec->sendPacket(c.lead.data(), c.lead.size(), 0), H264Decoder::kOk);
        H264Picture pic;
        size_t pictures = 0;
        for (const vektest::RefPacket& p : clip.packets) {
            H264Decoder::Status status;
            while ((status = dec->sendPacket(p.bytes.data(), p.bytes.size(), p.ptsUs)) ==
                   H264Decoder::kAgain) {
                while (dec->receivePicture(&pic) == H264Decoder::kOk) ++pictures;
            }
            EXPECT_EQ(status, H264Decoder::kOk) << p.ptsUs;
        }
        for (int i = 0; i < 100 && dec->sendEnd() == H264Decoder::kAgain; ++i) {
            while (dec->receivePicture(&pic) == H264Decoder::kOk) ++pictures;
        }
        while (dec->receivePicture(&pic) == H264Decoder::kOk) ++pictures;
        EXPECT_EQ(pictures, clip.packets.size());
    }
}

// The 864 x 480 stream with 10 columns of padding and no cropping, under the sizes a container
// may state for it: libavcodec crops to a size of the stream's macroblock count, as ffmpeg does
// from the same container, and the decoder hands on no other size.
TEST(H264Decoder, ContainerSizeOfTheSameMacroblocksCropsThePadding) {
    vektest::RefClip clip = vektest::demuxVideo(fixture("pad864.mp4"));
    ASSERT_FALSE(clip.packets.empty());
    struct CropCase {
        int containerWidth, containerHeight;
        int width, height;  // of the decoded picture
    };
    const CropCase cases[] = {
        {854, 480, 854, 480},   // the camera's case
        {853, 480, 853, 480},   // odd: the last chroma column still belongs to the picture
        {854, 470, 854, 470},   // rows as well as columns
        {864, 480, 864, 480},   // the coded size itself
        {848, 480, 864, 480},   // a macroblock fewer: not padding, the picture stays whole
        {1000, 480, 864, 480},  // wider than coded
        {0, 0, 864, 480},       // no size stated
    };
    for (const CropCase& c : cases) {
        auto dec = H264Decoder::create();
        ASSERT_TRUE(dec);
        dec->addParameterSet(clip.avcC.data(), clip.avcC.size());
        dec->setContainerPictureSize(c.containerWidth, c.containerHeight);
        const vektest::RefPacket& p = clip.packets[0];
        ASSERT_EQ(dec->sendPacket(p.bytes.data(), p.bytes.size(), p.ptsUs), H264Decoder::kOk);
        H264Picture pic{};
        bool got = false;
        while (dec->sendEnd() == H264Decoder::kAgain) {
            got |= dec->receivePicture(&pic) == H264Decoder::kOk;
        }
        if (!got) got = dec->receivePicture(&pic) == H264Decoder::kOk;
        ASSERT_TRUE(got) << c.containerWidth;
        EXPECT_EQ(pic.width, c.width) << c.containerWidth << " x " << c.containerHeight;
        EXPECT_EQ(pic.height, c.height) << c.containerWidth << " x " << c.containerHeight;
    }
}
