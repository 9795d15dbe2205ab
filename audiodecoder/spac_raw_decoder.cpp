/*
 * Renders one block of interleaved PCM per decode and supplies the presence checks that the coded
 * decoder shares. init reads the sample rate and channel count from the header bytes and passes
 * them to setUp with a frame length of 0, which fixes one block per decode. decode checks the
 * input, converts it to float in transport_, renders it and delivers the result.
 */
#include "audiodecoder/spac_raw_decoder.h"

namespace vekaudiodecoder {
namespace {

// Bytes of the header: sample rate u32, transport channels i16.
constexpr uint32_t kRawHeaderBytes = 6;

}  // namespace

bool blob_present(const CodecConfigBlob& blob) {
    return blob.data && blob.size > 0;
}

bool metadata_config_present(const SpatialDecoderConfig& config) {
    // The order matters: entry 0 may be read only once the count and the list pointer have passed.
    return config.metadataConfigCount > 0 && config.metadataConfigs &&
           blob_present(config.metadataConfigs[0]);
}

bool VekAudioSpacRawDecoder::metadataPresent(const SpatialDecodeInput& input) const {
    // The count must match exactly, because decode reads one entry for each block.
    if (input.metadataCount != blocksPerFrame_ || !input.metadata) return false;
    for (int i = 0; i < input.metadataCount; ++i)
        if (!blob_present(input.metadata[i])) return false;
    return true;
}

int VekAudioSpacRawDecoder::init(SpatialDecoderConfig* config, SpatialDecodedAudio* info,
                                 AudioDecoder*) {
    if (!config) return kSpatialBadArgument;
    const auto pcm = [](int f) { return f >= kSpatialPcmInt16 && f <= kSpatialPcmFloat32; };
    if (!pcm(config->inputFormat) || !pcm(config->outputFormat)) return kSpatialUnsupportedFormat;
    if (info) *info = SpatialDecodedAudio{nullptr, 0, 0, 0};
    // Taken before the count is overwritten with 1, which would make an empty list look filled.
    const bool hasMetadata = metadata_config_present(*config);
    config->metadataConfigCount = 1;
    if (initialised_) return kSpatialNotReady;
    // Must come before setUp, which sizes the output buffer from the output format.
    pcm_converter_set(&converter_, config->inputFormat, config->outputFormat);
    if (!blob_present(config->decoderConfig) || !hasMetadata) return kSpatialBadArgument;
    if (config->decoderConfig.size < kRawHeaderBytes) return kSpatialBadArgument;

    const uint8_t* h = config->decoderConfig.data;
    // Each byte is widened before the shift, as a high first byte would overflow int. Bytes 00 00
    // BB 80 give 48000, and 00 08 after them gives 8 channels.
    headerSampleRate_ = static_cast<uint32_t>(h[0]) << 24 | static_cast<uint32_t>(h[1]) << 16 |
                        static_cast<uint32_t>(h[2]) << 8 | h[3];
    headerChannels_ = static_cast<int16_t>(static_cast<uint16_t>(h[4] << 8 | h[5]));
    const int result =
        setUp(*config, static_cast<int>(headerSampleRate_ & 0x7FFFFFFFu), headerChannels_, 0);
    if (result != kSpatialOk) return result;
    if (info) {
        info->sampleRate = headerSampleRate_;
        // The block length in frames; together with the channels it tells the caller how much PCM
        // one decode takes.
        info->sampleCount = static_cast<uint32_t>(blockLength_);
        info->channels = static_cast<uint16_t>(headerChannels_);
    }
    return kSpatialOk;
}

int VekAudioSpacRawDecoder::decode(SpatialDecodeInput* input, SpatialDecodedAudio* out) {
    if (!initialised_) return kSpatialNotReady;
    if (!input || !out) return kSpatialBadArgument;
    if (input->metadataCount != blocksPerFrame_) return kSpatialBadArgument;
    if (!input->data || input->size == 0) return kSpatialBadArgument;
    if (!metadataPresent(*input)) return kSpatialBadArgument;
    const std::size_t samples = static_cast<std::size_t>(transportChannels_) * blockLength_;
    // For 8 channels, 512 frames and int16 the least is 8192 bytes; extra bytes are ignored.
    if (input->size < samples * pcm_sample_bytes(converter_.fromFormat)) return kSpatialBadArgument;

    PcmConverter toFloat;
    pcm_converter_set(&toFloat, converter_.fromFormat, kSpatialPcmFloat32);
    pcm_convert(toFloat, input->data, transport_.data(), samples);
    // Only float input needs this: it was copied byte for byte, while converted integers already
    // lie within -1..1.
    if (converter_.fromFormat == kSpatialPcmFloat32) pcm_limit_float(transport_.data(), samples);
    renderBlock(0, input->metadata[0]);
    deliver(out, headerSampleRate_);
    return kSpatialOk;
}

}  // namespace vekaudiodecoder
