// The raw data block loop of the AAC-LC decoder core: elements, dequantisation, the per-block
// checks, the hand-over to the spectral tools and the filter bank, and failed frames.
#include <cmath>
#include <cstring>
#include <new>

#include "player/aac/aac_band_tables.h"
#include "player/aac/aac_decoder_core.h"
#include "player/aac/aac_filter_bank.h"
#include "player/aac/aac_program_config.h"

namespace dulaudiodecoder {
namespace {

// Quantised magnitudes reach 8191 through escapes plus 15 from a pulse.
constexpr int kPow43Size = 8192 + 16;
// The signed table holds -|q|^(4/3) below its centre, so dequantising needs no branch.
constexpr int kSignedPow43Size = 2 * kPow43Size - 1;
constexpr int kGainTableSize = 200;
// Scale factor 100 gives a gain of 1, and every 4 steps double it: 104 gives 2, 96 gives 0.5.
constexpr int kGainOffset = 100;
constexpr int kLfeLines = 12;

// The power table is addressed from its centre, so a signed value is its own index: pow43[8] is
// about 16 and pow43[-8] about -16. The pointer refers to this object's own array, so a copied
// object would still point into the original.
struct DequantTables {
    float signedPow43[kSignedPow43Size];
    float gain[kGainTableSize];
    const float* pow43 = signedPow43 + kPow43Size - 1;  // pow43[q] for |q| < kPow43Size
    DequantTables() {
        for (int i = 0; i < kPow43Size; ++i) {
            const float v = static_cast<float>(std::pow(i, 4.0 / 3.0));
            signedPow43[kPow43Size - 1 + i] = v;
            signedPow43[kPow43Size - 1 - i] = -v;
        }
        for (int j = 0; j < kGainTableSize; ++j) {
            gain[j] = static_cast<float>(std::pow(2.0, (j - kGainOffset) / 4.0));
        }
    }
};

const DequantTables& dequantTables() {
    static const DequantTables t;
    return t;
}

// Scale factors outside 0 to 199 use the same formula directly, so the table limits speed and not
// range.
float scaleOf(int sf) {
    if (sf >= 0 && sf < kGainTableSize) return dequantTables().gain[sf];
    return static_cast<float>(std::pow(2.0, (sf - kGainOffset) / 4.0));
}

}  // namespace

// Downsampling takes precedence: a factor of 2 or more also resets the stored upsampling to 1, so
// this call can change the configuration. With downsampling 1 and upsampling 2 the result is twice
// kFrameSamples.
int CDecoder::samplesPerBlock() {
    if (config_.downsampling <= 1)
        return kFrameSamples * (config_.upsampling > 1 ? config_.upsampling : 1);
    config_.upsampling = 1;
    return kFrameSamples / config_.downsampling;
}

// The buffer grows but never shrinks. Growing may move it, so output_.data() has to be fetched
// after this call, and pointers returned for earlier frames may no longer be valid.
bool CDecoder::ensureOutput(size_t samples) {
    if (output_.size() >= samples) return true;
    try {
        output_.resize(samples);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Scales each coded band by its own gain. Long blocks go straight into the spectrum; eight-short
// blocks are built in a local buffer, because their lines arrive grouped by band and still have to
// be sorted into windows.
void CDecoder::dequantize(const AacChannelStream& cs, const int16_t* quant, float* spectrum) {
    const DequantTables& t = dequantTables();
    float grouped[kFrameSamples];
    float* dest = cs.windowSequence == kEightShort ? grouped : spectrum;
    std::memset(dest, 0, sizeof(float) * kFrameSamples);
    int windowStart = 0;
    for (int g = 0; g < cs.numWindowGroups; ++g) {
        const int base = 128 * windowStart;
        for (int k = 0; k < cs.maxSfb; ++k) {
            const int cb = cs.sfbCb[g][k];
            // These bands have no quantised lines to scale and keep the zeros set above.
            if (cb == kZeroBook || cb >= kNoiseBook) continue;
            const float gain = scaleOf(cs.sf[g][k]);
            const int end = base + cs.sectSfbOffset[g][k + 1];
            // The parser bounds magnitudes to 8191 plus a pulse of 15: always inside the table.
            const float* pow43 = t.pow43;
            for (int i = base + cs.sectSfbOffset[g][k]; i < end; ++i)
                dest[i] = pow43[quant[i]] * gain;
        }
        windowStart += cs.windowGroupLength[g];
    }
    if (cs.windowSequence != kEightShort) return;
    // Grouped, band-interleaved order to window order.
    windowStart = 0;
    for (int g = 0; g < cs.numWindowGroups; ++g) {
        const int base = 128 * windowStart;
        // Runs over all bands, not just those below maxSfb: for short blocks the spectrum itself
        // was not cleared, so the zero bands must be copied too or lines of an earlier block would
        // remain.
        for (int k = 0; k < cs.numSwb; ++k) {
            const int width = cs.swbOffset[k + 1] - cs.swbOffset[k];
            const float* src = grouped + base + cs.sectSfbOffset[g][k];
            for (int w = 0; w < cs.windowGroupLength[g]; ++w) {
                std::memcpy(spectrum + 128 * (windowStart + w) + cs.swbOffset[k], src + w * width,
                            sizeof(float) * static_cast<size_t>(width));
            }
        }
        windowStart += cs.windowGroupLength[g];
    }
}

int CDecoder::readDataStreamElement(AacBitReader& reader, AacFrameInfo* info) {
    reader.skip(4);  // element_instance_tag
    const int align = static_cast<int>(reader.read(1));
    int count = static_cast<int>(reader.read(8));
    // A count of 255 announces a second byte to add, so the largest element has 255 + 255 = 510
    // bytes.
    if (count == 255) count += static_cast<int>(reader.read(8));
    if (align) reader.byteAlign();
    // Checked before the copy, so a truncated element writes nothing to info. An empty element
    // leaves the bytes of an earlier one in place, while a later non-empty one overwrites them
    // from the start.
    if (reader.bitsLeft() < static_cast<size_t>(count) * 8) return kAacBlockFailure;
    for (int i = 0; i < count; ++i) info->dseData[i] = static_cast<uint8_t>(reader.read(8));
    if (count > 0) info->dseBytes = count;
    return 0;
}

// Works in two phases. The first parses all elements up to the end marker and dequantises each
// into the spectrum slot of its channel; the second applies the stereo tools, noise and TNS,
// synthesises each channel and interleaves the PCM. The channel states are touched in the second
// phase alone, so an error returned while parsing leaves the overlap as it was. With measure set,
// the first phase runs without dequantising and the second not at all.
int CDecoder::decodeBlock(AacBitReader& reader, AacFrameInfo* info, int block, int blocks,
                          bool measure) {
    int elements = 0;
    int channels = 0;
    for (;;) {
        if (reader.overrun()) return kAacBlockFailure;
        const int id = static_cast<int>(reader.read(3));
        if (id == kEnd) break;
        if (channels >= kMaxBlockChannels || elements >= kMaxBlockElements) return kAacBlockFailure;
        int rc = 0;
        switch (id) {
            case kSce:
            case kLfe: {
                AacElement& el = elements_[elements];
                el.id = id;
                el.firstChannel = channels;
                el.secondChannel = -1;
                el.tag = static_cast<int>(reader.read(4));
                el.commonWindow = 0;
                el.cs[0].msMaskPresent = 0;
                rc = parseChannelStream(reader, el.cs[0], sfIndex_, profile_, false, quant_[0]);
                if (rc) return rc;
                if (!measure) {
                    // An LFE channel keeps its lowest 12 lines; the rest are zeroed before
                    // dequantising.
                    if (id == kLfe)
                        std::memset(quant_[0] + kLfeLines, 0,
                                    sizeof(int16_t) * (kFrameSamples - kLfeLines));
                    dequantize(el.cs[0], quant_[0],
                               &spectra_[static_cast<size_t>(channels) * kFrameSamples]);
                }
                channels += 1;
                ++elements;
                break;
            }
            case kCpe: {
                AacElement& el = elements_[elements];
                el.id = id;
                el.firstChannel = channels;
                el.secondChannel = channels + 1;
                el.tag = static_cast<int>(reader.read(4));
                el.commonWindow = static_cast<int>(reader.read(1));
                // The element objects are reused from block to block. Without a common window no
                // mask is parsed, and a leftover one would switch mid/side on for this pair.
                el.cs[0].msMaskPresent = 0;
                if (el.commonWindow) {
                    if ((rc = parseIcsInfo(reader, el.cs[0], sfIndex_, profile_, true)) != 0)
                        return rc;
                    if ((rc = parseMsMask(reader, el.cs[0])) != 0) return rc;
                    // With a common window the window data and the mask are sent once. The copy
                    // has to precede the channel streams, which are then parsed as sharing that
                    // window data.
                    el.cs[1] = el.cs[0];
                }
                const bool common = el.commonWindow != 0;
                if ((rc = parseChannelStream(reader, el.cs[0], sfIndex_, profile_, common,
                                             quant_[0])) != 0)
                    return rc;
                if ((rc = parseChannelStream(reader, el.cs[1], sfIndex_, profile_, common,
                                             quant_[1])) != 0)
                    return rc;
                if (!measure) {
                    dequantize(el.cs[0], quant_[0],
                               &spectra_[static_cast<size_t>(channels) * kFrameSamples]);
                    dequantize(el.cs[1], quant_[1],
                               &spectra_[static_cast<size_t>(channels + 1) * kFrameSamples]);
                }
                channels += 2;
                ++elements;
                break;
            }
            case kCce:
                return kAacCoupling;
            case kDse:
                if ((rc = readDataStreamElement(reader, info)) != 0) return rc;
                break;
            case kPce: {
                // Parsed into a throwaway object to move the reader past it; the configured
                // channel count does not change.
                AacProgramConfig discarded;
                parseProgramConfig(reader, discarded, true);
                break;
            }
            case kFil:
                parseFillElement(reader);
                break;
            default:
                break;
        }
    }
    reader.byteAlign();
    const uint32_t fixed = sync_.peeked;
    // A checksum follows each block when an ADTS frame holds several blocks and its
    // protection-absent bit, bit 12 of the peeked header, is 0. Reading it also brings the reader
    // to the start of the next block.
    if (adts_ && blockCrc_ && blocks > 1 && ((fixed >> 12) & 1) == 0) {
        sync_.blockCrc = static_cast<int>(reader.read(16));
    }
    // The test inside the loop runs before each element id, so this one catches input that ended
    // in the last element, the end marker or the checksum.
    if (reader.overrun()) return kAacBlockFailure;
    if (measure) return 0;
    // Measuring has returned by now, so a frame with an unexpected channel count can still be
    // measured but not decoded.
    if (channels != configuredChannels_) return kAacPulseInShortOrChannelMismatch;

    const int perBlock = samplesPerBlock();
    info->samples += channels * perBlock;
    info->channels = channels;
    info->frameLength = kFrameSamples;
    // Reserves room for all blocks of the frame at once, and for two channels even when the stream
    // is mono: a mono frame of one block gets 2 * kFrameSamples.
    const size_t needed = static_cast<size_t>(blocks) *
                          static_cast<size_t>(channels < 2 ? 2 : channels) * kFrameSamples;
    if (!ensureOutput(needed)) return kAacBlockFailure;

    const float* blockOut[kMaxBlockChannels + 2];
    for (int e = 0; e < elements; ++e) {
        AacElement& el = elements_[e];
        const int count = el.id == kCpe ? 2 : 1;
        float* first = &spectra_[static_cast<size_t>(el.firstChannel) * kFrameSamples];
        if (el.id == kCpe) {
            float* second = first + kFrameSamples;
            if (el.cs[0].msMaskPresent == 1 || el.cs[0].msMaskPresent == 2) ++counters_.midSide;
            if (el.cs[1].intensityFlag) ++counters_.intensity;
            // Both stereo tools need the two spectra as dequantised, so they run before the
            // per-channel loop below, where noise and TNS change each channel separately.
            applyMidSide(el, first, second);
            applyIntensity(el, first, second);
        }
        for (int c = 0; c < count; ++c) {
            const int ch = el.firstChannel + c;
            AacChannelState& state = channels_[ch];
            // Buffers are allocated when a channel is first used. The zeroed overlap makes its
            // first block join onto silence.
            if (state.overlap.empty()) {
                try {
                    state.overlap.assign(kFrameSamples, 0.0f);
                    state.time.assign(2 * kFrameSamples, 0.0f);
                } catch (const std::bad_alloc&) {
                    return kAacBlockFailure;
                }
            }
            const AacChannelStream& cs = el.cs[c];
            float* spectrum = first + c * kFrameSamples;
            ++counters_.blocks;
            if (cs.windowSequence == kEightShort) ++counters_.shortWindows;
            if (cs.windowShape != state.previousShape) ++counters_.shapeSwitches;
            if (cs.windowShape == 1) ++counters_.kbdWindows;
            if (cs.tnsDataPresent) ++counters_.tns;
            if (cs.pulseDataPresent) ++counters_.pulses;
            if (cs.noiseFlag) {
                ++counters_.noise;
                // Noise goes in before the TNS filter, so the filter shapes the noise bands as
                // well.
                applyNoise(cs, spectrum, ch);
            }
            if (cs.tnsDataPresent) applyTns(cs, spectrum);
            synthesizeBlock(cs.windowSequence, cs.windowShape, state.previousShape, spectrum,
                            state.overlap.data(), state.time.data());
            // Updated only after synthesis, which needs the shape of the preceding block for the
            // rising half of the window. This block's shape governs the rise of the next one.
            state.previousShape = cs.windowShape;
            blockOut[ch] = state.time.data();
        }
    }
    // Blocks lie one after another in the output: in stereo, block 1 starts at sample 2 *
    // kFrameSamples.
    interleaveToPcm16(blockOut, channels, kFrameSamples,
                      output_.data() + static_cast<size_t>(block) * channels * kFrameSamples);
    // Counts decoded blocks, so an ADTS frame with 4 blocks adds 4.
    ++frameCounter_;
    return 0;
}

// Follows the same precedence as samplesPerBlock(): 48000 Hz with downsampling 2 gives 24000,
// whatever the upsampling factor says.
int CDecoder::outputRate() {
    int rate = sampleRateOfIndex(sfIndex_);
    if (config_.downsampling >= 2) {
        rate /= config_.downsampling;
    } else if (config_.upsampling >= 2) {
        rate *= config_.upsampling;
    }
    return rate;
}

// Replaces the whole frame with silence of the expected length for the configured channels,
// including any blocks already decoded. ADIF streams report one common error code. If the buffer
// cannot grow, samples is 0 and the returned pointer must not be read.
const int16_t* CDecoder::failFrame(AacFrameInfo* info, int code, int blocks) {
    info->sampleRate = outputRate();
    info->bytesConsumed = 0;
    info->channels = configuredChannels_;
    info->samples = samplesPerBlock() * blocks * configuredChannels_;
    info->error = adif_ ? kAacAdifError : code;
    const size_t samples = static_cast<size_t>(info->samples);
    if (!ensureOutput(samples)) {
        info->samples = 0;
        return output_.data();
    }
    if (samples > 0) std::memset(output_.data(), 0, samples * sizeof(int16_t));
    return output_.data();
}

const int16_t* CDecoder::runFrame(AacFrameInfo* info, const uint8_t* data, size_t size,
                                  bool measure) {
    std::memset(info, 0, sizeof(*info));
    AacBitReader reader(data, size);
    int blocks = 1;
    if (adts_) {
        // The 2-bit header field holds the number of blocks minus one, so a value of 3 means 4
        // blocks.
        blocks = static_cast<int>(sync_.variable & 3) + 1;
        if (sync_.headerBits == 18 && ((sync_.peeked >> 15) & 1) == 0) reader.skip(2);
    }
    // Tested after the block count is known, so the silence covers every block of the frame. When
    // measuring, null data leaves info all zero, with no error code set.
    if (!data) return measure ? nullptr : failFrame(info, kAacBlockFailure, blocks);
    for (int b = 0; b < blocks; ++b) {
        int rc;
        // Exceptions from the block decoder become an ordinary block failure and do not reach the
        // caller.
        try {
            rc = decodeBlock(reader, info, b, blocks, measure);
        } catch (...) {
            rc = kAacBlockFailure;
        }
        if (rc != 0) {
            if (measure) {
                info->bytesConsumed = 0;
                info->samples = 0;
                info->channels = 0;
                info->error = rc;
                return nullptr;
            }
            return failFrame(info, rc, blocks);
        }
    }
    // Measuring rounds a partial byte up and decoding rounds it down: 803 bits count as 101 bytes
    // measured but 100 decoded.
    info->bytesConsumed =
        static_cast<int>(measure ? (reader.bitsRead() + 7) / 8 : reader.bitsRead() / 8);
    info->sampleRate = outputRate();
    return output_.data();
}

const int16_t* CDecoder::decodeFrame(AacFrameInfo* info, const uint8_t* data, size_t size) {
    if (!info) return nullptr;
    return runFrame(info, data, size, false);
}

// Returns the byte length of the frame, or 0 if parsing fails. The info argument is optional; a
// local one takes its place. No PCM is written, but the parsed element data of the preceding block
// is overwritten.
int CDecoder::measureFrame(AacFrameInfo* info, const uint8_t* data, size_t size) {
    AacFrameInfo local;
    AacFrameInfo* target = info ? info : &local;
    runFrame(target, data, size, true);
    return target->bytesConsumed;
}

}  // namespace dulaudiodecoder
