/*
 * Turns the bits of one AAC channel into side information in an AacChannelStream and 1024
 * quantised spectral lines. parseChannelStream drives the stages in bitstream order: window
 * layout, codebook sections, scale factors, pulses, noise-shaping filters, then the Huffman-coded
 * lines. The order is fixed, because each stage starts where the last one left the shared bit
 * reader and uses fields that earlier ones stored in the struct. With a common window,
 * parseIcsInfo must have filled the layout beforehand. After an error code the struct may be half
 * filled.
 */
#include "player/aac/aac_channel_stream.h"

#include <cmath>
#include <cstring>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_decoder.h"
#include "player/aac/aac_huffman_decoder.h"

namespace dulaudiodecoder {
namespace {

// Scale-factor deltas are coded around this index of the scale-factor book.
constexpr int kScaleFactorCentre = 60;
// First noise energy of a channel stream: a 9-bit value around 256 added to global_gain - 90.
constexpr int kNoiseStartBits = 9;
constexpr int kNoiseStartOffset = 256;
constexpr int kNoiseEnergyOffset = 90;
// Escape words of book 11 have at most 12 bits (magnitudes up to 8191); longer prefixes
// cannot come from a valid encoder and would overflow the 16-bit lines.
constexpr int kMaxEscapeBits = 12;
constexpr int kEscapeValue = 16;

// TNS reflection coefficients by coef_res (0: 3 bits, 1: 4 bits), index -8..7 at [i + 8].
struct TnsTables {
    float coef[2][16];
    TnsTables() {
        const double halfPi = std::acos(-1.0) / 2.0;
        for (int res = 0; res < 2; ++res) {
            const int bits = res + 3;
            // The half step keeps the sine's argument short of 90 degrees for every index the
            // stream can code, so no coefficient reaches 1 in magnitude, which a stable filter
            // needs. With 4 bits, 7 gives 7 / 7.5 of 90 degrees and -8 gives 8 / 8.5 of it.
            const double pos = ((1 << (bits - 1)) - 0.5) / halfPi;
            const double neg = ((1 << (bits - 1)) + 0.5) / halfPi;
            for (int i = -8; i < 8; ++i) {
                coef[res][i + 8] = static_cast<float>(std::sin(i / (i >= 0 ? pos : neg)));
            }
        }
    }
};

const TnsTables& tnsTables() {
    static const TnsTables t;
    return t;
}

// Steps over exactly the bits the data occupies, so that the fields behind it are read from the
// right place: with maxSfb 49 that is 14 + 40 = 54 bits.
int readLtpData(AacBitReader& reader, int maxSfb) {
    reader.skip(11 + 3);  // ltp_lag, ltp_coef: kept by nothing, long-term prediction is not run
    const int bands = maxSfb < 40 ? maxSfb : 40;
    reader.skip(static_cast<size_t>(bands));
    return 0;
}

int parseSectionData(AacBitReader& reader, AacChannelStream& cs) {
    const int lenBits = cs.windowSequence == kEightShort ? 3 : 5;
    const uint32_t escape = (1u << lenBits) - 1;
    for (int g = 0; g < cs.numWindowGroups; ++g) {
        int k = 0;
        int sections = 0;
        while (k < cs.maxSfb) {
            // A section may have length 0 and leave k where it is, and reads past the end return
            // zeros, which look just like that. These two limits are what ends the loop then.
            if (reader.overrun() || ++sections > kMaxSectionsPerGroup) return kAacBlockFailure;
            const int cb = static_cast<int>(reader.read(4));
            int length = 0;
            uint32_t inc;
            do {
                // A length is a sum of increments, and one equal to the escape value says another
                // follows: with 5 bits, 35 is coded as 31, 4 and 31 as 31, 0. The sum stops
                // growing once it passes maxSfb, and the check below then rejects it.
                inc = reader.read(lenBits);
                length += static_cast<int>(inc);
            } while (inc == escape && length <= cs.maxSfb);
            if (k + length > cs.maxSfb) return kAacBlockFailure;
            for (int i = k; i < k + length; ++i) cs.sfbCb[g][i] = static_cast<uint8_t>(cb);
            k += length;
        }
        // Bands above maxSfb carry no section, so they are set to the zero book rather than left
        // with what the struct held before.
        for (int i = cs.maxSfb; i < kMaxBands; ++i) cs.sfbCb[g][i] = kZeroBook;
    }
    return 0;
}

// Keeps three running values, one each for noise energy, intensity position and ordinary scale
// factors. A delta applies to the last band of its own kind, whatever lies between, and book index
// 60 means no change.
int parseScaleFactors(AacBitReader& reader, AacChannelStream& cs) {
    cs.noiseFlag = false;
    cs.intensityFlag = false;
    int scale = cs.globalGain;
    int noiseEnergy = cs.globalGain - kNoiseEnergyOffset;
    int position = 0;
    bool firstNoise = true;
    for (int g = 0; g < cs.numWindowGroups; ++g) {
        for (int k = 0; k < cs.maxSfb; ++k) {
            switch (cs.sfbCb[g][k]) {
                case kZeroBook:
                    cs.sf[g][k] = 0;
                    break;
                case kReservedBook:
                    return kAacInvalidCodebook;
                case kNoiseBook:
                    cs.noiseFlag = true;
                    if (firstNoise) {
                        // With a global gain of 200 the energy starts at 110; a first value of 300
                        // makes it 110 + 300 - 256 = 154, and a following book index of 58 makes
                        // it 152.
                        noiseEnergy +=
                            static_cast<int>(reader.read(kNoiseStartBits)) - kNoiseStartOffset;
                        firstNoise = false;
                    } else {
                        noiseEnergy += decodeScaleFactor(reader) - kScaleFactorCentre;
                    }
                    cs.sf[g][k] = noiseEnergy;
                    break;
                case kIntensityOutOfPhaseBook:
                case kIntensityInPhaseBook:
                    cs.intensityFlag = true;
                    position += decodeScaleFactor(reader) - kScaleFactorCentre;
                    cs.sf[g][k] = position;
                    break;
                default:
                    scale += decodeScaleFactor(reader) - kScaleFactorCentre;
                    // Only ordinary scale factors are refused below zero; noise energies and
                    // intensity positions may go negative.
                    if (scale < 0) return kAacNegativeScaleFactor;
                    cs.sf[g][k] = scale;
                    break;
            }
        }
    }
    return 0;
}

int parsePulseData(AacBitReader& reader, AacChannelStream& cs) {
    // Holds the number of pulses less one, 0..3 for one to four pulses, which is why the loops
    // over it run to <=.
    cs.numberPulse = static_cast<int>(reader.read(2));
    cs.pulseStartSfb = static_cast<int>(reader.read(6));
    for (int i = 0; i <= cs.numberPulse; ++i) {
        cs.pulseOffset[i] = static_cast<int>(reader.read(5));
        cs.pulseAmp[i] = static_cast<int>(reader.read(4));
    }
    // parseChannelStream looks this band up in swbOffset, so it must be one the table has.
    if (cs.pulseStartSfb >= cs.numSwb) return kAacBlockFailure;
    return 0;
}

void parseTnsData(AacBitReader& reader, AacChannelStream& cs) {
    const bool isShort = cs.windowSequence == kEightShort;
    const int filterBits = isShort ? 1 : 2;
    const int lengthBits = isShort ? 4 : 6;
    const int orderBits = isShort ? 3 : 5;
    AacTnsData& tns = cs.tns;
    for (int w = 0; w < cs.numWindows; ++w) {
        tns.filterCount[w] = static_cast<int>(reader.read(filterBits));
        tns.coefRes[w] = 0;
        // Nothing else is stored for a window without filters, so readers of the struct must check
        // filterCount before length, order or coef.
        if (tns.filterCount[w] == 0) continue;
        tns.coefRes[w] = static_cast<int>(reader.read(1));
        for (int f = 0; f < tns.filterCount[w]; ++f) {
            tns.length[w][f] = static_cast<int>(reader.read(lengthBits));
            const int order = static_cast<int>(reader.read(orderBits));
            tns.order[w][f] = order;
            tns.direction[w][f] = 0;
            tns.coefCompress[w][f] = 0;
            if (order == 0) continue;
            tns.direction[w][f] = static_cast<int>(reader.read(1));
            tns.coefCompress[w][f] = static_cast<int>(reader.read(1));
            // Compression drops a bit from each coefficient but keeps the table of the full
            // resolution. With coefRes 1 and compression, 3 bits are read: raw 6 has its top bit
            // set, becomes 6 - 8 = -2 and picks coef[1][6].
            const int bits = tns.coefRes[w] + 3 - tns.coefCompress[w][f];
            for (int i = 0; i < order; ++i) {
                int v = static_cast<int>(reader.read(bits));
                if (v & (1 << (bits - 1))) v -= 1 << bits;  // two's complement
                tns.coef[w][f][i] = tnsTables().coef[tns.coefRes[w]][v + 8];
            }
        }
    }
}

// Negates v when sign is 1, without a branch (signs of spectral values are coin flips).
inline int applySign(int v, int sign) {
    // For sign 1 this is the two's complement negation: 5 ^ -1 is -6, plus 1 is -5. For sign 0
    // both steps leave v as it is.
    return (v ^ -sign) + sign;
}

// Decodes a codeword of an unsigned book together with the sign bits of its non-zero values,
// which follow it in the same 32-bit window: codewords are at most 16 bits, signs at most 4.
inline const AacSpectralEntry& decodeUnsigned(AacBitReader& reader, const AacSpectralEntry* table,
                                              uint32_t* signs) {
    const uint32_t w = reader.peek32();
    // The first bits index the primary table; an entry with subBits set links to a second table,
    // indexed by the bits that follow. The length in the final entry covers the whole codeword,
    // both parts.
    const AacSpectralEntry* e = &table[w >> (32 - kSpectralPrimaryBits)];
    if (e->subBits != 0) e = &table[e->link + ((w << kSpectralPrimaryBits) >> (32 - e->subBits))];
    // Widened to 64 bits because an entry without non-zero values shifts by 32, which is undefined
    // on a 32-bit type; here it gives 0.
    const uint64_t rest = static_cast<uint32_t>(w << e->length);
    *signs = static_cast<uint32_t>(rest >> (32 - e->nonZero));
    reader.skip(static_cast<size_t>(e->length) + e->nonZero);
    return *e;
}

int readEscape(AacBitReader& reader, int value) {
    // Each leading 1 bit adds one to the width n, a 0 ends the prefix, and n bits follow: 1, 0,
    // 00011 gives n = 5 and 32 + 3 = 35. The smallest magnitude is 16, so 0 is free to signal
    // failure.
    int n = 4;
    while (reader.readBit()) {
        if (++n > kMaxEscapeBits) return 0;
    }
    const int magnitude = (1 << n) + static_cast<int>(reader.read(n));
    return value < 0 ? -magnitude : magnitude;
}

int parseSpectralData(AacBitReader& reader, const AacChannelStream& cs, int16_t* quant) {
    // Bands that are skipped below carry no lines and must read as zero.
    std::memset(quant, 0, 1024 * sizeof(int16_t));
    int windowStart = 0;
    for (int g = 0; g < cs.numWindowGroups; ++g) {
        int16_t* groupLines = quant + 128 * windowStart;
        for (int k = 0; k < cs.maxSfb; ++k) {
            const int cb = cs.sfbCb[g][k];
            // Noise and intensity bands have no coded lines. The reserved book never gets to the
            // lookup, since parseScaleFactors has already failed on it.
            if (cb == kZeroBook || cb >= kNoiseBook) continue;
            const AacSpectralEntry* table = spectralLookup(cb);
            const int end = cs.sectSfbOffset[g][k + 1];
            int16_t* line = groupLines + cs.sectSfbOffset[g][k];
            int16_t* const stop = groupLines + end;
            if (cb <= 2) {  // signed quadruples
                for (; line < stop; line += 4) {
                    const AacSpectralEntry& e = decodeSpectral(reader, table);
                    for (int j = 0; j < 4; ++j) line[j] = e.value[j];
                }
            } else if (cb <= 4) {  // unsigned quadruples, sign bits follow
                for (; line < stop; line += 4) {
                    uint32_t signs;
                    const AacSpectralEntry& e = decodeUnsigned(reader, table, &signs);
                    // The first non-zero value has the highest sign bit. Values 1, 0, 2, 1 with
                    // signs 101 become -1, 0, 2, -1; the zero uses up no bit.
                    int left = e.nonZero;
                    for (int j = 0; j < 4; ++j) {
                        const int nz = e.value[j] != 0;
                        left -= nz;
                        line[j] = static_cast<int16_t>(applySign(
                            e.value[j],
                            static_cast<int>((signs >> left) & static_cast<uint32_t>(nz))));
                    }
                }
            } else if (cb <= 6) {  // signed pairs
                for (; line < stop; line += 2) {
                    const AacSpectralEntry& e = decodeSpectral(reader, table);
                    line[0] = e.value[0];
                    line[1] = e.value[1];
                }
            } else {  // unsigned pairs, sign bits follow; book 11 escapes magnitudes of 16
                for (; line < stop; line += 2) {
                    uint32_t signs;
                    const AacSpectralEntry& e = decodeUnsigned(reader, table, &signs);
                    // The sign of value[0] sits above that of value[1], or in the lowest bit when
                    // value[1] is zero and has none.
                    const int nz1 = e.value[1] != 0;
                    const int nz0 = e.value[0] != 0;
                    int v1 =
                        applySign(e.value[1], static_cast<int>(signs & static_cast<uint32_t>(nz1)));
                    int v0 = applySign(
                        e.value[0], static_cast<int>((signs >> nz1) & static_cast<uint32_t>(nz0)));
                    if (cb == 11) {
                        // Both signs came with the codeword; the escape words follow, first value
                        // first, so these two reads must not be swapped.
                        if (v0 == kEscapeValue || v0 == -kEscapeValue) {
                            if ((v0 = readEscape(reader, v0)) == 0) return kAacBlockFailure;
                        }
                        if (v1 == kEscapeValue || v1 == -kEscapeValue) {
                            if ((v1 = readEscape(reader, v1)) == 0) return kAacBlockFailure;
                        }
                    }
                    line[0] = static_cast<int16_t>(v0);
                    line[1] = static_cast<int16_t>(v1);
                }
            }
        }
        windowStart += cs.windowGroupLength[g];
    }
    return 0;
}

}  // namespace

int parseIcsInfo(AacBitReader& reader, AacChannelStream& cs, int sfIndex, int profile,
                 bool commonWindow) {
    reader.skip(1);  // ics_reserved_bit
    cs.windowSequence = static_cast<int>(reader.read(2));
    cs.windowShape = static_cast<int>(reader.read(1));
    cs.predictorDataPresent = 0;
    cs.ltpDataPresent = 0;
    cs.scaleFactorGrouping = 0;
    if (cs.windowSequence == kEightShort) {
        cs.maxSfb = static_cast<int>(reader.read(4));
        cs.scaleFactorGrouping = static_cast<int>(reader.read(7));
        const AacBandLayout bands = shortBands(sfIndex);
        cs.numWindows = 8;
        cs.numWindowGroups = 1;
        cs.windowGroupLength[0] = 1;
        // Bit 6 stands for window 1 and bit 0 for window 7; a set bit joins the window to the
        // group before it. 1100111 gives groups of 3, 1 and 4 windows.
        for (int w = 0; w < 7; ++w) {
            if (cs.scaleFactorGrouping & (1 << (6 - w))) {
                ++cs.windowGroupLength[cs.numWindowGroups - 1];
            } else {
                cs.windowGroupLength[cs.numWindowGroups++] = 1;
            }
        }
        cs.numSwb = bands.count;
        cs.swbOffset = bands.offset;
        for (int g = 0; g < cs.numWindowGroups; ++g) {
            cs.sectSfbOffset[g][0] = 0;
            for (int k = 0; k < bands.count; ++k) {
                const int width = bands.offset[k + 1] - bands.offset[k];
                // A band of a group holds its lines from all the group's windows: 4 lines wide in
                // a group of 3, it takes 12.
                cs.sectSfbOffset[g][k + 1] =
                    cs.sectSfbOffset[g][k] + width * cs.windowGroupLength[g];
            }
        }
    } else {
        cs.maxSfb = static_cast<int>(reader.read(6));
        cs.predictorDataPresent = static_cast<int>(reader.read(1));
        const AacBandLayout bands = longBands(sfIndex);
        cs.numWindows = 1;
        cs.numWindowGroups = 1;
        cs.windowGroupLength[0] = 1;
        cs.numSwb = bands.count;
        cs.swbOffset = bands.offset;
        for (int k = 0; k <= bands.count; ++k) cs.sectSfbOffset[0][k] = bands.offset[k];
        if (cs.predictorDataPresent) {
            // Prediction data of other profiles is not parsed, and going on without it would
            // misread all that follows.
            if (profile != 3) return kAacMainPrediction;
            cs.ltpDataPresent = static_cast<int>(reader.read(1));
            if (cs.ltpDataPresent) readLtpData(reader, cs.maxSfb);
            if (commonWindow && reader.read(1)) readLtpData(reader, cs.maxSfb);
        }
    }
    // The later stages loop up to maxSfb over offsets filled only up to numSwb, so this has to be
    // settled before they run.
    if (cs.maxSfb > cs.numSwb) return kAacBlockFailure;
    return reader.overrun() ? kAacBlockFailure : 0;
}

int parseMsMask(AacBitReader& reader, AacChannelStream& cs) {
    // Flags are read per band only for the value 1. For other values msUsed stays zero, so a
    // caller must look at msMaskPresent as well.
    cs.msMaskPresent = static_cast<int>(reader.read(2));
    std::memset(cs.msUsed, 0, sizeof(cs.msUsed));
    if (cs.msMaskPresent == 1) {
        for (int g = 0; g < cs.numWindowGroups; ++g) {
            for (int k = 0; k < cs.maxSfb; ++k)
                cs.msUsed[g][k] = static_cast<uint8_t>(reader.read(1));
        }
    }
    return reader.overrun() ? kAacBlockFailure : 0;
}

int parseChannelStream(AacBitReader& reader, AacChannelStream& cs, int sfIndex, int profile,
                       bool commonWindow, int16_t* quant) {
    cs.globalGain = static_cast<int>(reader.read(8));
    int rc;
    if (!commonWindow && (rc = parseIcsInfo(reader, cs, sfIndex, profile, false)) != 0) return rc;
    if ((rc = parseSectionData(reader, cs)) != 0) return rc;
    if ((rc = parseScaleFactors(reader, cs)) != 0) return rc;
    cs.pulseDataPresent = static_cast<int>(reader.read(1));
    if (cs.pulseDataPresent && (rc = parsePulseData(reader, cs)) != 0) return rc;
    cs.tnsDataPresent = static_cast<int>(reader.read(1));
    if (cs.tnsDataPresent) parseTnsData(reader, cs);
    if (reader.read(1)) return kAacGainControl;
    // parseTnsData reports no errors itself; running off the end in it is caught here, before the
    // spectrum is decoded.
    if (reader.overrun()) return kAacBlockFailure;

    int16_t scratch[1024];
    // Without an output buffer the lines are still decoded, into scratch, because only decoding
    // finds where the channel's data ends.
    int16_t* lines = quant ? quant : scratch;
    if ((rc = parseSpectralData(reader, cs, lines)) != 0) return rc;
    if (reader.overrun()) return kAacBlockFailure;

    if (cs.pulseDataPresent) {
        if (cs.windowSequence == kEightShort) return kAacPulseInShortOrChannelMismatch;
        int position = cs.swbOffset[cs.pulseStartSfb];
        for (int i = 0; i <= cs.numberPulse; ++i) {
            position += cs.pulseOffset[i];
            if (position >= 1024) return kAacBlockFailure;
            // The amplitude moves a line away from zero; a line that is zero goes negative.
            lines[position] =
                static_cast<int16_t>(lines[position] > 0 ? lines[position] + cs.pulseAmp[i]
                                                         : lines[position] - cs.pulseAmp[i]);
        }
    }
    return 0;
}

}  // namespace dulaudiodecoder
