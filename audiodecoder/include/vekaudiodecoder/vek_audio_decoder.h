#pragma once
// The spatial audio decoder of vekaudiodecoder: turns a spatial-capture transport stream (a few
// transport channels plus direction metadata) into rendered PCM, binaurally for headphones or
// for a loudspeaker layout, turning the sound field with the listener's head.
//
// Decoders by name (VekAudioDecoder::create):
//   "spac"      transport coded as AAC, decoded through the caller's AudioDecoder
//               (audio_decoder.h); 16-bit output.
//   "spac-raw"  transport as PCM (int16, int24 big-endian or float32 in and out).
//
// Calling order: create -> init (once) -> any number of setOrientation and decode -> destroy.
// A decoder object is used by one thread at a time; the library owns no threads and no locks and
// calls back into the caller only through the supplied AudioDecoder. Nothing is thrown across
// this interface and nothing is logged: every result is one of SpatialDecoderError.
#include <cstdint>

#include "audio_decoder.h"
#include "export.h"

namespace vekaudiodecoder {

// Sample formats at this interface. Interleaved; int16 in native byte order.
enum SpatialPcmFormat {
    kSpatialPcmCoded = 0,    // the coded input of "spac"
    kSpatialPcmInt16 = 1,    // 2 bytes
    kSpatialPcmInt24BE = 2,  // 3 bytes, most significant first, two's complement
    kSpatialPcmFloat32 = 3,  // 4 bytes, nominal range -1..1
};

// Every result of init, decode and setOrientation.
enum SpatialDecoderError {
    kSpatialOk = 0,
    // init: the metadata renderer could not be created or a buffer could not be allocated.
    kSpatialNoResources = -1,
    // init ("spac"): AudioDecoder::init returned non-zero.
    kSpatialCodedInitFailed = -3,
    // init: already initialised, or the metadata renderer refused the configuration;
    // decode, setOrientation: not initialised.
    kSpatialNotReady = -4,
    // decode ("spac"): AudioDecoder::decode failed or its frame is too short;
    // setOrientation: the renderer has no listener control (loudspeaker output).
    kSpatialDecodeFailed = -5,
    // init: a missing or malformed argument; decode: missing data or metadata, the wrong
    // number of metadata entries, or ("spac-raw") input shorter than one block.
    kSpatialBadArgument = -9,
    // init ("spac"): the coded-audio decoder is not named exactly "aac".
    kSpatialWrongCodec = -10,
    // init: unsupported sample formats ("spac": 0 in, 1 out; "spac-raw": 1..3 both).
    kSpatialUnsupportedFormat = -11,
};

// Argument of init; owned by the caller.
struct SpatialDecoderConfig {
    int inputFormat;                         // SpatialPcmFormat
    uint16_t outputChannels;                 // 2 for "binaural"
    const char* layoutName;                  // loudspeaker layout ("5.0", ...), may be null
    int outputFormat;                        // SpatialPcmFormat
    const char* outputMode;                  // "binaural" or "loudspeakers"
    CodecConfigBlob decoderConfig;           // "spac": AudioSpecificConfig; "spac-raw": header
    uint16_t metadataConfigCount;            // init writes 1 here
    const CodecConfigBlob* metadataConfigs;  // metadataConfigCount entries; [0] is the
                                             // spatial metadata configuration
};

// Out-record of init and decode. After decode, data points into the decoder's output buffer
// and stays valid until the next decode, init or destroy of that decoder.
struct SpatialDecodedAudio {
    void* data;
    uint32_t sampleCount;  // samples over all channels
    uint16_t channels;
    uint32_t sampleRate;  // Hz
};

// Argument of decode: one coded access unit ("spac") or one block of interleaved PCM
// ("spac-raw"), with one block-metadata bitstream per processing block, in time order.
struct SpatialDecodeInput {
    const uint8_t* data;
    uint32_t size;  // bytes
    uint16_t metadataCount;
    const CodecConfigBlob* metadata;  // metadataCount entries
};

class VEKAUDIODECODER_API VekAudioDecoder {
public:
    // A new decoder of that name ("spac", "spac-raw": exact, case-sensitive), or null for any
    // other name, a null name, or when memory runs out. Release it with destroy().
    static VekAudioDecoder* create(const char* name);
    // The library's version text.
    static const char* version();
    // Deletes `decoder` through destroy(); a null decoder does nothing. The null-safe way to
    // release a decoder that may not exist.
    static void destroy(VekAudioDecoder* decoder);

    // Deletes the decoder.
    virtual void destroy();
    // Once per decoder: reads the metadata configuration and sets up the renderer. `coded` is
    // used by "spac" only; it stays owned by the caller, who keeps it alive until this decoder
    // is destroyed. `info` receives the output's channels and sample rate.
    virtual int init(SpatialDecoderConfig* config, SpatialDecodedAudio* info,
                     AudioDecoder* coded) = 0;
    // Decodes one access unit ("spac": blocksPerFrame blocks) or one block ("spac-raw").
    virtual int decode(SpatialDecodeInput* input, SpatialDecodedAudio* out) = 0;
    // The listener's head orientation in degrees; positive yaw turns the head to the left.
    virtual int setOrientation(double yawDeg, double pitchDeg, double rollDeg) = 0;

    VekAudioDecoder(const VekAudioDecoder&) = default;
    // Decoders are not assignable: assignment leaves the object unchanged.
    VekAudioDecoder& operator=(const VekAudioDecoder&) { return *this; }

protected:
    VekAudioDecoder() = default;
    virtual ~VekAudioDecoder() = default;
};

}  // namespace vekaudiodecoder
