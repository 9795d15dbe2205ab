// Decodes the corpus that make_aac_corpus.sh makes with FFmpeg's encoder and compares every
// sample with FFmpeg's own decoding of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_decode_queue.h"
#include "player/aac/aac_decoder_api.h"
#include "player/aac/aac_decoder_core.h"
#include "player/aac/aac_filter_bank.h"
#include "player/aac/aac_repackager.h"
#include "player/aac/tests/aac_test_support.h"

using namespace dulaudiodecoder;

namespace {

// FFmpeg's conformance criterion: every sample within 2 LSB of the reference.
constexpr int kMaxSampleError = 2;

// What one decoding of a whole stream leaves behind: the interleaved samples, plus what the
// decoder core counted on the way. The comparisons use the band counts to know where a difference
// from FFmpeg is expected.
struct Decoded {
    std::vector<int16_t> pcm;
    int channels = 0;
    int rate = 0;
    // Decode calls that returned anything but kAacApiOk; their samples, if there were any, are in
    // pcm all the same.
    int failedFrames = 0;
    int frames = 0;
    AacToolCounters counters;
    std::vector<std::vector<uint32_t>> noiseBands;  // [channel][long band] blocks with noise
    // [channel][long band] blocks with intensity under ms_mask_present 2
    std::vector<std::vector<uint32_t>> intensityBands;
};

// Runs ADTS frames through the public API from create to close. The list must not be empty,
// because frame 0 opens the stream. muteNoise leaves out the substituted noise, which lets
// checkNoiseClip separate noise from signal.
Decoded decodeFrames(const std::vector<std::vector<uint8_t>>& frames, bool muteNoise = false) {
    Decoded out;
    int modeAndSize[2] = {kAacModeDecode, 0};
    AacDecoderHandle* h = nullptr;
    EXPECT_EQ(AacDecoderApi::create(&h, modeAndSize), kAacApiOk);
    AacStreamInfo info{};
    // Opening takes the configuration from the first frame's header; the loop below passes that
    // frame again to be decoded.
    EXPECT_EQ(AacDecoderApi::open(h, frames[0].data(), static_cast<int>(frames[0].size()),
                                  kAacKeyAdts, &info),
              kAacApiOk);
    // The switch for the noise and the tool counts are reached through the core, which the handle
    // holds, so the pointer is used only before close().
    CDecoder* core = static_cast<CDecoder*>(h->core);
    // Set before the first decode call, so that no block of the output contains noise.
    core->setNoiseMuted(muteNoise);
    out.channels = info.channels;
    out.rate = static_cast<int>(info.sampleRate);
    for (const auto& f : frames) {
        const int rc = AacDecoderApi::decode(h, f.data(), static_cast<int>(f.size()), &info);
        ++out.frames;
        if (rc != kAacApiOk) ++out.failedFrames;
        // Appended whether or not the call succeeded, so that a failed frame that still yields
        // samples does not shift the later ones against the reference.
        if (info.pcm) out.pcm.insert(out.pcm.end(), info.pcm, info.pcm + info.sampleCount);
    }
    out.counters = core->toolCounters();
    // Eight is the most channels ffmpegChannel() maps; a clip with fewer channels uses the first
    // rows.
    out.noiseBands.assign(8, std::vector<uint32_t>(kMaxBands));
    out.intensityBands.assign(8, std::vector<uint32_t>(kMaxBands));
    for (int c = 0; c < 8; ++c) {
        for (int k = 0; k < kMaxBands; ++k) {
            out.noiseBands[c][k] = core->noiseBandCount(c, k);
            out.intensityBands[c][k] = core->intensityAllMidSideBandCount(c, k);
        }
    }
    AacDecoderApi::close(h);
    return out;
}

Decoded decodeFile(const std::string& path, bool muteNoise = false) {
    return decodeFrames(aactest::splitAdts(aactest::readFile(path)), muteNoise);
}

// Our channel order (the bitstream's element order) to FFmpeg's.
int ffmpegChannel(int channels, int ours) {
    // The index is our channel, the value FFmpeg's. In 5.1 our centre (0) is FFmpeg's 2 and our
    // LFE (5) is its 3. In 7.1 our first surround pair (3, 4) lands on 6, 7 and the back pair on
    // 4, 5.
    static const int k51[6] = {2, 0, 1, 4, 5, 3};
    static const int k71[8] = {2, 0, 1, 6, 7, 4, 5, 3};
    if (channels == 6) return k51[ours];
    if (channels == 8) return k71[ours];
    return ours;
}

// Largest difference to the reference after reordering channels; -1 when lengths differ.
int maxError(const std::vector<int16_t>& ours, const std::vector<int16_t>& ref, int channels) {
    // -1 passes a plain upper bound on the error, so callers must also check that the result is
    // not negative.
    if (ours.size() != ref.size()) return -1;
    int worst = 0;
    for (size_t i = 0; i < ours.size(); i += static_cast<size_t>(channels)) {
        for (int c = 0; c < channels; ++c) {
            // The int16 operands are promoted to int, so even 32767 - (-32768) = 65535 does not
            // overflow.
            worst =
                std::max(worst, std::abs(ours[i + static_cast<size_t>(c)] -
                                         ref[i + static_cast<size_t>(ffmpegChannel(channels, c))]));
        }
    }
    return worst;
}

// Needs an ffmpeg program on the PATH. It is for streams the tests change themselves, for which
// the corpus has no stored reference. -nostdin keeps it from waiting for input, and -y replaces
// the output of an earlier run.
std::vector<int16_t> ffmpegDecode(const std::string& in, const std::string& out) {
    const std::string cmd =
        "ffmpeg -nostdin -v error -y -i '" + in + "' -f s16le -c:a pcm_s16le '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return aactest::readPcm(out);
}

// One line of corpus.txt: the name without its extension, the channel count and the sample rate.
struct Clip {
    std::string name;
    int channels;
    int rate;
};

// A missing corpus.txt gives an empty list and no error, which is why tests assert a minimum
// number of clips before they loop.
std::vector<Clip> corpus() {
    std::vector<Clip> clips;
    std::ifstream list(aactest::corpusDir() + "/corpus.txt");
    Clip c;
    while (list >> c.name >> c.channels >> c.rate) clips.push_back(c);
    return clips;
}

// Sums for the whole process, held in a function-local static that starts out value-initialised on
// first use.
AacToolCounters& total() {
    static AacToolCounters t;
    return t;
}

// Adds field by field; a counter added to AacToolCounters has to be added here too, or its total
// stays at zero.
void add(const AacToolCounters& c) {
    AacToolCounters& t = total();
    t.blocks += c.blocks;
    t.shortWindows += c.shortWindows;
    t.shapeSwitches += c.shapeSwitches;
    t.kbdWindows += c.kbdWindows;
    t.tns += c.tns;
    t.noise += c.noise;
    t.intensity += c.intensity;
    t.intensityAllMidSide += c.intensityAllMidSide;
    t.midSide += c.midSide;
    t.pulses += c.pulses;
}

// Flips window_shape of the first channel stream in every third frame (sine <-> KBD).
std::vector<std::vector<uint8_t>> flipShapes(std::vector<std::vector<uint8_t>> frames) {
    // Frames 1, 4, 7 and so on are changed, so frame 0 keeps its shape. A changed frame differs in
    // shape from both neighbours, so its window has to switch on the way in and on the way out.
    for (size_t f = 1; f < frames.size(); f += 3) {
        std::vector<uint8_t>& fr = frames[f];
        const size_t base = 7 * 8;  // behind the header (no CRC in FFmpeg's ADTS)
        // The first three payload bits name the element: 0 is a single channel, 1 a channel pair,
        // 3 an LFE channel.
        const int id = fr[7] >> 5;
        size_t bit;
        if (id == 0 || id == 3) {
            // Behind the id and tag come the 8-bit global gain, a reserved bit and the 2-bit
            // window sequence: 56 + 18 = bit 74, which is mask 0x20 in byte 9.
            bit = base + 3 + 4 + 8 + 1 + 2;
        } else {
            const bool common = (fr[7] >> 0) & 1;  // id(3) tag(4) common(1): the byte's last bit
            // With a common window the window data follows the flag directly: 56 + 11 = bit 67,
            // mask 0x10 in byte 8. Otherwise the first channel's global gain stands before it: 56
            // + 19 = bit 75, mask 0x10 in byte 9.
            bit = common ? base + 3 + 4 + 1 + 1 + 2 : base + 3 + 4 + 1 + 8 + 1 + 2;
        }
        // The flip changes one bit in place, so the frame length in the header stays right.
        fr[bit / 8] ^= static_cast<uint8_t>(0x80u >> (bit % 8));
    }
    return frames;
}

}  // namespace

// Compares against references stored beside the clips, so FFmpeg is not run here. Each clip is
// decoded and its format checked, even when its samples are left to another test.
TEST(AacCorpus, EveryClipMatchesFfmpegWithinTwoLsb) {
    const std::vector<Clip> clips = corpus();
    // Without this an absent corpus would mean an empty loop and a passing test.
    ASSERT_GE(clips.size(), 8u) << "corpus missing in " << aactest::corpusDir();
    for (const Clip& clip : clips) {
        const std::string base = aactest::corpusDir() + "/" + clip.name;
        const Decoded d = decodeFile(base + ".aac");
        EXPECT_EQ(d.failedFrames, 0) << clip.name;
        EXPECT_EQ(d.channels, clip.channels) << clip.name;
        EXPECT_EQ(d.rate, clip.rate) << clip.name;
        add(d.counters);
        // Intensity under ms_mask_present 2: FFmpeg inverts those bands' phase, we do not
        // (IntensityUnderAllMidSideDiffersFromFfmpegInPhaseOnly compares such clips).
        if (d.counters.intensityAllMidSide > 0) continue;
        const std::vector<int16_t> ref = aactest::readPcm(base + ".ref.raw");
        const int err = maxError(d.pcm, ref, clip.channels);
        // Catches the -1 for differing lengths, which the upper bound below would let through.
        EXPECT_GE(err, 0) << clip.name << ": " << d.pcm.size() << " samples, reference "
                          << ref.size();
        EXPECT_LE(err, kMaxSampleError) << clip.name;
    }
}

// Decodes each clip twice, changing only the synthesis transform, and compares the outputs with
// each other instead of with FFmpeg. That allows a tighter limit than the 2 LSB used elsewhere.
TEST(AacCorpus, FixedKernelsDecodeWithinOneLsbOfTheGeneralTransform) {
    // Same noise on both runs, so that substituted noise cannot differ between them.
    const AacNoiseSeedHook previous = setAacNoiseSeedHook([]() -> uint32_t { return 1234567u; });
    const std::vector<Clip> clips = corpus();
    ASSERT_GE(clips.size(), 8u) << "corpus missing in " << aactest::corpusDir();
    for (const Clip& clip : clips) {
        const std::string path = aactest::corpusDir() + "/" + clip.name + ".aac";
        setAacSynthesisTransform(AacSynthesisTransform::kGeneral);
        const Decoded general = decodeFile(path);
        setAacSynthesisTransform(AacSynthesisTransform::kFixedKernels);
        const Decoded fixed = decodeFile(path);
        // Back to the general transform before the assertions, because the setting outlives this
        // clip and a failed ASSERT leaves the test at once.
        setAacSynthesisTransform(AacSynthesisTransform::kGeneral);
        ASSERT_EQ(general.pcm.size(), fixed.pcm.size()) << clip.name;
        // Two empty outputs would agree perfectly, so emptiness has to be ruled out separately.
        ASSERT_FALSE(general.pcm.empty()) << clip.name;
        int worst = 0;
        for (size_t i = 0; i < general.pcm.size(); ++i) {
            worst = std::max(worst, std::abs(general.pcm[i] - fixed.pcm[i]));
        }
        // Two float transforms of one spectrum differ by rounding only; after rounding to
        // 16 bits that is at most one step.
        EXPECT_LE(worst, 1) << clip.name;
    }
    // The hook is global as well, so the previous one goes back for later tests in the same
    // process.
    setAacNoiseSeedHook(previous);
}

// Frames of a loss pattern for a clip of `frames` frames.
struct LossPattern {
    // Goes into the failure messages, to tell which pattern broke.
    const char* name;
    // Gets the frame number and the clip's frame count, so a pattern can be fitted to the clip's
    // length. A plain function pointer is enough because the lambdas capture nothing.
    bool (*lost)(int frame, int frames);
};
// Each pattern leaves the first frames intact, so a loss always follows decoded sound. For 100
// frames the first loses 3, 5, up to 97, the second only 7, and the third 4 to 51. The intact
// frames behind the losses show the recovery.
const LossPattern kLossPatterns[] = {
    {"every other frame", [](int f, int n) { return f >= 3 && f < n - 2 && f % 2 == 1; }},
    {"a single frame", [](int f, int) { return f == 7; }},
    {"a long loss", [](int f, int n) { return f >= 4 && f < n / 2 + 2; }},
};

// Our decode (through the decode queue, lost frames pushed as lost) of a clip against FFmpeg's
// decode of the intact clip: a lost frame is a frame of silence; the first frame after a gap,
// decoded without the overlap that cancels its aliasing, is never louder in any channel than
// the clip is over that frame; every later frame is FFmpeg's, the overlap settled.
TEST(AacCorpus, SoundAfterLostFramesIsNeverLouderThanTheClipAndThenMatchesFfmpeg) {
    // FFmpeg and we differ by up to 2 LSB (kMaxSampleError); the fade's own rounding adds one.
    constexpr int kPeakTolerance = kMaxSampleError + 1;
    // The clip count is asserted here as well, since a loop over no clips would report success.
    const std::vector<Clip> clips = corpus();
    ASSERT_GE(clips.size(), 8u) << "corpus missing in " << aactest::corpusDir();
    for (const Clip& clip : clips) {
        const std::string base = aactest::corpusDir() + "/" + clip.name;
        const auto frames = aactest::splitAdts(aactest::readFile(base + ".aac"));
        // Intensity under all mid/side differs from FFmpeg in phase (a test of its own).
        if (decodeFrames(frames).counters.intensityAllMidSide > 0) continue;
        const std::vector<int16_t> ref = aactest::readPcm(base + ".ref.raw");
        const int n = static_cast<int>(frames.size());
        const int ch = clip.channels;
        // Interleaved samples in one frame: 1024 per channel, so 2048 for stereo.
        const size_t span = 1024 * static_cast<size_t>(ch);
        // One reference span per ADTS frame is what allows frame f to be compared with the samples
        // from span * f on.
        ASSERT_EQ(ref.size(), span * frames.size()) << clip.name;
        // The rate index lies in the middle of header byte 2: 0x4C gives 19 & 15 = 3.
        const int sfIndex = (frames[0][2] >> 2) & 0xF;
        // The channel configuration straddles two bytes, its high bit last in byte 2 and the other
        // two first in byte 3: 4C 80 gives 0 and 2, so 2.
        const int channelConfig = ((frames[0][2] & 1) << 2) | (frames[0][3] >> 6);
        // The queue is fed units without ADTS headers, so rate and channels have to reach it as an
        // AudioSpecificConfig.
        const std::vector<uint8_t> config = aactest::lcConfig(sfIndex, channelConfig);
        for (const LossPattern& pattern : kLossPatterns) {
            const std::string what = clip.name + ", " + pattern.name;
            ZEL::AacDecodeQueue queue;
            ASSERT_EQ(queue.open(config.data(), int(config.size()), nullptr, nullptr), 0) << what;
            // afterGap marks the next decoded frame as the first behind a loss. settled stays set
            // from the first loss on and only adds to the failure message.
            bool afterGap = false, settled = false;
            int checkedAfterGaps = 0;
            for (int f = 0; f < n; ++f) {
                const bool lost = pattern.lost(f, n);
                if (lost) {
                    // The loss is pushed with its length in samples, so that it takes up as much
                    // time as the frame it replaces.
                    ASSERT_EQ(queue.pushLost(span), 0);
                } else {  // behind the 7-byte header (FFmpeg writes no CRC)
                    ASSERT_EQ(queue.push(frames[f].data() + 7, frames[f].size() - 7), 0);
                }
                int count = 0, status = -1;
                // Each push is followed by one decodeNext, so the result belongs to the unit just
                // pushed.
                const int16_t* pcm = queue.decodeNext(&count, &status);
                // Checked for lost frames too: a gap that came out shorter would shift all later
                // frames against the reference.
                ASSERT_EQ(count, int(span)) << what << ", frame " << f;
                const int16_t* want = ref.data() + span * size_t(f);
                if (lost) {
                    EXPECT_EQ(status, ZEL::kAacQueueUnitLost) << what << ", frame " << f;
                    afterGap = settled = true;
                    // Goes on without clearing afterGap, so in a long loss the flag lasts until a
                    // frame is really decoded.
                    continue;
                }
                ASSERT_NE(pcm, nullptr) << what << ", frame " << f;
                for (int c = 0; c < ch; ++c) {
                    const int rc = ffmpegChannel(ch, c);
                    int ours = 0, theirs = 0, error = 0;
                    for (size_t i = 0; i < span; i += size_t(ch)) {
                        ours = std::max(ours, std::abs(int(pcm[i + size_t(c)])));
                        theirs = std::max(theirs, std::abs(int(want[i + size_t(rc)])));
                        error =
                            std::max(error, std::abs(pcm[i + size_t(c)] - want[i + size_t(rc)]));
                    }
                    if (afterGap) {
                        // Only peaks are compared here. The frame still has its aliasing and is
                        // faded in, so its samples cannot match the intact decode one by one.
                        EXPECT_LE(ours, theirs + kPeakTolerance)
                            << what << ", frame " << f << " (after a gap), channel " << c;
                    } else {
                        // The frame before supplied a proper overlap, so sample-by-sample
                        // agreement is due again. Frames before the first loss come through here
                        // as well.
                        EXPECT_LE(error, kMaxSampleError)
                            << what << ", frame " << f << (settled ? " (settled)" : "")
                            << ", channel " << c;
                    }
                }
                checkedAfterGaps += afterGap ? 1 : 0;
                // One decoded frame is enough to rebuild the overlap, so the flag covers just that
                // frame.
                afterGap = false;
            }
            // Makes sure the pattern fits the clip: in one too short to have a frame behind a
            // loss, the peak check would never have run.
            EXPECT_GT(checkedAfterGaps, 0) << what;
        }
    }
}

// Changes the window shape bits and lets FFmpeg decode the changed stream. The sound is no longer
// what was encoded, but both decoders see the same bits and have to arrive at the same samples,
// mixed window halves included.
TEST(AacCorpus, WindowShapeSwitchesMatchFfmpeg) {
    for (const char* name : {"mono48_tones", "stereo48_plain", "stereo32_clicks"}) {
        const std::string base = aactest::corpusDir() + "/" + name;
        const auto frames = flipShapes(aactest::splitAdts(aactest::readFile(base + ".aac")));
        const std::string flipped = ::testing::TempDir() + "/" + name + "_kbd.aac";
        aactest::writeFile(flipped, aactest::joinFrames(frames));
        const Decoded d = decodeFrames(frames);
        EXPECT_EQ(d.failedFrames, 0) << name;
        // Shows that flipShapes() hit the window_shape bit and not some neighbouring field.
        EXPECT_GT(d.counters.shapeSwitches, 0u) << name;
        EXPECT_GT(d.counters.kbdWindows, 0u) << name;
        // The stored reference belongs to the unchanged clip, so a new one is made from the
        // changed file.
        const std::vector<int16_t> ref = ffmpegDecode(flipped, flipped + ".raw");
        const int err = maxError(d.pcm, ref, d.channels);
        EXPECT_GE(err, 0) << name;
        EXPECT_LE(err, kMaxSampleError) << name;
        add(d.counters);
    }
}

namespace {

// Energy per long scale-factor band of a signal, summed over frames of 2048 samples (hop
// 1024, Hann window), from a plain FFT.
void fft(std::vector<std::complex<double>>& a) {
    // In-place radix-2 transform; the length must be a power of two.
    const size_t n = a.size();
    // Puts the input into bit-reversed order, with j counting upwards in reversed bits. For n = 8,
    // i = 1 pairs with j = 4 and i = 3 with j = 6.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        // Each pair comes up twice, once from either side; swapping only for i < j keeps the
        // second visit from undoing the first.
        if (i < j) std::swap(a[i], a[j]);
    }
    // Joins transforms of half the length until one is left; 2048 points take 11 rounds.
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (size_t k = 0; k < len / 2; ++k, wk *= w) {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}

// Measures one channel of an interleaved signal. Both signals of a comparison go through the same
// windows, so the absolute scale of the energies does not matter for their ratio.
std::vector<double> bandEnergies(const std::vector<double>& x, int channels, int channel,
                                 const AacBandLayout& bands) {
    std::vector<double> energy(static_cast<size_t>(bands.count), 0.0);
    const size_t frames = x.size() / static_cast<size_t>(channels);
    // Only whole windows count: up to 1023 samples at the end are left out, and a signal shorter
    // than 2048 frames gives zero in every band.
    for (size_t start = 0; start + 2048 <= frames; start += 1024) {
        std::vector<std::complex<double>> a(2048);
        for (size_t i = 0; i < 2048; ++i) {
            const double w =
                0.5 - 0.5 * std::cos(2 * M_PI * (static_cast<double>(i) + 0.5) / 2048.0);
            a[i] =
                w * x[(start + i) * static_cast<size_t>(channels) + static_cast<size_t>(channel)];
        }
        fft(a);
        for (int k = 0; k < bands.count; ++k) {
            // A 2048-point FFT spaces its bins at rate / 2048, just like the 1024 lines of a long
            // AAC block, so the band offsets serve as bin numbers unchanged.
            for (int bin = bands.offset[k]; bin < bands.offset[k + 1]; ++bin)
                energy[static_cast<size_t>(k)] += std::norm(a[static_cast<size_t>(bin)]);
        }
    }
    return energy;
}

// b must be at least as long as a. Callers pass zeros for b to get a signal itself as doubles.
std::vector<double> difference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    std::vector<double> d(a.size());
    for (size_t i = 0; i < a.size(); ++i) d[i] = static_cast<double>(a[i]) - b[i];
    return d;
}

}  // namespace

namespace {

// Band energies of one channel against FFmpeg's, split by the long bands a tool marked (blocks
// per band). Marked bands are summed, ours and theirs. A band away from every marked one (the
// analysis window leaks into two neighbours) must leave a remainder at rounding level: samples
// within 2 LSB give at most 4 * sum(hann^2) = 4 * 768 per bin and frame.
struct MarkedBands {
    double ours = 0, theirs = 0;
    int count = 0;
};
// Sorts the bands into three groups. Marked ones go into the returned sums, those with no mark
// within two bands are checked here, and those in between are neither summed nor checked because
// leakage makes them unreliable.
MarkedBands compareBands(const std::vector<uint32_t>& marked, const AacBandLayout& bands,
                         double frames, const std::vector<double>& ourE,
                         const std::vector<double>& theirE, const std::vector<double>& remainderE,
                         const std::vector<double>& signalE, int channel) {
    MarkedBands totals;
    for (int k = 0; k < bands.count; ++k) {
        const size_t kk = static_cast<size_t>(k);
        bool near = false;
        // The range is clamped at both ends: band 0 looks at 0 to 2, band 10 at 8 to 12.
        for (int j = std::max(0, k - 2); j <= std::min(bands.count - 1, k + 2); ++j)
            near |= marked[static_cast<size_t>(j)] > 0;
        if (marked[kk] > 0) {
            totals.ours += ourE[kk];
            totals.theirs += theirE[kk];
            ++totals.count;
        } else if (!near) {
            // The bound grows with the windows analysed and the bins in the band: 4 bins over 100
            // windows give 4 * 768 * 100 * 4 = 1,228,800.
            const double roundingBound =
                4.0 * 768.0 * frames * (bands.offset[k + 1] - bands.offset[k]);
            // The second term allows for leakage from farther away, 60 dB below the signal's own
            // energy in the band. Without it a loud band could break a bound meant for rounding
            // alone.
            EXPECT_LT(remainderE[kk], roundingBound + 1e-6 * signalE[kk])
                << "channel " << channel << " band " << k;
        }
    }
    return totals;
}

// Noise is random in every decoder (FFmpeg's included, with its own generator and seed), so a
// clip with noise substitution matches FFmpeg sample for sample only outside its noise bands,
// and in energy inside them.
void checkNoiseClip(const std::string& name, int sfIndex) {
    // Decodes the clip with and without noise. The noise-free version is subtracted from both full
    // decodes, which leaves each decoder's noise alone.
    const std::string base = aactest::corpusDir() + "/" + name;
    const Decoded ours = decodeFile(base + ".aac");
    const Decoded quiet = decodeFile(base + ".aac", true);  // everything but the noise
    ASSERT_EQ(ours.failedFrames, 0);
    // A clip without noise substitution would leave no band to compare inside.
    ASSERT_GT(ours.counters.noise, 0u) << "the encoder used no noise substitution";
    add(ours.counters);
    const std::vector<int16_t> ref = aactest::readPcm(base + ".ref.raw");
    ASSERT_EQ(ref.size(), ours.pcm.size());
    // What remains after removing the non-noise signal is FFmpeg's noise and ours.
    const std::vector<double> refNoise = difference(ref, quiet.pcm);
    const std::vector<double> ourNoise = difference(ours.pcm, quiet.pcm);
    const std::vector<double> signal =
        difference(quiet.pcm, std::vector<int16_t>(quiet.pcm.size(), 0));
    const AacBandLayout bands = longBands(sfIndex);
    // The number of analysis windows: 102,400 samples per channel are 100 frames, and 2048-sample
    // windows at a hop of 1024 fit in 99 times. It has to agree with the loop in bandEnergies().
    const double frames =
        static_cast<double>(ours.pcm.size() / static_cast<size_t>(ours.channels) / 1024 - 1);
    for (int c = 0; c < ours.channels; ++c) {
        const std::vector<double> refE = bandEnergies(refNoise, ours.channels, c, bands);
        const std::vector<double> ourE = bandEnergies(ourNoise, ours.channels, c, bands);
        const std::vector<double> sigE = bandEnergies(signal, ours.channels, c, bands);
        // FFmpeg's remainder is passed twice: as the energy to compare inside noise bands, and as
        // what must vanish outside them, where removing our noise-free signal should leave only
        // rounding.
        const MarkedBands noise = compareBands(ours.noiseBands[static_cast<size_t>(c)], bands,
                                               frames, ourE, refE, refE, sigE, c);
        // Without a marked band the ratio below would be 0 / 0.
        ASSERT_GT(noise.count, 0);
        const double db = 10.0 * std::log10(noise.ours / noise.theirs);
        std::printf("channel %d: %d noise bands, our noise energy differs by %.2f dB\n", c,
                    noise.count, db);
        // 1.5 dB is a factor of about 1.41. The energies are summed over all noise bands of the
        // channel before the comparison, which evens out the random differences of single bands.
        EXPECT_LT(std::fabs(db), 1.5) << "channel " << c;
    }
}

}  // namespace

TEST(AacCorpus, NoiseSubstitutionMatchesFfmpegOutsideAndInEnergyInsideNoiseBands) {
    // burst48_pns: the encoder codes noise in a stream's first blocks (a tone burst from t=0);
    // every other difference from FFmpeg in those blocks must stay at rounding level.
    const struct {
        // The rate indexes are written out because these clips are named here and not taken from
        // corpus.txt: 4 is 44.1 kHz, 3 is 48 kHz.
        const char* name;
        int sfIndex;
    } clips[] = {{"pns44", 4}, {"burst48_pns", 3}};
    for (const auto& clip : clips) {
        // Adds the clip's name to failures inside the helper. An ASSERT there leaves only the
        // helper, so the next clip still runs.
        SCOPED_TRACE(clip.name);
        checkNoiseClip(clip.name, clip.sfIndex);
    }
}

namespace {

// The position in the table is the sampling-frequency index of the stream headers: 48000 gives 3.
// A rate outside the table gives -1.
int sfIndexOf(int rate) {
    static const int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000,
                                 24000, 22050, 16000, 12000, 11025, 8000};
    for (int i = 0; i < 12; ++i) {
        if (kRates[i] == rate) return i;
    }
    return -1;
}

// A clip whose channel pairs use intensity under ms_mask_present 2: FFmpeg inverts the phase of
// those bands, we follow the standard and do not. Channels without such bands match FFmpeg
// within 2 LSB; the others match it at rounding level outside those bands (and their
// neighbours, which the analysis window leaks into) and in energy inside them.
void checkIntensityClip(const Clip& clip) {
    // Works on the difference between the two decodes. A band whose phase is inverted leaves a
    // large difference but has the same energy in both, so marked bands are compared by energy
    // only.
    const std::string base = aactest::corpusDir() + "/" + clip.name;
    const Decoded ours = decodeFile(base + ".aac");
    ASSERT_EQ(ours.failedFrames, 0);
    const std::vector<int16_t> ref = aactest::readPcm(base + ".ref.raw");
    ASSERT_EQ(ref.size(), ours.pcm.size());
    const AacBandLayout bands = longBands(sfIndexOf(clip.rate));
    const std::vector<double> diff = difference(ours.pcm, ref);
    const std::vector<double> ourSignal =
        difference(ours.pcm, std::vector<int16_t>(ours.pcm.size(), 0));
    const std::vector<double> refSignal = difference(ref, std::vector<int16_t>(ref.size(), 0));
    const double frames =
        static_cast<double>(ours.pcm.size() / static_cast<size_t>(ours.channels) / 1024 - 1);
    for (int c = 0; c < ours.channels; ++c) {
        // The counts are kept per channel, so a clip with several elements can have channels of
        // both kinds.
        const std::vector<uint32_t>& marked = ours.intensityBands[static_cast<size_t>(c)];
        bool any = false;
        for (int k = 0; k < bands.count; ++k) any |= marked[static_cast<size_t>(k)] > 0;
        // A channel without marked bands has nothing to excuse a difference, so it is held to the
        // sample-by-sample limit.
        if (!any) {
            int worst = 0;
            // Steps through the interleaved samples of channel c alone.
            for (size_t i = static_cast<size_t>(c); i < ours.pcm.size();
                 i += static_cast<size_t>(ours.channels)) {
                worst = std::max(worst, std::abs(ours.pcm[i] - ref[i]));
            }
            EXPECT_LE(worst, kMaxSampleError) << "channel " << c;
            continue;
        }
        const std::vector<double> diffE = bandEnergies(diff, ours.channels, c, bands);
        const std::vector<double> ourE = bandEnergies(ourSignal, ours.channels, c, bands);
        const std::vector<double> refE = bandEnergies(refSignal, ours.channels, c, bands);
        // The difference has to vanish away from the marked bands, and the reference's energy sets
        // the leakage allowance.
        const MarkedBands intensity =
            compareBands(marked, bands, frames, ourE, refE, diffE, refE, c);
        const double db = 10.0 * std::log10(intensity.ours / intensity.theirs);
        std::printf(
            "%s channel %d: %d bands with intensity under all-bands mid/side, energy "
            "differs by %.2f dB\n",
            clip.name.c_str(), c, intensity.count, db);
        // 1 dB is a factor of about 1.26, tighter than for noise because both decoders scale the
        // same coded spectrum.
        EXPECT_LT(std::fabs(db), 1.0) << "channel " << c;
    }
}

}  // namespace

// Takes up the clips that EveryClipMatchesFfmpegWithinTwoLsb passes over.
TEST(AacCorpus, IntensityUnderAllMidSideDiffersFromFfmpegInPhaseOnly) {
    int checked = 0;
    for (const Clip& clip : corpus()) {
        const Decoded d = decodeFile(aactest::corpusDir() + "/" + clip.name + ".aac");
        // The exact opposite of the condition that test skips on, so each listed clip has its
        // samples compared in one of the two.
        if (d.counters.intensityAllMidSide == 0) continue;
        SCOPED_TRACE(clip.name);
        checkIntensityClip(clip);
        ++checked;
    }
    // FFmpeg's encoder signals mid/side for all bands with intensity in its music clips.
    EXPECT_GT(checked, 0) << "no corpus clip uses intensity under ms_mask_present 2";
}

// Rewrites the profile in a good LC frame, so the profile is the one thing that can cause the
// refusal.
TEST(AacCorpus, MainAndLtpStreamsAreRefusedAtOpen) {
    auto frames =
        aactest::splitAdts(aactest::readFile(aactest::corpusDir() + "/stereo48_plain.aac"));
    // Profiles are object types minus one: 0 is Main, 3 is LTP.
    for (const int profile : {0, 3}) {
        std::vector<uint8_t> frame = frames[0];
        // The profile is the top two bits of header byte 2, and the mask keeps the rate index and
        // the rest: 0x4C becomes 0x0C for Main and 0xCC for LTP.
        frame[2] = static_cast<uint8_t>((frame[2] & 0x3F) | (profile << 6));
        int modeAndSize[2] = {kAacModeDecode, 0};
        AacDecoderHandle* h = nullptr;
        ASSERT_EQ(AacDecoderApi::create(&h, modeAndSize), kAacApiOk);
        AacStreamInfo info{};
        EXPECT_EQ(AacDecoderApi::open(h, frame.data(), static_cast<int>(frame.size()), kAacKeyAdts,
                                      &info),
                  kAacApiHeaderRefused)
            << profile;
        // The handle from create() is closed although the open was refused.
        AacDecoderApi::close(h);
    }
}

// Guards the value of the other comparisons: a tool that no clip uses would be a tool nobody
// compared.
TEST(AacCorpus, CorpusExercisedEveryTool) {
    // Each test runs in its own process under CTest: decode the whole corpus again here.
    total() = AacToolCounters{};
    for (const Clip& clip : corpus())
        add(decodeFile(aactest::corpusDir() + "/" + clip.name + ".aac").counters);
    // Named directly, so that noise substitution is covered whatever corpus.txt lists.
    add(decodeFile(aactest::corpusDir() + "/pns44.aac").counters);
    // The changed streams count too, since flipShapes() is what brings in shape switches and KBD
    // windows on purpose.
    for (const char* name : {"mono48_tones", "stereo48_plain"}) {
        add(decodeFrames(flipShapes(aactest::splitAdts(
                             aactest::readFile(aactest::corpusDir() + "/" + name + ".aac"))))
                .counters);
    }
    const AacToolCounters& t = total();
    EXPECT_GT(t.blocks, 0u);
    EXPECT_GT(t.shortWindows, 0u);
    EXPECT_GT(t.shapeSwitches, 0u);
    EXPECT_GT(t.kbdWindows, 0u);
    EXPECT_GT(t.tns, 0u);
    EXPECT_GT(t.noise, 0u);
    EXPECT_GT(t.intensity, 0u);
    EXPECT_GT(t.midSide, 0u);
    // Pulses are printed but not required, as the assertions above leave them out.
    std::printf(
        "tool counters: blocks %llu short %llu shape switches %llu kbd %llu tns %llu noise %llu "
        "intensity %llu mid/side %llu pulses %llu\n",
        static_cast<unsigned long long>(t.blocks), static_cast<unsigned long long>(t.shortWindows),
        static_cast<unsigned long long>(t.shapeSwitches),
        static_cast<unsigned long long>(t.kbdWindows), static_cast<unsigned long long>(t.tns),
        static_cast<unsigned long long>(t.noise), static_cast<unsigned long long>(t.intensity),
        static_cast<unsigned long long>(t.midSide), static_cast<unsigned long long>(t.pulses));
}

// Feeds the core one payload cut at every length and then with random bits flipped. The results of
// the calls are not checked, since a damaged unit may still decode; what must hold is the shape of
// the output.
TEST(AacCorpus, TruncatedAndDamagedFramesFailCleanly) {
    const auto frames =
        aactest::splitAdts(aactest::readFile(aactest::corpusDir() + "/stereo44_music.aac"));
    ASSERT_GT(frames.size(), 10u);
    IDecoder* d = nullptr;
    ASSERT_EQ(aacCoreCreate(&d), 0);
    int hb = 0, more = 0, fb = 0, rate = 0, ch = 0, fl = 0, st = 0;
    // Only the header matters here: it sets rate and channels for the bare payloads that follow.
    ASSERT_EQ(d->initFromStream(frames[0].data(), static_cast<uint32_t>(frames[0].size()), &hb,
                                &more, &fb, &rate, &ch, &fl, &st),
              0);
    AacFrameInfo info;
    // A frame from inside the stream; the size check above makes index 10 valid.
    const std::vector<uint8_t>& frame = frames[10];
    const std::vector<uint8_t> payload(frame.begin() + 7, frame.end());
    for (size_t n = 0; n < payload.size(); ++n) {
        // Copy into an exact-size buffer so that any overread is a sanitizer finding.
        std::vector<uint8_t> cut(payload.begin(), payload.begin() + static_cast<long>(n));
        d->decodeFrame(&info, cut.empty() ? nullptr : cut.data(), cut.size());
        // 1024 samples for each of two channels, at every cut, so damage does not change how much
        // time a frame takes.
        EXPECT_EQ(info.samples, 2048) << n;
    }
    // A fixed seed makes every run damage the same bits, so a failure can be repeated.
    uint32_t state = 7;
    for (int trial = 0; trial < 2000; ++trial) {
        // Each trial starts from the intact payload, so damage does not pile up.
        std::vector<uint8_t> damaged = payload;
        for (int flips = 0; flips < 3; ++flips) {
            state = state * 1664525u + 1013904223u;
            // The upper bits of the state choose the byte and the lowest three the bit. The first
            // state is 1025555898, so a 400-byte payload has bit 2 of byte 77 flipped.
            damaged[(state >> 8) % damaged.size()] ^= static_cast<uint8_t>(1u << (state & 7));
        }
        d->decodeFrame(&info, damaged.data(), damaged.size());
        EXPECT_EQ(info.samples, 2048);
        EXPECT_EQ(info.channels, 2);
    }
    aacCoreDestroy(&d);
}

// Sends each frame from ADTS to raw, back to ADTS and to raw once more. Comparing after each stage
// shows which direction lost something.
TEST(AacCorpus, RepackagerTurnsAdtsIntoRawUnitsAndBackByteForByte) {
    for (const char* name : {"stereo44_music", "surround51_48", "mono22_clicks"}) {
        const std::vector<uint8_t> adts =
            aactest::readFile(aactest::corpusDir() + "/" + name + ".aac");
        const auto frames = aactest::splitAdts(adts);
        // A raw unit does not say its rate, so the index is saved from the original header for the
        // way back.
        const int sfIndex = (frames[0][2] >> 2) & 15;
        std::vector<uint8_t> rebuilt;
        for (const auto& frame : frames) {
            // 64 spare bytes leave room for the 7-byte header in either direction.
            std::vector<uint8_t> raw(frame.size() + 64);
            AacBufferView rawView{raw.data(), raw.size(), 0};
            AacRepackOptions toRaw{kRepackAdts, kRepackRaw, 0, 0, 0};
            AacRepackResult result{};
            ASSERT_EQ(aacRepackCopy(toRaw, &result, frame.data(), frame.size(), &rawView),
                      kRepackOk)
                << name;
            EXPECT_EQ(rawView.used, frame.size() - 7) << name;
            std::vector<uint8_t> back(frame.size() + 64);
            AacBufferView backView{back.data(), back.size(), 0};
            AacRepackOptions toAdts{kRepackRaw, kRepackAdts, sfIndex, 0, 0};
            ASSERT_EQ(aacRepackCopy(toAdts, &result, raw.data(), rawView.used, &backView),
                      kRepackOk)
                << name;
            // Only the used part is taken; the spare room behind it would spoil the comparison
            // with the file.
            rebuilt.insert(rebuilt.end(), back.begin(),
                           back.begin() + static_cast<long>(backView.used));
            std::vector<uint8_t> again(frame.size() + 64);
            AacBufferView againView{again.data(), again.size(), 0};
            ASSERT_EQ(aacRepackCopy(toRaw, &result, back.data(), backView.used, &againView),
                      kRepackOk);
            // The lengths are compared first, so std::equal runs over bytes that both conversions
            // wrote.
            EXPECT_TRUE(againView.used == rawView.used &&
                        std::equal(raw.begin(), raw.begin() + static_cast<long>(rawView.used),
                                   again.begin()))
                << name << ": raw unit changed on its way through ADTS";
        }
        // Equality of the whole file covers the rebuilt headers too, not just the payloads.
        EXPECT_TRUE(rebuilt == adts) << name << ": re-packaged stream differs";
    }
}

// Follows one block of side data through insert, decode, extract and strip. withSide feeds all the
// later steps, so they depend on the insertion above them.
TEST(AacCorpus, SideDataInsertedIntoFramesIsExtractedAndStrippedAgain) {
    const std::vector<uint8_t> adts =
        aactest::readFile(aactest::corpusDir() + "/stereo48_plain.aac");
    // More than two frames can take at 510 bytes each: 510 + 510 + 280. Splitting and rejoining
    // are therefore both exercised.
    std::vector<uint8_t> payload(1300);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 5);
    std::vector<uint8_t> withSide(adts.size() + 4096);
    AacBufferView out{withSide.data(), withSide.size(), 0};
    // For an input view, used counts the bytes taken from it, so it tells whether the whole
    // payload found room.
    AacBufferView in{payload.data(), payload.size(), 0};
    const uint8_t tag = 9;
    AacRepackOptions opts{kRepackAdts, kRepackAdts, 0, 0, 0};
    AacRepackResult result{};
    ASSERT_EQ(aacRepackInsert(opts, &result, adts.data(), adts.size(), &out, &tag, 1, &in),
              kRepackOk);
    EXPECT_EQ(in.used, payload.size()) << "1300 bytes spread over three frames of 510";

    // Decoding is not disturbed by the side data.
    const auto sideFrames = aactest::splitAdts(
        std::vector<uint8_t>(withSide.begin(), withSide.begin() + static_cast<long>(out.used)));
    const Decoded plain = decodeFile(aactest::corpusDir() + "/stereo48_plain.aac");
    const Decoded side = decodeFrames(sideFrames);
    EXPECT_EQ(side.failedFrames, 0);
    // Exact equality, with no tolerance: the same decoder sees the same audio data in both
    // streams.
    EXPECT_TRUE(side.pcm == plain.pcm);

    std::vector<uint8_t> extracted(2000);
    AacBufferView ex{extracted.data(), extracted.size(), 0};
    // Extraction writes the tag it met back into this entry, which the check below reads.
    uint8_t tags[1] = {kUnboundTag};
    AacRepackOptions exOpts{kRepackAdts, kRepackAdts, 0, 0, 1};
    ASSERT_EQ(aacRepackExtract(exOpts, &result, withSide.data(), out.used, tags, 1, &ex),
              kRepackOk);
    EXPECT_EQ(tags[0], tag) << "the unbound entry took the first tag met";
    // Asserted before the comparison, which runs over the whole payload length.
    ASSERT_EQ(ex.used, payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), extracted.begin()));

    std::vector<uint8_t> stripped(withSide.size());
    AacBufferView st{stripped.data(), stripped.size(), 0};
    AacBufferView ex2{extracted.data(), extracted.size(), 0};
    // This time the tag is given outright, so the strip is tested with a bound entry.
    uint8_t tags2[1] = {tag};
    AacRepackOptions stOpts{kRepackAdts, kRepackAdts, 0, 0, 0};
    ASSERT_EQ(aacRepackStrip(stOpts, &result, withSide.data(), out.used, &st, tags2, 1, &ex2),
              kRepackOk);
    EXPECT_EQ(ex2.used, payload.size());
    EXPECT_TRUE(std::vector<uint8_t>(stripped.begin(),
                                     stripped.begin() + static_cast<long>(st.used)) == adts)
        << "stripping the side data gives the original stream back";

    // A tag already present in a frame cannot be inserted again.
    AacBufferView again{payload.data(), payload.size(), 0};
    std::vector<uint8_t> twice(withSide.size() + 4096);
    AacBufferView out2{twice.data(), twice.size(), 0};
    // withSide already holds tag 9, so the same insertion has to be refused.
    EXPECT_EQ(aacRepackInsert(opts, &result, withSide.data(), out.used, &out2, &tag, 1, &again),
              kRepackDuplicateTag);
}

// Calls the repackager with one bad argument at a time and expects a distinct code for each kind,
// then does the same for the tag and view lists of the extraction.
TEST(AacRepackager, ArgumentRefusals) {
    const std::vector<uint8_t> adts = aactest::readFile(aactest::corpusDir() + "/mono48_tones.aac");
    // The 100 extra bytes lie behind the stream's length and serve as input for the case without a
    // syncword.
    std::vector<uint8_t> buf(adts.size() + 100);
    AacBufferView out{buf.data(), buf.size(), 0};
    // Three bytes cannot hold even one 7-byte header, so the output fills up at once.
    AacBufferView tiny{buf.data(), 3, 0};
    AacBufferView nullView{nullptr, 10, 0};
    AacBufferView empty{buf.data(), 0, 0};
    AacRepackResult r{};
    const struct {
        const char* what;
        AacRepackOptions o;
        const uint8_t* in;
        size_t size;
        AacBufferView* out;
        int code;
    } cases[] = {
        {"input format -1",
         {-1, 2, 0, 0, 0},
         adts.data(),
         adts.size(),
         &out,
         kRepackBadInputFormat},
        {"input format 3", {3, 2, 0, 0, 0}, adts.data(), adts.size(), &out, kRepackBadInputFormat},
        {"raw without rate",
         {2, 0, 0, 0, 0},
         adts.data(),
         adts.size(),
         &out,
         kRepackRawWithoutRate},
        {"output format 3",
         {0, 3, 0, 0, 0},
         adts.data(),
         adts.size(),
         &out,
         kRepackBadOutputFormat},
        {"null input", {0, 2, 0, 0, 0}, nullptr, 10, &out, kRepackNullInput},
        {"empty input", {0, 2, 0, 0, 0}, adts.data(), 0, &out, kRepackEmptyInput},
        {"null output", {0, 2, 0, 0, 0}, adts.data(), adts.size(), &nullView, kRepackNullOutput},
        {"empty output", {0, 2, 0, 0, 0}, adts.data(), adts.size(), &empty, kRepackEmptyOutput},
        {"output full", {0, 2, 0, 0, 0}, adts.data(), adts.size(), &tiny, kRepackOutputFull},
        {"no syncword", {0, 2, 0, 0, 0}, buf.data() + adts.size(), 50, &out, kRepackTruncated},
        {"truncated frame", {0, 2, 0, 0, 0}, adts.data(), 100, &out, kRepackTruncated},
    };
    // Zeroed so that the 50 bytes used as input there hold no syncword.
    std::fill(buf.begin() + static_cast<long>(adts.size()), buf.end(), 0);
    for (const auto& c : cases) {
        // The cases share these views, so the fill count of one must not carry over into the next.
        out.used = 0;
        tiny.used = 0;
        EXPECT_EQ(aacRepackCopy(c.o, &r, c.in, c.size, c.out), c.code) << c.what;
    }
    // Tags have 4 bits, so 16 is the first value out of range; the valid 1 beside it shows that
    // one bad entry is enough.
    uint8_t badTags[2] = {16, 1};
    uint8_t dupTags[2] = {3, 3};
    AacBufferView views[2] = {{buf.data(), 10, 0}, {buf.data(), 10, 0}};
    AacRepackOptions o{0, 0, 0, 0, 0};
    EXPECT_EQ(aacRepackExtract(o, &r, adts.data(), adts.size(), badTags, 2, views), kRepackBadTag);
    EXPECT_EQ(aacRepackExtract(o, &r, adts.data(), adts.size(), dupTags, 2, views),
              kRepackDuplicateTag);
    AacBufferView noViews[2] = {{nullptr, 10, 0}, {buf.data(), 10, 0}};
    // The tags are duplicates here as well, so this also fixes the order of the checks: the null
    // view is reported first.
    EXPECT_EQ(aacRepackExtract(o, &r, adts.data(), adts.size(), dupTags, 2, noViews),
              kRepackNullSideViewOut);
}
