// Spectral tools of the AAC-LC decoder core, run on dequantised spectra in window order:
// mid/side and intensity stereo, perceptual noise substitution, temporal noise shaping, and the
// fill element whose dynamic-range data is parsed and kept but never applied.
#include <cmath>
#include <cstring>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_decoder_core.h"

namespace dulaudiodecoder {
namespace {

// Compared with the four-bit type at the head of each payload in a fill element; parseFillElement
// skips over payloads of other types.
constexpr int kExtensionDynamicRange = 11;
// Noise lines are scaled by 1 / sqrt(size * this) before normalisation; the constant is the
// mean square of a uniformly distributed signed 32-bit value.
constexpr double kNoiseMeanSquare = 1.537228e18;
// Multiplier minus one is divisible by 4 and the increment is odd, so with 32-bit wrap-around the
// generator visits every state before repeating.
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgIncrement = 1013904223u;
// TNS orders allowed for LC: 12 for long windows, 7 for short ones.
constexpr int kTnsMaxOrderLong = 12;
constexpr int kTnsMaxOrderShort = 7;

// Four steps double the amplitude: 8 gives 4.0, -4 gives 0.5.
float powerOfTwoQuarter(int value) {
    // 2^(value / 4), from the same table range the dequantiser uses.
    return static_cast<float>(std::pow(2.0, value / 4.0));
}

// Marks the long-window bands that band k of a channel stream covers: itself in a long window;
// in short windows, the long bands over its frequencies (short line i lies at long line 8i).
void markLongBands(const AacChannelStream& cs, int k, const AacBandLayout& longLayout,
                   bool* marks) {
    if (cs.numWindows == 1) {
        marks[k] = true;
        return;
    }
    const int low = 8 * cs.swbOffset[k];
    const int high = 8 * cs.swbOffset[k + 1];
    for (int b = 0; b < longLayout.count && b < kMaxBands; ++b) {
        if (longLayout.offset[b] < high && longLayout.offset[b + 1] > low) marks[b] = true;
    }
}

}  // namespace

// Computes seed * 31415821 + 1 modulo 100000000, split into four-digit halves to keep the products
// small. A seed of 1 becomes 31415822 and returns about 0.314.
float CDecoder::drawSeed() {
    const int64_t x0 = seed_ % 10000;
    const int64_t x1 = seed_ / 10000;
    seed_ = ((((x1 * 5821 + x0 * 3141) % 10000) * 10000 + x0 * 5821) % 100000000 + 1) % 100000000;
    return static_cast<float>(seed_) / 100000000.0f;
}

// The two draws must stay in this order to keep the noise sequence repeatable. The product lies
// within +-32768, and a negative one wraps: a = 0.5 and b = 0.25 give -8192, stored as 4294959104.
void CDecoder::reseedNoise() {
    const float a = drawSeed();
    const float b = drawSeed();
    noiseState_ = static_cast<uint32_t>(static_cast<int32_t>((2.0f * b - 1.0f) * a * 32768.0f));
}

// Works in two passes: the first settles the second channel's noise and intensity bands by
// rewriting their books and clearing their bits, the second turns mid/side into left/right where
// bits remain. applyNoise and applyIntensity read the rewritten books, so this has to run before
// them, and once per parsed element. Both channels are walked with the first one's groups and
// offsets.
void CDecoder::applyMidSide(AacElement& element, float* left, float* right) {
    AacChannelStream& first = element.cs[0];
    AacChannelStream& second = element.cs[1];
    if (first.msMaskPresent == 0 || first.msMaskPresent == 3) return;
    const bool secondSpecial = second.noiseFlag || second.intensityFlag;
    for (int g = 0; g < first.numWindowGroups; ++g) {
        for (int k = 0; k < first.maxSfb; ++k) {
            // Mode 2 means every band, so the bits are filled in here for the passes below to
            // test.
            if (first.msMaskPresent == 2) first.msUsed[g][k] = 1;
            if (!secondSpecial || !first.msUsed[g][k]) continue;
            uint8_t& cb = second.sfbCb[g][k];
            if (cb == kNoiseBook) {
                cb = kNoiseSharedBook;
                // With the bit cleared the sum and difference below leave this band alone; the
                // shared book now carries the information to applyNoise.
                first.msUsed[g][k] = 0;
            } else if (cb == kIntensityOutOfPhaseBook || cb == kIntensityInPhaseBook) {
                // An intensity band whose mid/side bit is signalled set (ms_mask_present 1) is
                // rendered in the opposite phase of its book. With ms_mask_present 2 the book
                // alone decides, as the standard says; FFmpeg inverts those bands too, so
                // streams that use them differ from its decoding in phase there, not in energy.
                if (first.msMaskPresent == 1) {
                    cb = cb == kIntensityOutOfPhaseBook ? kIntensityInPhaseBook
                                                        : kIntensityOutOfPhaseBook;
                }
                // The right lines will be derived from the left ones in applyIntensity, so the
                // left must not be mixed with the right first.
                first.msUsed[g][k] = 0;
            }
        }
    }
    int window = 0;
    for (int g = 0; g < first.numWindowGroups; ++g) {
        for (int w = 0; w < first.windowGroupLength[g]; ++w, ++window) {
            for (int k = 0; k < first.maxSfb; ++k) {
                if (!first.msUsed[g][k] || first.sfbCb[g][k] == kNoiseBook) continue;
                const int end = 128 * window + first.swbOffset[k + 1];
                for (int i = 128 * window + first.swbOffset[k]; i < end; ++i) {
                    const float l = left[i];
                    const float r = right[i];
                    left[i] = l + r;
                    right[i] = l - r;
                }
            }
        }
    }
}

// Overwrites the right channel's intensity bands with scaled left lines, so the left must already
// be through applyMidSide.
void CDecoder::applyIntensity(AacElement& element, const float* left, float* right) {
    const AacChannelStream& second = element.cs[1];
    if (!second.intensityFlag) return;
    const bool allMidSide = element.cs[0].msMaskPresent == 2;
    const AacBandLayout longLayout = longBands(sfIndex_);
    bool markedLongBand[kMaxBands] = {};
    int window = 0;
    for (int g = 0; g < second.numWindowGroups; ++g) {
        for (int w = 0; w < second.windowGroupLength[g]; ++w, ++window) {
            for (int k = 0; k < second.maxSfb; ++k) {
                const int cb = second.sfbCb[g][k];
                if (cb != kIntensityOutOfPhaseBook && cb != kIntensityInPhaseBook) continue;
                if (allMidSide) markLongBands(second, k, longLayout, markedLongBand);
                // Here sf is an intensity position: 0 copies at full level, 4 halves the amplitude
                // and -4 doubles it.
                float scale = powerOfTwoQuarter(-second.sf[g][k]);
                if (cb == kIntensityOutOfPhaseBook) scale = -scale;
                const int end = 128 * window + second.swbOffset[k + 1];
                for (int i = 128 * window + second.swbOffset[k]; i < end; ++i)
                    right[i] = scale * left[i];
            }
        }
    }
    const int channel = element.firstChannel + 1;
    if (!allMidSide || channel >= 8) return;
    ++counters_.intensityAllMidSide;
    // The marks are flags, so a long band touched by several short windows still counts once per
    // call.
    for (int b = 0; b < kMaxBands; ++b)
        intensityAllMidSideBands_[channel][b] += markedLongBand[b] ? 1 : 0;
}

// Fills a band with random lines whose squares sum to 2^(energyValue / 2) whatever its width; a
// value of 8 gives 16. The state is advanced in place by one step per line, also when muted, so
// muting does not shift the sequence.
void CDecoder::generateNoiseBand(uint32_t& state, float* lines, int size, int energyValue) {
    // Brings the expected sum of squares close to 1; the exact sum is divided out below.
    const float a = static_cast<float>(1.0 / std::sqrt(size * kNoiseMeanSquare));
    float energy = 0.0f;
    for (int i = 0; i < size; ++i) {
        state = state * kLcgMultiplier + kLcgIncrement;
        const float x = static_cast<float>(static_cast<int32_t>(state)) * a;
        lines[i] = x;
        energy += x * x;
    }
    // Also keeps the division below from seeing a zero energy, as an empty band would give.
    if (!(energy > 0.0f) || noiseMuted_) {  // all draws zero, or muted: leave the band silent
        for (int i = 0; i < size; ++i) lines[i] = 0.0f;
        return;
    }
    const float scale = powerOfTwoQuarter(energyValue) / std::sqrt(energy);
    for (int i = 0; i < size; ++i) lines[i] *= scale;
}

// Shared bands replay states saved by the first channel, so a pair's first channel must be
// processed before its second.
void CDecoder::applyNoise(const AacChannelStream& cs, float* spectrum, int channel) {
    const AacBandLayout longLayout = longBands(sfIndex_);
    bool noisyLongBand[kMaxBands] = {};
    int window = 0;
    for (int g = 0; g < cs.numWindowGroups; ++g) {
        for (int w = 0; w < cs.windowGroupLength[g]; ++w, ++window) {
            for (int k = 0; k < cs.maxSfb; ++k) {
                const int cb = cs.sfbCb[g][k];
                if (cb != kNoiseBook && cb != kNoiseSharedBook) continue;
                const int size = cs.swbOffset[k + 1] - cs.swbOffset[k];
                float* lines = spectrum + 128 * window + cs.swbOffset[k];
                markLongBands(cs, k, longLayout, noisyLongBand);
                if (cb == kNoiseBook) {
                    // Saved before drawing: in a long window, the second channel's band k then
                    // starts from the same state and draws the same values, scaled to its own
                    // energy.
                    savedNoise_[k] = noiseState_;
                    generateNoiseBand(noiseState_, lines, size, cs.sf[g][k]);
                } else {
                    generateNoiseBand(savedNoise_[k], lines, size, cs.sf[g][k]);
                }
            }
        }
    }
    if (channel < 8) {
        for (int b = 0; b < kMaxBands; ++b) noiseBands_[channel][b] += noisyLongBand[b] ? 1 : 0;
    }
    // The next call starts from a fresh state, while savedNoise_ stays as it is for the pair's
    // second channel.
    reseedNoise();
}

// Runs an all-pole filter along frequency in each window. Filters are laid from the top band
// downwards: with numSwb 49 and lengths 20 and 15, they cover bands 29 to 48 and 14 to 28.
// tnsDataPresent is not consulted, so filterCount must be 0 where no filter applies, unless the
// caller tests the flag.
void CDecoder::applyTns(const AacChannelStream& cs, float* spectrum) {
    const bool isShort = cs.windowSequence == kEightShort;
    const int maxOrder = isShort ? kTnsMaxOrderShort : kTnsMaxOrderLong;
    const int tnsBands = isShort ? tnsMaxBandsShort(sfIndex_) : tnsMaxBandsLong(sfIndex_);
    const int maxBand = cs.maxSfb < tnsBands ? cs.maxSfb : tnsBands;
    const AacTnsData& tns = cs.tns;
    for (int w = 0; w < cs.numWindows; ++w) {
        int top = cs.numSwb;
        for (int f = 0; f < tns.filterCount[w]; ++f) {
            const int bottom = top - tns.length[w][f] > 0 ? top - tns.length[w][f] : 0;
            const int order = tns.order[w][f] < maxOrder ? tns.order[w][f] : maxOrder;
            if (order > 0) {
                // Clamping both ends leaves a filter that lies wholly above maxBand with an empty
                // range, which is then skipped.
                const int start = cs.swbOffset[bottom < maxBand ? bottom : maxBand];
                const int end = cs.swbOffset[top < maxBand ? top : maxBand];
                if (end > start) {
                    // Reflection coefficients to a direct-form predictor (step-up recursion).
                    float a[kMaxTnsOrder + 1] = {1.0f};
                    float b[kMaxTnsOrder + 1];
                    for (int m = 1; m <= order; ++m) {
                        const float k = tns.coef[w][f][m - 1];
                        // Goes through b because a[i] and a[m - i] are both still needed
                        // unmodified. Coefficients 0.5 and 0.25 give a[1] = 0.5 + 0.25 * 0.5 =
                        // 0.625 and a[2] = 0.25.
                        for (int i = 1; i < m; ++i) b[i] = a[i] + k * a[m - i];
                        for (int i = 1; i < m; ++i) a[i] = b[i];
                        a[m] = k;
                    }
                    float state[kMaxTnsOrder] = {};
                    const int count = end - start;
                    // A set direction filters from the highest line down to the lowest.
                    const int step = tns.direction[w][f] ? -1 : 1;
                    float* x = spectrum + 128 * w + (step < 0 ? end - 1 : start);
                    for (int n = 0; n < count; ++n, x += step) {
                        float y = *x;
                        // state holds earlier outputs, newest first, which makes the filter
                        // recursive: with a[1] = 0.5, input 1, 0, 0 becomes 1, -0.5, 0.25.
                        for (int i = 0; i < order; ++i) y -= a[i + 1] * state[i];
                        for (int i = order - 1; i > 0; --i) state[i] = state[i - 1];
                        state[0] = y;
                        *x = y;
                    }
                }
            }
            // Moves down even when the filter was skipped, because the next one's length is
            // counted from here.
            top = bottom;
        }
    }
}

// Returns the payload bytes used, which parseFillElement subtracts from its count. n starts at 1
// for the byte made up of the caller's four type bits and the four presence flags; the shortest
// payload, with one gain, returns 2.
int CDecoder::parseDynamicRangeInfo(AacBitReader& reader) {
    AacDrcState& d = drc_;
    int n = 1;
    d.present = true;
    d.numBands = 1;
    if (reader.read(1)) {  // pce_tag_present
        d.pceInstanceTag = static_cast<int>(reader.read(4));
        reader.skip(4);
        ++n;
    }
    d.excludedChannelsPresent = static_cast<int>(reader.read(1));
    if (d.excludedChannelsPresent) {
        int group = 0;
        int more;
        do {
            for (int i = 0; i < 7; ++i) {
                const uint8_t bit = static_cast<uint8_t>(reader.read(1));
                // Bits beyond the 64 mask entries are still read, to keep the reader in step, but
                // dropped.
                if (group * 7 + i < 64) d.excludeMask[group * 7 + i] = bit;
            }
            more = static_cast<int>(reader.read(1));
            ++group;
            ++n;
        } while (more && !reader.overrun());
    }
    if (reader.read(1)) {  // drc_bands_present
        const int increment = static_cast<int>(reader.read(4));
        reader.skip(4);  // drc_interpolation_scheme
        ++n;
        // One band plus an increment of 0 to 15, so bandTop and the gain arrays need room for 16.
        d.numBands += increment;
        for (int i = 0; i < d.numBands; ++i) {
            d.bandTop[i] = static_cast<int>(reader.read(8));
            ++n;
        }
    }
    if (reader.read(1)) {  // prog_ref_level_present
        d.progRefLevel = static_cast<int>(reader.read(7));
        reader.skip(1);
        ++n;
    }
    // Runs at least once: without a band table, numBands is 1 and a single gain follows.
    for (int i = 0; i < d.numBands; ++i) {
        d.dynRngSgn[i] = static_cast<int>(reader.read(1));
        d.dynRngCtl[i] = static_cast<int>(reader.read(7));
        ++n;
    }
    return n;
}

int CDecoder::parseFillElement(AacBitReader& reader) {
    int count = static_cast<int>(reader.read(4));
    // 15 is an escape: a following byte of 0 gives 14, 1 gives 15 and 255 gives 269.
    if (count == 15) count += static_cast<int>(reader.read(8)) - 1;
    while (count > 0 && !reader.overrun()) {
        const int type = static_cast<int>(reader.read(4));
        if (type == kExtensionDynamicRange) {
            count -= parseDynamicRangeInfo(reader);
        } else {
            // Four bits of the first byte went to the type, so a count of 3 leaves 4 + 16 = 20
            // bits. The loop condition keeps count - 1 from going negative before the cast.
            reader.skip(4 + 8 * static_cast<size_t>(count - 1));
            count = 0;
        }
    }
    // Returned after an overrun too, so the caller has to ask the reader whether the data ran out.
    return 0;
}

}  // namespace dulaudiodecoder
