/*
 * Decodes one access unit through the caller's AudioDecoder and renders the PCM it returns block
 * by block. init checks the arguments, initialises the coded decoder and passes the channels, rate
 * and frame length it reports to setUp. decode checks the input before the coded decoder sees it,
 * then converts, renders and delivers.
 */
#include "audiodecoder/spac_decoder.h"

#include <cstring>

namespace vekaudiodecoder {
namespace {

// What the coded-audio decoder must be and how it is asked to decode.
constexpr const char kCodecName[] = "aac";
constexpr const char kRole[] = "decoder";
constexpr const char kFormat[] = "raw";

}  // namespace

int VekAudioSpacDecoder::init(SpatialDecoderConfig* config, SpatialDecodedAudio* info,
                              AudioDecoder* coded) {
    if (!config) return kSpatialBadArgument;
    if (config->inputFormat != kSpatialPcmCoded || config->outputFormat != kSpatialPcmInt16)
        return kSpatialUnsupportedFormat;
    if (info) *info = SpatialDecodedAudio{nullptr, 0, 0, 0};
    // Read before the next line writes 1, since a count of 0 means that no metadata configuration
    // was given.
    const bool hasMetadata = metadata_config_present(*config);
    config->metadataConfigCount = 1;
    if (initialised_) return kSpatialNotReady;
    pcm_converter_set(&converter_, config->inputFormat, config->outputFormat);
    if (!coded) return kSpatialBadArgument;
    coded_ = coded;
    const char* name = coded->name();
    if (!name || std::strcmp(name, kCodecName) != 0) return kSpatialWrongCodec;
    if (!blob_present(config->decoderConfig) || !hasMetadata) return kSpatialBadArgument;

    // Cleared so that nothing from an earlier refused init remains in a field the coded decoder
    // leaves alone.
    parameters_ = CodecParameters{};
    parameters_.role = kRole;
    parameters_.format = kFormat;
    parameters_.sampleFormat = kSpatialPcmInt16;
    if (coded->init(&config->decoderConfig, &parameters_) != 0) return kSpatialCodedInitFailed;
    // Filled before setUp, so these values stand even when setUp refuses; the channels are the
    // transport channels.
    if (info) {
        info->channels = parameters_.channels;
        info->sampleRate = parameters_.sampleRate;
    }
    return setUp(*config, static_cast<int>(parameters_.sampleRate & 0x7FFFFFFFu),
                 parameters_.channels, parameters_.frameLength);
}

int VekAudioSpacDecoder::decode(SpatialDecodeInput* input, SpatialDecodedAudio* out) {
    if (!initialised_) return kSpatialNotReady;
    if (!input || !out || !input->data || input->size == 0) return kSpatialBadArgument;
    if (input->size > 0x7FFFFFFFu) return kSpatialBadArgument;
    if (!metadataPresent(*input)) return kSpatialBadArgument;

    // Starts out null, so a coded decoder that reports success without filling the record is
    // caught below.
    CodecFrame frame{};
    if (coded_->decode(input->data, static_cast<int>(input->size), &frame) != 0)
        return kSpatialDecodeFailed;
    const std::size_t blockSamples = static_cast<std::size_t>(transportChannels_) * blockLength_;
    // With 8 channels, 512-frame blocks and 2 blocks, 8192 samples are needed; any beyond that are
    // ignored.
    if (!frame.data || frame.sampleCount < blockSamples * blocksPerFrame_)
        return kSpatialDecodeFailed;

    PcmConverter toFloat;
    pcm_converter_set(&toFloat, kSpatialPcmInt16, kSpatialPcmFloat32);
    // All blocks share transport_, so each is rendered before the next one is converted.
    for (int j = 0; j < blocksPerFrame_; ++j) {
        pcm_convert(toFloat, frame.data + j * blockSamples, transport_.data(), blockSamples);
        renderBlock(j, input->metadata[j]);
    }
    deliver(out, parameters_.sampleRate);
    return kSpatialOk;
}

}  // namespace vekaudiodecoder
