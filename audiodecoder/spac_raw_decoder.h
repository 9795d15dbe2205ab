#pragma once
// Decoder "spac-raw": transport channels as interleaved PCM (int16, int24 big-endian or float32),
// one processing block per decode, rendered to the output format. Its decoder configuration is
// a 6-byte header: the sample rate (u32) and the transport channel count (i16), big-endian;
// later bytes are ignored.
#include "audiodecoder/base_decoder.h"

namespace vekaudiodecoder {

// A blob with data; a metadata configuration entry 0 with data.
bool blob_present(const CodecConfigBlob& blob);
bool metadata_config_present(const SpatialDecoderConfig& config);

class VekAudioSpacRawDecoder : public VekAudioBaseDecoder {
public:
    VekAudioSpacRawDecoder() = default;

    int init(SpatialDecoderConfig* config, SpatialDecodedAudio* info, AudioDecoder* coded) override;
    // One block: at least transport channels x block length samples of the input format in
    // input->data (kSpatialBadArgument otherwise) and exactly one metadata entry.
    int decode(SpatialDecodeInput* input, SpatialDecodedAudio* out) override;

    uint32_t headerSampleRate() const { return headerSampleRate_; }
    int16_t headerChannels() const { return headerChannels_; }

protected:
    ~VekAudioSpacRawDecoder() override = default;

    // The metadata entries of a decode: blocksPerFrame of them, each with data.
    bool metadataPresent(const SpatialDecodeInput& input) const;

private:
    uint32_t headerSampleRate_ = 0;
    int16_t headerChannels_ = 0;
};

}  // namespace vekaudiodecoder
