#pragma once
// The internal processor interface and the base every processor derives from.
//
// Order of a processor's life: Configure (CheckConfig, fresh controls for each declared
// capability, Init), then per block SetInput / SetOutput / Process, finally Deinit or destruction.
// A processor is used by one thread at a time; the controls are written between blocks by the
// same thread that processes (see controls.h).
//
// Buffers: input is planar, `inputChannels` pointers to `blockSize` floats; output is
// interleaved through the first output pointer, `blockSize` frames of `outputChannels` floats.
#include <cstddef>
#include <new>

#include "vrprocessor/framework/controls.h"
#include "vrprocessor/framework/processor_config.h"
#include "vrprocessor/framework/processor_kinds.h"

namespace vrprocessor {

class TraceManager;  // debug traces (trace_manager.h)

class IProcessor {
public:
    virtual ~IProcessor() = default;
    // 0 on success; nonzero refuses the configuration.
    virtual int Configure(const ProcessorConfig& config) = 0;
    virtual const ProcessorConfig* GetConfig() const = 0;
    // Releases engines and controls of a configured processor and clears its configured flag.
    virtual void Deinit() = 0;
    // Planar input pointers for the next block; null detaches the input.
    virtual void SetInput(float** planes) = 0;
    // Output pointer array; its first pointer addresses the interleaved block.
    virtual void SetOutput(float** output) = 0;
    // Renders one block; 0 on success.
    virtual int Process() = 0;
};

class BaseProcessor : public IProcessor {
public:
    // Processor objects are 32-byte aligned: their engines keep vector state inline.
    static void* operator new(std::size_t bytes);
    static void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept;
    static void operator delete(void* p) noexcept;
    static void operator delete(void* p, const std::nothrow_t&) noexcept;

    ~BaseProcessor() override;

    int Configure(const ProcessorConfig& config) override;
    const ProcessorConfig* GetConfig() const override { return &config_; }
    void SetInput(float** planes) override {}
    void SetOutput(float** output) override { output_ = output; }
    // DoProcess, then every damaged output sample (vector_ops.h) of a rendered block becomes 0:
    // whatever a renderer's state caught, no processor emits a non-finite sample.
    int Process() override;

    // The processor's kind (processor_kinds.h). Capabilities and the accepted configurations
    // come from the kind's entry in the framework's tables, so a renderer cannot drift from what
    // the facade expects of it.
    virtual int kind() const { return -1; }

    // Capabilities: the kind's entry, all false for no kind.
    virtual bool HasInputControl() const;
    virtual bool HasInputSpatialControl() const;
    virtual bool HasOutputControl() const;
    virtual bool HasListenerControl() const;
    virtual bool HasAnalysisMetadataControl() const;
    virtual bool HasSynthesisMetadataControl() const;
    virtual bool HasAgcControl() const;

    // Each returns its control when the matching capability is declared and a successful
    // Configure made the control, else null.
    IChannelControl* GetInputControl();
    IInputSpatialControl* GetInputSpatialControl();
    IChannelControl* GetOutputControl();
    IListenerControl* GetListenerControl();
    IAnalysisMetadataControl* GetAnalysisMetadataControl();
    ISynthesisMetadataControl* GetSynthesisMetadataControl();
    IAgcControl* GetAgcControl();

    // Debug-trace hook: adds the processor's trace records to `traces` (a configured processor;
    // see trace_manager.h). Only diagnostic tools call it.
    virtual void RegisterTraces(TraceManager& traces) {}

    bool configured() const { return configured_; }

protected:
    BaseProcessor() = default;

    // Nonzero refuses the configuration; nothing has changed yet when it is called. By default
    // the kind's own rule.
    virtual int CheckConfig(const ProcessorConfig& config);
    // Builds the engines; nonzero is a failure.
    virtual int Init(const ProcessorConfig& config) = 0;
    // Renders one block from the input planes into the block at output_[0].
    virtual int DoProcess() = 0;

    // Deletes the seven controls (input first) and clears their pointers. Processors call it from
    // Deinit and their destructors while configured, then clear the flag.
    void ReleaseControls();
    void clearConfigured() { configured_ = false; }

    // Typed access for processors that observe their controls.
    InputControl* inputControl() { return input_; }
    InputSpatialControl* inputSpatialControl() { return inputSpatial_; }
    OutputControl* outputControl() { return output_control_; }
    ListenerControl* listenerControl() { return listener_; }
    AnalysisMetadataControl* analysisMetadataControl() { return analysis_; }
    SynthesisMetadataControl* synthesisMetadataControl() { return synthesis_; }
    AgcControl* agcControl() { return agc_; }

    const ProcessorConfig& config() const { return config_; }
    float** output() const { return output_; }

    float gain_ = 0.0f;  // cleared by every Configure; processors keep their block gain here

private:
    float** output_ = nullptr;
    InputControl* input_ = nullptr;
    InputSpatialControl* inputSpatial_ = nullptr;
    OutputControl* output_control_ = nullptr;
    ListenerControl* listener_ = nullptr;
    AnalysisMetadataControl* analysis_ = nullptr;
    SynthesisMetadataControl* synthesis_ = nullptr;
    AgcControl* agc_ = nullptr;
    bool configured_ = false;
    ProcessorConfig config_;
};

}  // namespace vrprocessor
