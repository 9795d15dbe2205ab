#pragma once
// The AAC-LC decoder core: MPEG-4/MPEG-2 AAC Low Complexity access units to interleaved 16-bit
// PCM. One object decodes one stream; it is used by one thread at a time and takes no locks.
//
// Calling order: aacCoreCreate; initFromStream (ADTS) or initFromAudioSpecificConfig (raw
// units); then decodeFrame per access unit; aacCoreDestroy. Every input comes with its byte
// count and no operation reads outside it.
//
// Decoded: LC with single-channel, channel-pair and LFE elements, all spectral codebooks, pulse
// data, mid/side, intensity, noise substitution, TNS, sine and KBD windows, data stream,
// program configuration and fill elements. Parsed and ignored: DRC, SBR and other extension
// payloads, LTP syntax, CRC words. Refused: coupling channels, gain control, Main prediction,
// every object type other than LC.

#include <cstddef>
#include <cstdint>

namespace dulaudiodecoder {

// Per-frame error codes of AacFrameInfo::error.
enum AacCoreError : int32_t {
    kAacOk = 0,
    kAacGainControl = 1,
    kAacPulseInShortOrChannelMismatch = 2,
    kAacInvalidCodebook = 3,
    kAacNegativeScaleFactor = 4,
    kAacNoSyncWord = 5,  // kept for its text; no operation raises it
    kAacCoupling = 6,
    kAacMainPrediction = 7,
    kAacAdifError = 8,
    // Too many elements or channels in a block, or a malformed / truncated block.
    kAacBlockFailure = 666,
};

// Six 32-bit words; the defaults are those reset() sets.
struct AacDecoderConfig {
    int32_t reserved = 0;      // carried, unused
    int32_t downsampling = 1;  // only changes the reported sample counts
    int32_t upsampling = 1;
    int32_t objectType = 1;  // profile value (object type minus 1)
    int32_t defaultSampleRate = 44100;
    int32_t outputFormat = 1;  // 1 = signed 16-bit, the only format decoded
};

// Bytes of the last data stream element kept per access unit (255 + 255).
constexpr int kAacDseCapacity = 512;

struct AacFrameInfo {
    int32_t bytesConsumed;  // input bytes used by the unit; 0 after a failed frame
    int32_t samples;        // PCM samples delivered, all channels together
    int32_t channels;
    int32_t sampleRate;
    int32_t error;  // AacCoreError
    int32_t reserved;
    int32_t frameLength;  // samples per channel and block
    uint8_t dseData[kAacDseCapacity];
    int32_t dseBytes;
};

// Chooses the seed of each new decoder's noise generator (noise substitution). The default
// draws from the clock and a process counter, so decoded noise differs from run to run; tests
// install a constant. Called from whatever thread creates a decoder; must be thread-safe.
using AacNoiseSeedHook = uint32_t (*)();
// Installs `hook` (null restores the default); returns the previous hook.
AacNoiseSeedHook setAacNoiseSeedHook(AacNoiseSeedHook hook);

class IDecoder {
public:
    virtual ~IDecoder() = default;
    // Text of an error code; "Unknown error" for codes without one.
    virtual const char* errorText(int code) = 0;
    virtual int reset() = 0;
    virtual AacDecoderConfig* configuration() = 0;
    virtual int setConfiguration(const AacDecoderConfig* config) = 0;
    virtual void release() = 0;
    // Decodes one access unit of `size` bytes (for ADTS: the bytes behind the header).
    // Returns the interleaved PCM (info->samples values), owned by the decoder until the next
    // call. A failed frame yields a full frame of silence and its code in info->error.
    virtual const int16_t* decodeFrame(AacFrameInfo* info, const uint8_t* data, size_t size) = 0;
    // Zeroes the overlap buffers, the previous window shapes and the saved noise states (seek):
    // the next frame decodes as the first of a stream would.
    virtual void flush() = 0;
    virtual int initFromAudioSpecificConfig(const uint8_t* data, uint32_t size, int* sampleRate,
                                            int* channels, int* frameLength) = 0;
    virtual int initFromStream(const uint8_t* data, uint32_t size, int* headerBytes,
                               int* moreNeeded, int* adtsFrameBytes, int* sampleRate, int* channels,
                               int* frameLength, int* status) = 0;
    virtual int parseAdtsHeader(const uint8_t* data, uint32_t size, int* headerBytes,
                                int* moreNeeded, int* adtsFrameBytes) = 0;
    virtual int frameBytes(AacFrameInfo* info, const uint8_t* data, size_t size) = 0;
    virtual int frameLength() = 0;
    virtual int rawBlocksPerFrame() = 0;
    virtual int isNotAdif() = 0;
    virtual void resetSync() = 0;
    virtual int streamKind() = 0;  // 0 ADIF, 1 ADTS, 2 raw
    virtual int blockCrcEnabled() = 0;
    virtual int adtsPayloadBytes() = 0;
    // Parses the unit completely without decoding audio; returns the bytes it uses, 0 on error.
    virtual int measureFrame(AacFrameInfo* info, const uint8_t* data, size_t size) = 0;
};

// Makes a decoder (already reset) into *out: 0, or -1 when memory runs out.
int aacCoreCreate(IDecoder** out);
// Releases and deletes *holder's decoder and clears the holder; null holder: 0.
int aacCoreDestroy(IDecoder** holder);

}  // namespace dulaudiodecoder
