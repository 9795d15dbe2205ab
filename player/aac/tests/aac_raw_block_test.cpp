// Hand-made raw data blocks: element limits, refusals, range checks and failed frames.
#include <gtest/gtest.h>

#include <cstring>

#include "player/aac/aac_decoder_core.h"
#include "player/aac/aac_huffman_tables.h"
#include "player/aac/tests/aac_test_support.h"

using namespace dulaudiodecoder;
using aactest::BitWriter;

namespace {

// Builds AAC raw data blocks bit by bit, decodes them and checks the error code, the reported
// sizes and the PCM. The builders write the syntax fields in bitstream order, so a changed width
// shifts everything behind it. Raw units go through RawCore, which opens a decoder from a
// configuration; ADTS frames go through initFromStream first and are decoded from the byte after
// the header. Failed units must still yield a full frame of zeros. The later tests compare PCM
// between decodes or channels to check noise, LFE and intensity handling.
constexpr int kSf44100 = 4;

// A decoder opened for raw units of the given channel configuration at 44.1 kHz.
struct RawCore {
    // Owned by this object: created in the constructor and released in the destructor.
    IDecoder* d = nullptr;
    explicit RawCore(int channelConfig, int sfIndex = kSf44100) {
        EXPECT_EQ(aacCoreCreate(&d), 0);
        const std::vector<uint8_t> config = aactest::lcConfig(sfIndex, channelConfig);
        EXPECT_EQ(
            d->initFromAudioSpecificConfig(config.data(), static_cast<uint32_t>(config.size()),
                                           nullptr, nullptr, nullptr),
            0);
    }
    ~RawCore() { aacCoreDestroy(&d); }
    // The cast is unchecked and relies on aacCoreCreate having made a CDecoder. It gives the tests
    // access to the tool counters.
    CDecoder& core() { return *static_cast<CDecoder*>(d); }
    // The result of each decode lands in info. The callers read the returned samples while the
    // decoder is alive and do not free them.
    const int16_t* decode(const BitWriter& w, AacFrameInfo& info) {
        return d->decodeFrame(&info, w.bytes().data(), w.bytes().size());
    }
};

// An SCE with one long band coded with `book` and whatever bits `body` adds after the section.
void putSceHeader(BitWriter& w, int maxSfb) {
    w.put(0, 3);
    w.put(0, 4);
    // global_gain. Noise energies are coded relative to it, so noiseBlock depends on this value.
    w.put(100, 8);
    w.put(0, 1);
    // Sequence 0 is a single long window, which is why max_sfb takes six bits below; short windows
    // would use four.
    w.put(0, 2);
    w.put(0, 1);
    w.put(static_cast<uint32_t>(maxSfb), 6);
    // No prediction data. The header ends here, and the caller appends sections, scale factors and
    // the pulse, TNS and gain control flags.
    w.put(0, 1);
}

// Searches the book for the entry whose first two values match. That identifies a codeword only in
// books that code pairs, such as 5 and 11 used here. The reference points into the constant table,
// so it stays valid after the call.
const AacSpectralCode& codeFor(int book, int v0, int v1) {
    const AacSpectralBook& b = kSpectralBooks[book];
    for (int i = 0; i < b.count; ++i) {
        if (b.codes[i].value[0] == v0 && b.codes[i].value[1] == v1) return b.codes[i];
    }
    throw std::runtime_error("no such codeword");
}

bool allZero(const int16_t* pcm, int samples) {
    for (int i = 0; i < samples; ++i) {
        if (pcm[i] != 0) return false;
    }
    return true;
}

}  // namespace

TEST(AacRawBlock, SilentElementsDecode) {
    RawCore core(2);
    BitWriter w;
    aactest::putSilentCpe(w);
    aactest::putEnd(w);
    AacFrameInfo info;
    const int16_t* pcm = core.decode(w, info);
    EXPECT_EQ(info.error, 0);
    // Samples are counted over both channels: 2 x 1024.
    EXPECT_EQ(info.samples, 2048);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 44100);
    EXPECT_EQ(info.frameLength, 1024);
    EXPECT_EQ(info.bytesConsumed, static_cast<int>(w.bytes().size()));
    EXPECT_TRUE(allZero(pcm, 2048));
}

TEST(AacRawBlock, ElementAndChannelLimits) {
    {
        RawCore core(1);
        BitWriter w;
        // The unit also holds far more channels than the one configured, yet the expected error is
        // the block failure: the element limit has to stop parsing before the channel count is
        // compared.
        for (int i = 0; i < 25; ++i) aactest::putSilentSce(w);
        aactest::putEnd(w);
        AacFrameInfo info;
        core.decode(w, info);
        EXPECT_EQ(info.error, kAacBlockFailure) << "the 25th element";
    }
    for (const bool extra : {false, true}) {
        // 15 pairs and a single reach channel 31; a pair starting there is still taken.
        RawCore core(2);
        BitWriter w;
        for (int i = 0; i < 15; ++i) aactest::putSilentCpe(w);
        aactest::putSilentSce(w);
        aactest::putSilentCpe(w);
        // Without the extra single the unit parses to its end with 33 channels and fails only
        // against the configured 2. With it, an element would start beyond the limit and parsing
        // itself fails. That makes 18 elements, fewer than in the case above, so the element limit
        // is not what is hit.
        if (extra) aactest::putSilentSce(w);
        aactest::putEnd(w);
        AacFrameInfo info;
        core.decode(w, info);
        EXPECT_EQ(info.error, extra ? kAacBlockFailure : kAacPulseInShortOrChannelMismatch);
    }
}

TEST(AacRawBlock, ChannelMismatchYieldsAFrameOfSilence) {
    RawCore core(2);
    BitWriter w;
    aactest::putSilentSce(w);
    aactest::putEnd(w);
    AacFrameInfo info;
    const int16_t* pcm = core.decode(w, info);
    EXPECT_EQ(info.error, kAacPulseInShortOrChannelMismatch);
    // Nothing counts as consumed on this error, while channels and samples follow the
    // configuration and not the single channel found.
    EXPECT_EQ(info.bytesConsumed, 0);
    EXPECT_EQ(info.channels, 2);
    ASSERT_EQ(info.samples, 2048);
    EXPECT_TRUE(allZero(pcm, 2048));
}

TEST(AacRawBlock, RefusedAndMalformedSyntax) {
    // One malformed unit: build writes its bits from the element id on, and error is the code that
    // decoding must report. The lambdas capture nothing, so they convert to plain function
    // pointers.
    struct Case {
        const char* what;
        void (*build)(BitWriter&);
        int error;
    };
    const Case cases[] = {
        {"section codebook 12",
         [](BitWriter& w) {
             // One band in one section: four bits of codebook, then five bits of section length.
             // Book 12 is reserved.
             putSceHeader(w, 1);
             w.put(12, 4);
             w.put(1, 5);
             w.put(0, 3);
         },
         kAacInvalidCodebook},
        {"coupling channel element",
         [](BitWriter& w) {
             w.put(2, 3);
             w.put(0, 32);
         },
         kAacCoupling},
        {"gain control data",
         [](BitWriter& w) {
             // With max_sfb 0 there are no sections or scale factors, so the next three bits are
             // the pulse, TNS and gain control flags. Only the last is set.
             putSceHeader(w, 0);
             w.put(0, 2);
             w.put(1, 1);
         },
         kAacGainControl},
        {"prediction in an LC stream",
         [](BitWriter& w) {
             // Written out by hand because putSceHeader always clears the prediction flag.
             w.put(0, 3);
             w.put(0, 4);
             w.put(100, 8);
             w.put(0, 4);
             w.put(0, 6);
             w.put(1, 1);  // predictor_data_present
             w.put(0, 16);
         },
         kAacMainPrediction},
        {"max_sfb beyond the band table",
         [](BitWriter& w) {
             putSceHeader(w, 50);  // 44.1 kHz has 49 long bands
             w.put(0, 32);
         },
         kAacBlockFailure},
        {"section running past max_sfb",
         [](BitWriter& w) {
             putSceHeader(w, 2);
             w.put(1, 4);
             // The section claims three bands where max_sfb allows two.
             w.put(3, 5);
             w.put(0, 32);
         },
         kAacBlockFailure},
        {"negative scale factor",
         [](BitWriter& w) {
             w.put(0, 3);
             w.put(0, 4);
             w.put(0, 8);  // global_gain 0
             w.put(0, 4);
             w.put(1, 6);
             w.put(0, 1);
             w.put(1, 4);  // book 1
             w.put(1, 5);
             // Scale-factor delta -1: the codeword of index 59.
             for (const AacScaleFactorCode& c : kScaleFactorBook) {
                 // Scale-factor codewords carry an offset of 60, so index 59 means 59 - 60 = -1.
                 // Starting from global_gain 0, the first scale factor becomes -1.
                 if (c.index == 59) w.put(c.codeword, c.length);
             }
             w.put(0, 32);
         },
         kAacNegativeScaleFactor},
        {"pulse start beyond the bands",
         [](BitWriter& w) {
             putSceHeader(w, 0);
             w.put(1, 1);  // pulse_data_present
             w.put(0, 2);
             // There are 49 long bands at this rate, so band 60 does not exist.
             w.put(60, 6);  // pulse_start_sfb
             w.put(0, 9);
             w.put(0, 2);
         },
         kAacBlockFailure},
        {"escape longer than 12 bits",
         [](BitWriter& w) {
             putSceHeader(w, 1);
             w.put(11, 4);
             w.put(1, 5);
             w.put(0, 1);  // scale-factor delta 0 (one-bit codeword)
             w.put(0, 3);
             // In book 11 the value 16 marks an escape sequence, which follows after the sign
             // bits.
             const AacSpectralCode& c = codeFor(11, 16, 0);
             w.put(c.codeword, c.length);
             w.put(0, 1);      // sign of 16
             // An escape has N ones, a zero and N + 4 bits of value. Eight ones give the longest
             // valid one, 12 bits; nine would give 13.
             w.put(0x1FF, 9);  // nine prefix ones: a 13-bit escape
             w.put(0, 32);
         },
         kAacBlockFailure},
        {"unit ends inside an element",
         [](BitWriter& w) {
             // Seven bits hold just the element id and tag, so the decoder runs out of data when
             // it goes on to the gain.
             w.put(0, 3);
             w.put(0, 4);
         },
         kAacBlockFailure},
    };
    for (const Case& c : cases) {
        // Each case gets its own decoder, so state left by one failure cannot change the next
        // result.
        RawCore core(1);
        BitWriter w;
        c.build(w);
        // The cases end at arbitrary bits and without an end element; padding completes the last
        // byte.
        w.align();
        AacFrameInfo info;
        const int16_t* pcm = core.decode(w, info);
        EXPECT_EQ(info.error, c.error) << c.what;
        EXPECT_EQ(info.samples, 1024) << c.what;
        EXPECT_TRUE(allZero(pcm, 1024)) << c.what;
    }
}

TEST(AacRawBlock, DataStreamElementOf510Bytes) {
    RawCore core(1);
    BitWriter w;
    aactest::putSilentSce(w);
    w.put(4, 3);
    w.put(5, 4);
    w.put(1, 1);  // byte aligned
    w.put(255, 8);
    // A first count of 255 announces a second byte that is added to it: 255 + 255 = 510, the
    // longest data stream element.
    w.put(255, 8);
    // The alignment flag was set, so the payload starts at the next byte boundary; without this
    // step the bytes would be read shifted.
    w.align();
    // Neighbouring bytes differ and the pattern repeats only after 256, so a lost or shifted byte
    // shows up.
    for (int i = 0; i < 510; ++i) w.put(static_cast<uint32_t>(i * 7) & 0xFF, 8);
    aactest::putEnd(w);
    AacFrameInfo info;
    core.decode(w, info);
    ASSERT_EQ(info.error, 0);
    ASSERT_EQ(info.dseBytes, 510);
    for (int i = 0; i < 510; ++i) ASSERT_EQ(info.dseData[i], (i * 7) & 0xFF) << i;

    // A data stream element that claims more bytes than the unit holds fails the frame.
    BitWriter cut;
    aactest::putSilentSce(cut);
    cut.put(4, 3);
    // Tag 0 and no alignment flag. The count then claims 200 bytes, but only two follow.
    cut.put(0, 5);
    cut.put(200, 8);
    cut.put(0, 16);
    core.decode(cut, info);
    EXPECT_EQ(info.error, kAacBlockFailure);
}

TEST(AacRawBlock, AdtsFrameWithFailingThirdBlockIsSilentThroughout) {
    IDecoder* d = nullptr;
    ASSERT_EQ(aacCoreCreate(&d), 0);
    BitWriter blocks;
    for (int b = 0; b < 2; ++b) {
        aactest::putSilentSce(blocks);
        aactest::putEnd(blocks);
    }
    blocks.put(2, 3);  // coupling channel: error 6
    blocks.put(0, 13);
    // The header has to state the payload size and the three blocks, so it is made after the
    // blocks are written.
    std::vector<uint8_t> frame =
        aactest::adtsHeader(1, kSf44100, 1, static_cast<int>(blocks.bytes().size()), 3);
    frame.insert(frame.end(), blocks.bytes().begin(), blocks.bytes().end());
    int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
        status = 0;
    ASSERT_EQ(d->initFromStream(frame.data(), static_cast<uint32_t>(frame.size()), &headerBytes,
                                &more, &frameBytes, &rate, &channels, &frameLength, &status),
              0);
    AacFrameInfo info;
    const int16_t* pcm =
        d->decodeFrame(&info, frame.data() + headerBytes, frame.size() - headerBytes);
    EXPECT_EQ(info.error, kAacCoupling);
    // The failing third block does not shorten the output: the size is still that of all three
    // blocks.
    ASSERT_EQ(info.samples, 3 * 1024);
    EXPECT_TRUE(allZero(pcm, 3 * 1024));
    aacCoreDestroy(&d);
}

TEST(AacRawBlock, MoreRawBlocksPerFrameGrowTheOutput) {
    IDecoder* d = nullptr;
    ASSERT_EQ(aacCoreCreate(&d), 0);
    // One decoder sees the block count rise, fall and rise again, so its output has to fit each
    // frame and not just the first or the largest.
    for (const int blocks : {1, 4, 2, 4}) {
        BitWriter payload;
        for (int b = 0; b < blocks; ++b) {
            aactest::putSilentCpe(payload);
            aactest::putEnd(payload);
        }
        std::vector<uint8_t> frame =
            aactest::adtsHeader(1, kSf44100, 2, static_cast<int>(payload.bytes().size()), blocks);
        frame.insert(frame.end(), payload.bytes().begin(), payload.bytes().end());
        int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
            status = 0;
        // The stream is opened again for each frame, since the number of blocks is taken from its
        // header.
        ASSERT_EQ(d->initFromStream(frame.data(), static_cast<uint32_t>(frame.size()), &headerBytes,
                                    &more, &frameBytes, &rate, &channels, &frameLength, &status),
                  0);
        EXPECT_EQ(d->rawBlocksPerFrame(), blocks);
        AacFrameInfo info;
        const int16_t* pcm =
            d->decodeFrame(&info, frame.data() + headerBytes, frame.size() - headerBytes);
        EXPECT_EQ(info.error, 0);
        ASSERT_EQ(info.samples, blocks * 2 * 1024);
        EXPECT_TRUE(allZero(pcm, info.samples));
    }
    aacCoreDestroy(&d);
}

TEST(AacRawBlock, AdtsConfigurationSevenDecodesEightChannels) {
    IDecoder* d = nullptr;
    ASSERT_EQ(aacCoreCreate(&d), 0);
    BitWriter payload;
    // One single, three pairs and the LFE make 1 + 3 x 2 + 1 = 8 channels under configuration
    // number 7.
    aactest::putSilentSce(payload);
    for (int i = 0; i < 3; ++i) aactest::putSilentCpe(payload, i);
    aactest::putSilentSce(payload, 3);  // LFE
    aactest::putEnd(payload);
    std::vector<uint8_t> frame =
        aactest::adtsHeader(1, 3, 7, static_cast<int>(payload.bytes().size()));
    frame.insert(frame.end(), payload.bytes().begin(), payload.bytes().end());
    int headerBytes = 0, more = 0, frameBytes = 0, rate = 0, channels = 0, frameLength = 0,
        status = 0;
    ASSERT_EQ(d->initFromStream(frame.data(), static_cast<uint32_t>(frame.size()), &headerBytes,
                                &more, &frameBytes, &rate, &channels, &frameLength, &status),
              0);
    EXPECT_EQ(channels, 8);
    AacFrameInfo info;
    d->decodeFrame(&info, frame.data() + headerBytes, frame.size() - headerBytes);
    EXPECT_EQ(info.error, 0);
    EXPECT_EQ(info.channels, 8);
    EXPECT_EQ(info.samples, 8 * 1024);
    aacCoreDestroy(&d);
}

namespace {

// One long block whose first band is substituted noise (energy value 76 + 90 - 100).
BitWriter noiseBlock() {
    BitWriter w;
    putSceHeader(w, 1);
    // Book 13 marks the band as noise. No spectral codewords follow the flags, because the decoder
    // generates the lines itself.
    w.put(13, 4);
    w.put(1, 5);
    // The first energy is a plain 9-bit number with an offset of 256, which leaves room for
    // negative values: 332 stands for 76.
    w.put(256 + 76, 9);  // first noise energy, relative to global_gain - 90
    w.put(0, 3);
    aactest::putEnd(w);
    return w;
}

uint32_t seedA() {
    return 1234;
}
uint32_t seedB() {
    return 98765;
}

// Decodes the same noise block several times with a new decoder and joins the PCM. With the
// decoder new on each call, two results differ only through the noise seed.
std::vector<int16_t> decodeNoise(int frames) {
    RawCore core(1);
    std::vector<int16_t> out;
    const BitWriter w = noiseBlock();
    for (int f = 0; f < frames; ++f) {
        AacFrameInfo info;
        const int16_t* pcm = core.decode(w, info);
        EXPECT_EQ(info.error, 0);
        out.insert(out.end(), pcm, pcm + info.samples);
    }
    // One noise band per frame is expected; the counter shows that the noise tool really ran.
    EXPECT_EQ(core.core().toolCounters().noise, static_cast<uint64_t>(frames));
    return out;
}

}  // namespace

TEST(AacRawBlock, NoiseSeedComesFromTheHook) {
    // The hook is set before decodeNoise creates its decoder, so it is in place however early the
    // seed is fetched.
    setAacNoiseSeedHook(seedA);
    const std::vector<int16_t> a1 = decodeNoise(3);
    const std::vector<int16_t> a2 = decodeNoise(3);
    setAacNoiseSeedHook(seedB);
    const std::vector<int16_t> b = decodeNoise(3);
    // Null brings back the default seeding, which the last two runs need, and leaves no hook
    // behind for other tests.
    setAacNoiseSeedHook(nullptr);
    const std::vector<int16_t> d1 = decodeNoise(3);
    const std::vector<int16_t> d2 = decodeNoise(3);
    EXPECT_EQ(a1, a2) << "same seed, same noise";
    EXPECT_NE(a1, b);
    EXPECT_NE(d1, d2) << "by default every decoder draws its own noise";
    // Two silent runs would also compare equal, so the noise has to be audible for the first check
    // to mean anything.
    EXPECT_FALSE(allZero(a1.data(), static_cast<int>(a1.size())));
}

namespace {

// A single-channel element (id 0) or LFE (id 3) whose first four long bands (lines 0..15 at
// 44.1 kHz) are coded with book 5; lines from `zeroFrom` on carry the value 0, the others 1.
BitWriter fourBandBlock(int id, int zeroFrom) {
    BitWriter w;
    w.put(static_cast<uint32_t>(id), 3);
    w.put(0, 4);
    // The gain doubles for every 4 steps above 100: (160 - 100) / 4 = 15, hence 2^15.
    w.put(160, 8);  // global gain: lines of 2^15
    w.put(0, 4);
    w.put(4, 6);  // max_sfb
    w.put(0, 1);
    w.put(5, 4);  // one section, book 5, four bands
    w.put(4, 5);
    for (int k = 0; k < 4; ++k) w.put(0, 1);  // scale-factor deltas 0
    w.put(0, 3);
    // Book 5 codes two lines per codeword with the signs included, so no sign bits follow. Both
    // lines of a pair get the same value, so zeroFrom should be even: 12 gives six pairs of ones
    // and two of zeros.
    for (int line = 0; line < 16; line += 2) {
        const int v = line < zeroFrom ? 1 : 0;
        const AacSpectralCode& c = codeFor(5, v, v);
        w.put(c.codeword, c.length);
    }
    aactest::putEnd(w);
    return w;
}

}  // namespace

TEST(AacRawBlock, LowFrequencyElementKeepsOnlyItsLowest12Lines) {
    // Two decoders are needed because both PCM buffers are compared at once, and a shared one
    // would carry overlap from the first block into the second.
    RawCore lfe(1), sce(1);
    AacFrameInfo a, b;
    const int16_t* lfePcm = lfe.decode(fourBandBlock(3, 16), a);
    const int16_t* scePcm = sce.decode(fourBandBlock(0, 12), b);
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(b.error, 0);
    EXPECT_TRUE(std::equal(lfePcm, lfePcm + 1024, scePcm));
    RawCore full(1);
    AacFrameInfo c;
    const int16_t* fullPcm = full.decode(fourBandBlock(0, 16), c);
    EXPECT_FALSE(std::equal(fullPcm, fullPcm + 1024, scePcm))
        << "lines 12..15 do reach the output of a single channel";
}

namespace {

// A channel pair with a common long window over the first four bands (lines 0..15 at 44.1 kHz):
// the first channel codes every line as 1 with book 5, the second codes all four bands as
// intensity with `book` (14 or 15) at position 0, a scale of one. `msUsed` is every band's
// mid/side bit when `msMaskPresent` is 1.
BitWriter intensityPair(int msMaskPresent, int msUsed, int book) {
    BitWriter w;
    w.put(1, 3);  // channel pair element
    w.put(0, 4);
    // With a common window the ics_info is written once here and not repeated in either channel.
    w.put(1, 1);  // common_window
    w.put(0, 1);  // ics_info: reserved, long window, sine shape, max_sfb 4, no prediction
    w.put(0, 2);
    w.put(0, 1);
    w.put(4, 6);
    w.put(0, 1);
    w.put(static_cast<uint32_t>(msMaskPresent), 2);
    // Only value 1 is followed by one bit per band. Writing bits for 0 or 2 would shift everything
    // after them.
    if (msMaskPresent == 1) {
        for (int k = 0; k < 4; ++k) w.put(static_cast<uint32_t>(msUsed), 1);
    }
    // First channel.
    w.put(160, 8);
    w.put(5, 4);  // one section, book 5, four bands
    w.put(4, 5);
    for (int k = 0; k < 4; ++k) w.put(0, 1);  // scale-factor deltas 0
    w.put(0, 3);                              // no pulse, TNS or gain control data
    for (int line = 0; line < 16; line += 2) {
        const AacSpectralCode& c = codeFor(5, 1, 1);
        w.put(c.codeword, c.length);
    }
    // Second channel: one intensity section; position deltas 0; no spectral data.
    w.put(100, 8);
    w.put(static_cast<uint32_t>(book), 4);
    w.put(4, 5);
    // Intensity positions are accumulated from 0 and not from global_gain, so zero deltas leave
    // each band at position 0.
    for (int k = 0; k < 4; ++k) w.put(0, 1);
    w.put(0, 3);
    aactest::putEnd(w);
    return w;
}

}  // namespace

TEST(AacRawBlock, IntensityPhaseFollowsTheMidSideBitOnlyWhenSignalledPerBand) {
    // An intensity band is rendered in the opposite phase of its book only where
    // ms_mask_present is 1 and the band's mid/side bit is set. With ms_mask_present 2 (every
    // band mid/side) the book alone decides, as the standard says; FFmpeg inverts there too.
    struct Case {
        int msMaskPresent, msUsed, book;
        int sign;  // second channel = sign x first channel
    };
    // Book 15 is in phase and 14 in opposite phase. With mask 1 and the bit set the phase flips
    // once more, so book 14 ends at +1: two inversions cancel.
    const Case cases[] = {
        {0, 0, 15, 1}, {0, 0, 14, -1}, {1, 1, 15, -1}, {1, 1, 14, 1},
        {1, 0, 15, 1}, {1, 0, 14, -1}, {2, 0, 15, 1},  {2, 0, 14, -1},
    };
    for (const Case& c : cases) {
        RawCore core(2);
        AacFrameInfo info;
        // The block is a temporary that is gone after this statement, so the returned PCM must not
        // depend on its bytes.
        const int16_t* pcm = core.decode(intensityPair(c.msMaskPresent, c.msUsed, c.book), info);
        ASSERT_EQ(info.error, 0) << c.msMaskPresent << " " << c.book;
        ASSERT_EQ(info.samples, 2048);
        EXPECT_EQ(core.core().toolCounters().intensity, 1u);
        // Silence would satisfy the comparison with either sign, so at least one sample must be
        // nonzero.
        bool heard = false;
        for (int i = 0; i < 1024; ++i) {
            heard |= pcm[2 * i] != 0;
            // The channels are interleaved, first channel at even positions. Exact equality for
            // sign -1 also needs rounding that is symmetric around zero and samples that do not
            // clip.
            ASSERT_EQ(pcm[2 * i + 1], c.sign * pcm[2 * i])
                << "ms_mask_present " << c.msMaskPresent << " ms_used " << c.msUsed << " book "
                << c.book << " sample " << i;
        }
        EXPECT_TRUE(heard);
    }
}
