#pragma once
// Shared helpers of the spatial-capture tests: the analysis engine driven block by block from
// simulated array signals, and angle arithmetic.
#include <cmath>
#include <vector>

#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_analysis.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/spac/spac_block_buffers.h"

namespace vrprocessor::testing {

constexpr int kSpacBlock = 512;

// Absolute difference of two azimuths in degrees, wrapped into 0..180.
inline double azimuth_error_deg(double a, double b) {
    double d = std::fmod(std::fabs(a - b), 360.0);
    return d > 180.0 ? 360.0 - d : d;
}

// The engine as the analysis processor runs it: STFT of the eight microphone slots, then the
// direction analysis into one direction set.
class AnalysisEngine {
public:
    explicit AnalysisEngine(int tuning) {
        ok_ = spac_array_model_create(&model_, 32, 8, 36, 20, 1024, tuning) == 0 &&
              spac_array_model_build_mic_panner(model_) == 0 &&
              spac_buffers_create(&buffers_, 8, 36, 1024, kSpacBlock, 8, 32) == 0 &&
              stft_analysis_create(&stft_, 1024, kSpacBlock, 8) == 0 &&
              spac_analysis_create(&state_, 8, 32, 513, 13, 28, tuning, 4) == 0 &&
              (directions_ = source_directions_create(32)) != nullptr;
        planes_.assign(8, std::vector<float>(kSpacBlock, 0.0f));
        if (stft_)
            for (int c = 0; c < 8; ++c) stft_->input[c] = planes_[c].data();
    }
    ~AnalysisEngine() {
        spac_array_model_release_mic_panner(model_);
        spac_array_model_free(model_);
        spac_buffers_free(buffers_);
        stft_analysis_free(stft_);
        spac_analysis_free(state_);
        source_directions_free(directions_);
    }
    AnalysisEngine(const AnalysisEngine&) = delete;
    AnalysisEngine& operator=(const AnalysisEngine&) = delete;

    bool ok() const { return ok_; }
    SpacArrayModel* model() { return model_; }
    SpacAnalysisState* state() { return state_; }
    SourceDirections* directions() { return directions_; }
    const Spectrum* spectra() const { return buffers_->micSpectra; }

    // Transforms block `block` of the simulated channels (output order) into the microphone
    // slots, as the processors' SetInput places them.
    void transform(const std::vector<std::vector<float>>& channels, int block) {
        for (int i = 0; i < 8; ++i) {
            const float* src = channels[i].data() + static_cast<std::size_t>(block) * kSpacBlock;
            std::copy(src, src + kSpacBlock, planes_[model_->inputOrder[i]].begin());
        }
        stft_analysis_process(stft_, buffers_->micSpectra, 8, false, nullptr);
    }
    // Transforms and analyses one block.
    void analyse(const std::vector<std::vector<float>>& channels, int block) {
        transform(channels, block);
        spac_analysis_process(state_, directions_, model_, buffers_->micSpectra);
    }

private:
    bool ok_ = false;
    SpacArrayModel* model_ = nullptr;
    SpacBlockBuffers* buffers_ = nullptr;
    StftAnalysis* stft_ = nullptr;
    SpacAnalysisState* state_ = nullptr;
    SourceDirections* directions_ = nullptr;
    std::vector<std::vector<float>> planes_;
};

}  // namespace vrprocessor::testing
