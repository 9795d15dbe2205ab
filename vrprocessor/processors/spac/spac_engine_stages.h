#pragma once
// The stages every full spatial-capture engine owns, whatever it renders to: the microphones'
// STFT analysis, the direction analysis, the array model, the gain smoothing, the synthesis into
// output-direction and diffuse spectra, the STFT synthesis, and the diffuse channels' long
// decorrelating responses. The headphone and loudspeaker engines add their own output stages.
//
// Built on the set-up thread; every per-block call runs on the processing thread and allocates
// nothing.

namespace vrprocessor {

struct Spectrum;
struct StftAnalysis;
struct StftSynthesis;
struct SpacBlockBuffers;
struct SpacSynthesisState;
struct SpacArrayModel;
struct SpacAnalysisState;
struct SpacGainSmoothing;
struct SourceDirections;
struct VirtualSpeakerConvolver;

class SpacEngineStages {
public:
    static constexpr int kBands = 32;
    static constexpr int kBlock = 512;

    SpacEngineStages(const SpacEngineStages&) = delete;
    SpacEngineStages& operator=(const SpacEngineStages&) = delete;

    bool built() const { return model_ != nullptr; }

    // planes: inputCount() pointers to 512 floats, kept for the next Analyse; plane i feeds the
    // analysis slot inputOrder[i] of the array model. Null (or a null plane) detaches the input.
    void SetInput(float** planes);
    bool inputAttached() const { return inputAttached_; }
    // STFT of the attached planes into buffers()->micSpectra; `silent` analyses silence (the
    // planes' samples still move into the filterbank's history).
    void Analyse(bool silent);

    SpacBlockBuffers* buffers() const { return buffers_; }
    SpacSynthesisState* synthesis() const { return synthesis_; }
    SpacArrayModel* model() const { return model_; }
    SpacAnalysisState* analysis() const { return analysisState_; }
    SourceDirections* directions() const { return directions_; }
    VirtualSpeakerConvolver* diffuseRenderer() const { return diffuseRenderer_; }
    int diffuseCount() const { return diffuseCount_; }
    int inputCount() const { return inputCount_; }

protected:
    SpacEngineStages() = default;
    ~SpacEngineStages() { FreeStages(); }

    // Builds the shared stages for `inputs` microphones of the tuning code, `outputs` output
    // directions and `diffuse` diffuse channels (their responses loaded; `headphones` sets the
    // convolver's mode and leaves it unable to convolve, since the headphone engine applies the
    // responses itself, and leaves the output directions' spectra to the headphone engine's own
    // synthesis); `directionGrid` gives the synthesis its stored direction-gain grid. false
    // (everything freed) when a stage refuses its counts or memory runs out.
    bool BuildStages(int inputs, int outputs, int diffuse, bool directionGrid, bool headphones,
                     int tuning);
    // Releases the microphone triangulation and the loudspeaker panner, then frees the shared
    // stages. Null stages are skipped.
    void FreeStages();
    // Synthesises the block's direction and diffuse spectra from the smoothed band gains. 0, or
    // -1 when the synthesis refuses (nothing rendered).
    int SynthesiseSpectra();
    // STFT synthesis of `count` spectra into `planes` (up to the count built for) and of the
    // diffuse spectra into the diffuse planes.
    void SynthesiseStft(const Spectrum* spectra, float** planes, int count);
    // SynthesiseStft, then the diffuse planes through their responses, added into the direction
    // planes of their current directions.
    void SynthesisePlanes(const Spectrum* spectra, float** planes, int count);

    StftAnalysis* stft_ = nullptr;
    StftSynthesis* stftSynthesis_ = nullptr;
    SpacBlockBuffers* buffers_ = nullptr;
    SpacSynthesisState* synthesis_ = nullptr;
    SpacArrayModel* model_ = nullptr;
    SpacAnalysisState* analysisState_ = nullptr;
    SpacGainSmoothing* smoothing_ = nullptr;
    SourceDirections* directions_ = nullptr;
    VirtualSpeakerConvolver* diffuseRenderer_ = nullptr;
    int inputCount_ = 0;
    int diffuseCount_ = 0;
    bool inputAttached_ = false;
};

}  // namespace vrprocessor
