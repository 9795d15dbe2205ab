#pragma once
// Kind 11: the capture side for small mobile devices ("marlo10" with three microphones,
// "marlo" and "tovin4mic" with four). Takes blocks of 1024 planar frames at 48 kHz, estimates a
// direction and a direct-to-total ratio per band with the mobile encoder
// (spac/mobile_spac_encoder.h), publishes them as block metadata and passes the first two
// microphones through as transport audio (x master gain, 0 while muted).
//
// The metadata configuration is written once in Init: 32 bands with the encoder's band
// frequencies, direct and diffuse gains 1, and the directions and distances of the two
// transport microphones. No playback policy chooses this processor; it is reached through the
// registry only.
//
// Threads: none of its own, no locks. Init allocates everything; DoProcess allocates nothing.
#include "vrprocessor/framework/base_processor.h"

namespace vrprocessor {

struct MobileSpacEncoder;
struct SourceDirections;

class MobileAnalysisProcessor : public virtual BaseProcessor {
public:
    int kind() const override { return kMobileAnalysisProcessor; }
    MobileAnalysisProcessor() = default;
    ~MobileAnalysisProcessor() override;

    void Deinit() override;
    // Keeps the configured number of planes (1024 floats each); null detaches.
    void SetInput(float** planes) override;

    const MobileSpacEncoder* encoder() const { return encoder_; }

protected:
    int Init(const ProcessorConfig& config) override;
    // 1 without rendering when no input or output is attached; else 0.
    int DoProcess() override;

private:
    void FreeEngines();

    MobileSpacEncoder* encoder_ = nullptr;
    SourceDirections* bands_ = nullptr;
    float* inputs_[4] = {};
    int inputCount_ = 0;
    int outputCount_ = 0;
    int blockSize_ = 0;
    bool inputAttached_ = false;
};

}  // namespace vrprocessor
