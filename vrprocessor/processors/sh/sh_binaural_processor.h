#pragma once
// Kind 13: renders a first-order spherical-harmonic stream (4 inputs W, Y, Z, X) to
// headphones. The stream is turned into the listener's head frame (the listener control's yaw,
// pitch and roll, faded over each block), decoded with the generated ear filters, and scaled by
// 0.5 and the output master gain (0 while muted).
#include "vrprocessor/dsp/clean_planes.h"
#include "vrprocessor/framework/base_processor.h"

namespace vrprocessor {

struct ShRotator;
struct ShBinauralDecoder;

class ShBinauralProcessor : public virtual BaseProcessor {
public:
    int kind() const override { return kShBinauralProcessor; }
    ShBinauralProcessor() = default;
    ~ShBinauralProcessor() override;

    void Deinit() override;
    void SetInput(float** planes) override { input_ = planes; }

    static constexpr float kOutputScale = 0.5f;

protected:
    int Init(const ProcessorConfig& config) override;
    // Returns 1 without rendering when no input or output has been attached.
    int DoProcess() override;

private:
    void FreeEngines();

    ShRotator* rotator_ = nullptr;
    ShBinauralDecoder* decoder_ = nullptr;
    float* ears_[2] = {};  // left and right planes of the block
    float** input_ = nullptr;
    CleanPlanes clean_;  // the rotator reads these copies of the input planes
};

}  // namespace vrprocessor
