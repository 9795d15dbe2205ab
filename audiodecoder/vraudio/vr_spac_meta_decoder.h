#pragma once
// The renderer of spatial-capture metadata: reads the configuration and one block of metadata per
// process call (spac_metadata_reader.h) and hands them to the synthesis processor's metadata
// control.
#include "audiodecoder/vraudio/spac_bit_reader.h"
#include "audiodecoder/vraudio/spac_metadata_reader.h"
#include "audiodecoder/vraudio/vr_decoder.h"

namespace vraudio {

// The synthesis processors are built for this many bands; any other count is refused at init
// rather than rendering silence or overrunning their band tables.
constexpr int kSpacRendererBands = 32;

class VRSpacMetaDecoder final : public VRBaseDecoder {
public:
    int init(const VRDecoderConfig& config, int* blockLength) override;
    int process(const float* interleaved, void* output, const uint8_t* metadata,
                int length) override;

    const SpacCodedConfig& codedConfig() const { return coded_; }

private:
    int setUp();

    SpacCodedConfig coded_;
    SpacCodedBlock block_;
    vrprocessor::SpacBlockMetadata blockMetadata_;
    SpacBitReader reader_;
    vrprocessor::ISynthesisMetadataControl* metadata_ = nullptr;  // owned by the processor
};

}  // namespace vraudio
