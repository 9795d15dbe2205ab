#pragma once
// Kind 0: copies input channels one to one onto the loudspeakers, scaled by the output master
// gain (0 while muted). With fewer inputs than outputs the extra outputs are silent; with more,
// the extra inputs are dropped. Per-channel gains and mutes do not apply.
#include "vrprocessor/framework/base_processor.h"

namespace vrprocessor {

class BypassProcessor : public virtual BaseProcessor {
public:
    int kind() const override { return kBypassProcessor; }
    BypassProcessor() = default;
    ~BypassProcessor() override;

    void Deinit() override;
    void SetInput(float** planes) override { input_ = planes; }

protected:
    int Init(const ProcessorConfig& config) override;
    // Returns 1 without rendering when no input or output has been attached.
    int DoProcess() override;

private:
    float** input_ = nullptr;
};

}  // namespace vrprocessor
