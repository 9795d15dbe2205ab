/*
 * Lets a test watch what reaches a renderer. The test registers a factory tied to its own
 * RendererLog, and the registry then creates TestRenderer objects from it. Init clears the log and
 * notes the set-up, and later control calls and processed blocks write to the same log for the
 * test to read. The log is held by plain pointer, so it must outlive both the renderers and any
 * use of the factory.
 */
#pragma once
// A stand-in renderer for facade tests: takes the configuration checks and controls of the
// processor kind it stands for, records what the facade tells it, and renders a recognisable
// block (every sample = listener yaw + 1000 * output channel).
#include <string>
#include <vector>

#include "vrprocessor/framework/base_processor.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/processor_registry.h"

namespace spatialprocessorint::testing {

// Init replaces the whole log, so values from an earlier set-up do not survive a new one.
struct RendererLog {
    std::string deviceName;
    std::vector<double> setupAzimuths;  // degrees, from the configured output set-up
    std::vector<int> modes;             // per input channel, -1 until set
    // Indexed by input channel and filled with -1 by Init until SetPosition writes them.
    std::vector<double> azimuths, elevations, distances;
    // Counts calls, so setting one channel twice adds 2.
    int positionsSet = 0;
    int blocks = 0;
};

class TestRenderer final : public virtual vrprocessor::BaseProcessor,
                           public vrprocessor::ISpatialControlObserver {
public:
    TestRenderer(int kind, RendererLog* log) : kind_(kind), log_(log) {}
    // Releases the controls even if nobody called Deinit; the class is final, so this is the
    // version that runs.
    ~TestRenderer() override { Deinit(); }

    bool HasInputControl() const override { return caps().input; }
    bool HasInputSpatialControl() const override { return caps().inputSpatial; }
    bool HasOutputControl() const override { return caps().output; }
    bool HasListenerControl() const override { return caps().listener; }
    bool HasAnalysisMetadataControl() const override { return caps().analysisMetadata; }
    bool HasSynthesisMetadataControl() const override { return caps().synthesisMetadata; }
    bool HasAgcControl() const override { return caps().agc; }
    void Deinit() override {
        // Makes the call harmless on a renderer that was never configured, which the destructor
        // relies on.
        if (!configured()) return;
        ReleaseControls();
        clearConfigured();
    }

    // The channel must be below the inputChannels given to Init, which sized these lists.
    int SetPosition(int ch, double az, double el, double dist) override {
        log_->azimuths[ch] = az;
        log_->elevations[ch] = el;
        log_->distances[ch] = dist;
        ++log_->positionsSet;
        return 0;
    }
    int GetPosition(int ch, double* az, double* el, double* dist) override {
        *az = log_->azimuths[ch];
        *el = log_->elevations[ch];
        *dist = log_->distances[ch];
        return 0;
    }
    int SetChannelMode(int ch, int mode) override {
        log_->modes[ch] = mode;
        return 0;
    }

    // Registers a factory for `kind` that logs into `log`.
    static void Register(int kind, RendererLog* log) {
        vrprocessor::ProcessorRegistry::Register(kind, [kind, log]() -> vrprocessor::IProcessor* {
            return new (std::nothrow) TestRenderer(kind, log);
        });
    }

protected:
    int CheckConfig(const vrprocessor::ProcessorConfig& c) override {
        // Uses the checks of the kind being stood for, so a refused configuration is refused here
        // too.
        return vrprocessor::processor_check_config(kind_, c);
    }
    int Init(const vrprocessor::ProcessorConfig& c) override {
        *log_ = RendererLog{};
        log_->deviceName = c.deviceName;
        for (int i = 0; i < c.outputSetup->count(); ++i) {
            double az = 0, el = 0;
            c.outputSetup->GetPosition(i, az, el);
            log_->setupAzimuths.push_back(az);
        }
        log_->modes.assign(c.inputChannels, -1);
        log_->azimuths.assign(c.inputChannels, -1);
        log_->elevations.assign(c.inputChannels, -1);
        log_->distances.assign(c.inputChannels, -1);
        // Kinds without this control skip the step. Otherwise registering as observer is what
        // routes position and mode changes to the methods above.
        if (inputSpatialControl()) inputSpatialControl()->SetObserver(this);
        return 0;
    }
    int DoProcess() override {
        // Stays 0 for kinds without listener control. With a yaw of 30, channel 0 gets 30 and
        // channel 1 gets 1030.
        double yaw = 0;
        if (listenerControl()) listenerControl()->GetYaw(&yaw);
        // One buffer holds interleaved samples: all channels of a frame, then the next frame.
        float* out = output()[0];
        for (int i = 0; i < config().blockSize; ++i)
            for (int ch = 0; ch < config().outputChannels; ++ch)
                *out++ = static_cast<float>(yaw + 1000.0 * ch);
        ++log_->blocks;
        return 0;
    }

private:
    vrprocessor::ProcessorCapabilities caps() const {
        return vrprocessor::processor_capabilities(kind_);
    }
    int kind_;
    RendererLog* log_;
};

}  // namespace spatialprocessorint::testing
