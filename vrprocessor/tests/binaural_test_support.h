#pragma once
// Shared helpers of the binaural tests: deterministic noise, a renderer harness and spectral
// measurements of its output.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "vrprocessor/dsp/fft_plan.h"
#include "vrprocessor/processors/binaural/binaural_processor.h"
#include "vrprocessor/processors/binaural_lc/binaural_lc_processor.h"

namespace vrprocessor::testing {

constexpr int kBlock = 512;
constexpr int kRate = 48000;

// Uniform noise in [-amplitude, amplitude), the same sequence on every run.
class Noise {
public:
    explicit Noise(uint32_t seed) : state_(seed * 2654435761u + 1) {}
    float next(float amplitude = 0.5f) {
        state_ = state_ * 1664525u + 1013904223u;
        return amplitude * (static_cast<float>(state_ >> 8) / 8388608.0f - 1.0f);
    }

private:
    uint32_t state_;
};

inline ProcessorConfig binaural_config(int inputs) {
    ProcessorConfig c;
    c.inputChannels = inputs;
    c.outputChannels = 2;
    c.formatOk = 1;
    c.reservedSet = 0;
    c.blockSize = kBlock;
    c.sampleRate = kRate;
    return c;
}

// A configured binaural processor (kind 1 or 2) with its own input planes and output block.
template <class Processor>
class RendererHarness {
public:
    explicit RendererHarness(int inputs)
        : processor_(new Processor),
          planes_(inputs, std::vector<float>(kBlock)),
          output_(2 * kBlock) {
        configured_ = processor_->Configure(binaural_config(inputs)) == 0;
        for (auto& p : planes_) pointers_.push_back(p.data());
        outPointer_ = output_.data();
        processor_->SetInput(pointers_.data());
        processor_->SetOutput(&outPointer_);
    }

    bool configured() const { return configured_; }
    Processor& processor() { return *processor_; }
    std::vector<float>& plane(int channel) { return planes_[channel]; }

    // Places channel `channel` as an object (distance model on) at the given direction.
    void place_object(int channel, double azimuthDeg, double elevationDeg, double distance) {
        IInputSpatialControl* spatial = processor_->GetInputSpatialControl();
        spatial->SetChannelMode(channel, 0);
        spatial->SetPosition(channel, azimuthDeg, elevationDeg, distance);
    }

    // Renders one block from the current planes; appends the ear signals.
    int render(std::vector<float>* left, std::vector<float>* right) {
        const int r = processor_->Process();
        for (int i = 0; i < kBlock; ++i) {
            if (left) left->push_back(output_[2 * i]);
            if (right) right->push_back(output_[2 * i + 1]);
        }
        return r;
    }

    // Fills every plane with independent noise for each of `blocks` blocks and renders them.
    void render_noise(int blocks, Noise& noise, std::vector<float>* left,
                      std::vector<float>* right) {
        for (int b = 0; b < blocks; ++b) {
            for (auto& p : planes_)
                for (float& s : p) s = noise.next();
            render(left, right);
        }
    }

    const std::vector<float>& output() const { return output_; }

private:
    std::unique_ptr<Processor> processor_;
    std::vector<std::vector<float>> planes_;
    std::vector<float*> pointers_;
    std::vector<float> output_;
    float* outPointer_ = nullptr;
    bool configured_ = false;
};

using BinauralHarness = RendererHarness<BinauralProcessor>;
using BinauralLcHarness = RendererHarness<BinauralProcessorLC>;

// Averaged spectra of a stereo signal: Hann-windowed 1024-point frames, half overlapped.
struct StereoSpectra {
    static constexpr int kFrame = 1024;
    std::vector<double> leftPower, rightPower;  // kFrame / 2 + 1 bins
    std::vector<std::complex<double>> cross;    // left x conj(right)
};

inline StereoSpectra measure(const std::vector<float>& left, const std::vector<float>& right,
                             int skipSamples) {
    constexpr int n = StereoSpectra::kFrame;
    constexpr int bins = n / 2 + 1;
    StereoSpectra s{std::vector<double>(bins), std::vector<double>(bins),
                    std::vector<std::complex<double>>(bins)};
    FftPlan* plan = nullptr;
    if (fft_plan_create(&plan, n, true) != 0) return s;
    std::vector<float> frame(n), lre(bins), lim(bins), rre(bins), rim(bins);
    for (std::size_t start = skipSamples; start + n <= left.size(); start += n / 2) {
        for (int i = 0; i < n; ++i)
            frame[i] = left[start + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
        fft_forward(plan, frame.data(), lre.data(), lim.data());
        for (int i = 0; i < n; ++i)
            frame[i] =
                right[start + i] * static_cast<float>(0.5 - 0.5 * std::cos(2 * M_PI * i / n));
        fft_forward(plan, frame.data(), rre.data(), rim.data());
        for (int k = 0; k < bins; ++k) {
            const std::complex<double> l(lre[k], lim[k]), r(rre[k], rim[k]);
            s.leftPower[k] += std::norm(l);
            s.rightPower[k] += std::norm(r);
            s.cross[k] += l * std::conj(r);
        }
    }
    fft_plan_free(plan);
    return s;
}

inline int bin_of(double hz) {
    return static_cast<int>(std::lround(hz * StereoSpectra::kFrame / kRate));
}

// Summed power between two frequencies, dB.
inline double band_level_db(const std::vector<double>& power, double fromHz, double toHz) {
    double sum = 0.0;
    for (int k = bin_of(fromHz); k <= bin_of(toHz); ++k) sum += power[k];
    return 10.0 * std::log10(sum + 1e-30);
}

// Interaural time difference in samples from the cross-spectrum below `maxHz`: positive when the
// left ear leads. Searches lags up to `maxLag` samples.
inline double itd_samples(const StereoSpectra& s, double maxHz, int maxLag) {
    constexpr int n = StereoSpectra::kFrame;
    const int top = bin_of(maxHz);
    double best = -1e300;
    int bestLag = 0;
    for (int lag = -maxLag; lag <= maxLag; ++lag) {
        // c(lag) = sum_n l[n + lag] r[n]: peaks at lag = -d when the right ear lags by d.
        double c = 0.0;
        for (int k = 1; k <= top; ++k)
            c += std::real(s.cross[k] * std::polar(1.0, 2.0 * M_PI * k * lag / n));
        if (c > best) {
            best = c;
            bestLag = lag;
        }
    }
    return -bestLag;
}

}  // namespace vrprocessor::testing
