/*
 * Renders a block of input channels to two ear signals by way of short-time spectra. After
 * analysis, distance gains and air absorption, the spectra feed two paths: a direct one, panned
 * onto a set of directions and filtered by the ears, and a diffuse one, panned onto virtual
 * loudspeakers and convolved with rooms and ears. The paths are summed, passed through the gain
 * control unless it is off, and interleaved. Init builds the engines, SetInput attaches the
 * planes, and DoProcess can then run once per block. The stages share the buffers in buffers_, so
 * their order in DoProcess matters.
 */
#include "vrprocessor/processors/binaural/binaural_processor.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "vrprocessor/dsp/agc.h"
#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/dsp/plane_arrays.h"
#include "vrprocessor/dsp/room_ear_convolver.h"
#include "vrprocessor/dsp/source_rotation.h"
#include "vrprocessor/dsp/stft.h"
#include "vrprocessor/dsp/stft_ear_filter.h"
#include "vrprocessor/dsp/virtual_speaker_convolver.h"
#include "vrprocessor/framework/processor_kinds.h"
#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/framework/trace_manager.h"
#include "vrprocessor/processors/binaural/air_absorption.h"
#include "vrprocessor/processors/binaural/binaural_buffers.h"
#include "vrprocessor/processors/binaural/direction_panner.h"
#include "vrprocessor/processors/binaural/distance_model.h"
#include "vrprocessor/processors/binaural/virtual_speaker_panner.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

// Short-time spectra: 1024-point frames, hop 512 (the block).
constexpr int kFrame = 1024;
// Half a frame: successive analysis frames share 512 samples.
constexpr int kHop = 512;
constexpr int kBins = kFrame / 2 + 1;
// Virtual-loudspeaker responses: 4096-point transform, 2049 bins.
constexpr int kReverbFft = 4096;
constexpr int kReverbBins = kReverbFft / 2 + 1;
// Direction grid: 180 azimuth steps x 37 elevation steps.
constexpr int kGridPoints = 6660;

// Limited ear signals: left and right.
constexpr int kEars = 2;

}  // namespace

// Deinit does nothing when the object is not configured, so engines that exist in that state are
// released by the second call. After a full Deinit that call finds only null pointers.
BinauralProcessor::~BinauralProcessor() {
    Deinit();
    FreeEngines();
}

void BinauralProcessor::FreeEngines() {
    // Detached first, so that a control call arriving later is refused instead of reaching gains
    // or positions that are being freed.
    ObserveChannels(nullptr, nullptr, nullptr, 0);
    // The order in which the renderer has always released its engines.
    direction_panner_free(panner_);
    binaural_buffers_free(buffers_);
    channel_gains_free(gains_);
    source_directions_free(sources_);
    virtual_speaker_panner_free(speakerPanner_);
    stft_analysis_free(analysis_);
    stft_synthesis_free(synthesis_);
    stft_ear_filter_free(directEars_);
    room_ear_convolver_free(room_);
    air_absorption_free(air_);
    agc_free(agc_);
    // Null pointers make a repeated call harmless and let SetInput and DoProcess see, by
    // analysis_, that nothing is built.
    panner_ = nullptr;
    buffers_ = nullptr;
    gains_ = nullptr;
    sources_ = nullptr;
    speakerPanner_ = nullptr;
    analysis_ = nullptr;
    synthesis_ = nullptr;
    directEars_ = nullptr;
    room_ = nullptr;
    air_ = nullptr;
    agc_ = nullptr;
    inputAttached_ = false;
}

// Builds the engines, loads the stored tables into them and only then connects the controls.
// Returns 0, or 1 with everything released again. The attached input is forgotten, so SetInput has
// to be called after each Init.
int BinauralProcessor::Init(const ProcessorConfig& config) {
    // A second Configure rebuilds from scratch.
    FreeEngines();
    outputScale_ = kOutputScale;
    directionCount_ = kDirections;
    speakerCount_ = kVirtualSpeakers;
    gain_ = kOutputScale;

    const int n = config.inputChannels;
    // The chain stops at the first failure, leaving later engines null. Its order counts:
    // agc_create reads the band edges of panner_, so the direction panner must exist by then.
    bool ok =
        stft_analysis_create(&analysis_, kFrame, kHop, n) == 0 &&
        stft_synthesis_create(&synthesis_, kFrame, kHop, kVirtualSpeakers, 0) == 0 &&
        binaural_buffers_create(&buffers_, n, kDirections, kFrame, kHop, kVirtualSpeakers) == 0 &&
        channel_gains_create(&gains_, n) == 0 && (sources_ = source_directions_create(n)) &&
        direction_panner_create(&panner_, kDirections, kFrame, kBinauralBands,
                                kBinauralNormalisedBands, kGridPoints) == 0 &&
        virtual_speaker_panner_create(&speakerPanner_, kFrame, kVirtualSpeakers) == 0 &&
        air_absorption_create(&air_, kFrame, config.sampleRate) == 0 &&
        agc_create(&agc_, kFrame, kHop, config.sampleRate, n, kEars, kBinauralBands,
                   panner_->bandEdges, kAgcSelectorBinaural) == 0;
    if (!ok) {
        FreeEngines();
        return 1;
    }

    float azimuths[kDirections];
    float elevations[kDirections];
    // Also fills both angle arrays, which the loudspeaker panner needs below; it cannot be given
    // its directions earlier.
    if (!BuildEarFilters(azimuths, elevations)) {
        FreeEngines();
        return 1;
    }
    load_direction_grid(panner_->table, kDirections, kGridPoints);
    source_directions_reset(sources_, n);
    virtual_speaker_panner_set_directions(speakerPanner_, kStandardMap12, kVirtualSpeakers,
                                          azimuths, elevations);

    // Connected last, so controls reach only finished state. The flags belong to buffers_, which
    // is why FreeEngines detaches before releasing them.
    ObserveChannels(gains_, sources_, buffers_->distanceMode, n);
    inputControl()->SetObserver(this);
    inputSpatialControl()->SetObserver(this);
    return 0;
}

// Loads the stored responses into temporary spectra and makes both ear engines from them. The
// direct filter and the room convolver get the same left and right sets, so the two paths agree on
// the ears. Both arrays need room for kDirections angles, and they are filled only if the
// temporary memory was obtained.
bool BinauralProcessor::BuildEarFilters(float* azimuths, float* elevations) {
    // The stored responses are only needed while the filters are made.
    bool ok = true;
    Spectrum* left = alloc_spectra(kDirections, kBins, ok);
    Spectrum* right = alloc_spectra(kDirections, kBins, ok);
    Spectrum* rooms = alloc_spectra(kVirtualSpeakers, kReverbBins, ok);
    if (ok) {
        load_direction_band_tables(left, right, kBins, kDirections, azimuths, elevations);
        load_hrtf_spectra(rooms, kReverbBins, kVirtualSpeakers);
        ok = stft_ear_filter_create(&directEars_, kDirections, kFrame, kHop, left, right) == 0 &&
             room_ear_convolver_create(&room_, kHop, kVirtualSpeakers, kReverbFft, rooms, kFrame,
                                       left, right, kStandardMap12) == 0;
    }
    // Released on success and failure alike, so neither engine may keep pointers into these
    // spectra.
    free_spectra(left, kDirections);
    free_spectra(right, kDirections);
    free_spectra(rooms, kVirtualSpeakers);
    return ok;
}

// Does nothing when not configured, so it may be called twice. The engines go before the controls:
// until the controls are released, the detached observer refuses their calls.
void BinauralProcessor::Deinit() {
    if (!configured()) return;
    FreeEngines();
    ReleaseControls();
    clearConfigured();
}

// Keeps the plane pointers, not the samples, so the planes must stay valid until the block is
// processed. A single null plane, or null planes, marks the input as not attached and DoProcess
// then refuses to run. Before Init the call is ignored.
void BinauralProcessor::SetInput(float** planes) {
    if (!analysis_) return;
    inputAttached_ = planes != nullptr;
    for (int c = 0; c < analysis_->channels; ++c) {
        analysis_->input[c] = planes ? planes[c] : nullptr;
        inputAttached_ = inputAttached_ && analysis_->input[c];
    }
}

// --- Rendering ------------------------------------------------------------------------------

void BinauralProcessor::UpdateGainControlMode() {
    // Without a gain control object, control mode 0 is used.
    int controlMode = 0;
    if (IAgcControl* agc = agcControl()) agc->GetMode(&controlMode);
    // Polled once per block. The comparison is made on the mapped mode, so an unchanged setting
    // leaves the running estimators alone.
    const int mode = agc_internal_mode(controlMode);
    // Every change restarts the estimators: the output fades in from about -42 dB.
    if (mode != agc_->mode) agc_set_mode(agc_, panner_->bandEdges, kAgcSelectorBinaural, mode);
}

// Renders one block into out[0]. Returns 1 before writing anything if the engines are not built,
// an input plane is missing or there is no output plane.
int BinauralProcessor::DoProcess() {
    float** out = output();
    if (!analysis_ || !inputAttached_ || !out || !out[0]) return 1;

    double masterGain = 1.0;
    bool masterMute = false;
    outputControl()->GetMasterGain(&masterGain);
    outputControl()->GetMasterMute(&masterMute);
    UpdateGainControlMode();

    // The ear buffers hold kHop samples and the loops below run over the block size, so it must
    // not exceed 512.
    const int frames = config().blockSize;
    const int n = config().inputChannels;
    double yaw = 0.0, pitch = 0.0, roll = 0.0;
    listenerControl()->GetYaw(&yaw);
    listenerControl()->GetPitch(&pitch);
    listenerControl()->GetRoll(&roll);
    float yawRad = 0.0f;
    // Comes before the gain analysis and the direction panner, as both read the rotated angles.
    rotate_source_directions(sources_, yaw, pitch, roll, n, &yawRad);

    const float* effective = channel_gains_effective(gains_);
    // The master mute takes effect here, on the inputs, while the master gain enters later through
    // the band gains.
    stft_analysis_process(analysis_, buffers_->inputSpectra, n, masterMute, effective);
    // Provides the direct and diffuse gains that the loudness analysis and the two panners read,
    // so it has to precede them.
    distance_gains(sources_->value.data(), sources_->distance.data(), buffers_->distanceMode,
                   buffers_->directGain, buffers_->diffuseGain, speakerCount_, n, effective);
    // Changes the input spectra in place: the loudness analysis and both panners work on the
    // filtered versions.
    air_absorption_apply(air_, buffers_->inputSpectra, sources_->distance.data(),
                         buffers_->distanceMode, n);
    // One gain per band: the output scale, the master gain in every internal mode but 0, and in
    // modes 0 and 1 what the loudness tracking of the inputs asks for.
    agc_analyze_spectrum(agc_, buffers_->inputSpectra, panner_->bandEdges,
                         static_cast<float>(masterGain), outputScale_, buffers_->directGain,
                         buffers_->diffuseGain, sources_->rotatedAzimuth.data());
    // Points into agc_, so both panners use the gains just computed for this block and the two
    // paths stay in balance.
    const float* bandGains = agc_->bandGain;

    direction_panner_process(panner_, buffers_->inputSpectra, n, buffers_->directionSpectra,
                             sources_->rotatedAzimuth.data(), sources_->rotatedElevation.data(),
                             buffers_->directGain, bandGains);
    virtual_speaker_panner_process(speakerPanner_, buffers_->inputSpectra, n,
                                   buffers_->speakerSpectra, sources_->x.data(), sources_->y.data(),
                                   sources_->z.data(), buffers_->diffuseGain, bandGains,
                                   panner_->bandEdges, kBinauralBands);
    // The direct part: every direction's spectrum through its ears, no bands of a common beam.
    // The directions the panner left silent add nothing: only the others go in.
    int held = 0;
    // Packs the directions in use to the front. If only 3 and 7 were written, entries 0 and 1 hold
    // their spectra, heldDirection starts with 3, 7 and held is 2. Copying an entry copies its
    // pointers, not its bins.
    for (int d = 0; d < directionCount_; ++d) {
        if (!panner_->written[d]) continue;
        buffers_->heldSpectra[held] = buffers_->directionSpectra[d];
        buffers_->heldDirection[held++] = d;
    }
    // The all-zero spectrum takes the place of the common beam, with no band data and a band count
    // of 0.
    stft_ear_filter_process_bands(directEars_, buffers_->silence, nullptr, nullptr, 0,
                                  buffers_->heldSpectra, buffers_->heldDirection, held,
                                  buffers_->directLeft, buffers_->directRight);
    // The diffuse part: the loudspeakers through their rooms and the ears at their directions.
    stft_synthesis_process(synthesis_, buffers_->speakerSpectra, buffers_->speakerSignals,
                           speakerCount_, nullptr, nullptr, 0);
    // Fills left and right with the diffuse part, so the direct part can only be added afterwards.
    room_ear_convolver_process(room_, buffers_->speakerSignals, buffers_->left, buffers_->right);
    for (int i = 0; i < frames; ++i) {
        buffers_->left[i] += buffers_->directLeft[i];
        buffers_->right[i] += buffers_->directRight[i];
    }

    // Runs on the sum of both paths, so that it acts on the level that is actually sent out.
    if (agc_->mode != kAgcModeOff) agc_apply(agc_, buffers_->left, buffers_->right, frames);

    // Both ears share one plane, which needs room for 2 x frames floats: 1024 for a block of 512,
    // with sample 3 at positions 6 and 7.
    float* dst = out[0];
    for (int i = 0; i < frames; ++i) {
        dst[2 * i] = buffers_->left[i];
        dst[2 * i + 1] = buffers_->right[i];
    }
    return 0;
}

// --- Debug traces ---------------------------------------------------------------------------

void BinauralProcessor::RegisterTraces(TraceManager& traces) {
    // Before configuration there is no agc_ to register and no input count to rely on.
    if (!configured()) return;
    register_agc_traces(agc_, traces);
    // The same object is listed once per input, and the context index tells the channels apart.
    // Four inputs give four contexts, hence four channels in each WAVE file.
    std::vector<void*> inputs(static_cast<size_t>(config().inputChannels), this);
    traces.AddTrace(".meta", 'M', &BinauralProcessor::DeclareMetaTraces, inputs, 0);
}

// Runs once per input channel. The traces are given addresses inside the engines, so the records
// must not be written after a Deinit or a new Init has released those engines.
void BinauralProcessor::DeclareMetaTraces(TraceRecord& r) {
    auto* p = static_cast<BinauralProcessor*>(r.context());
    const int c = r.context_index();
    // A block of 512 samples gives the input trace a file rate of 94 x 512 = 48128, while the
    // angles, one value per block, use 94. Files of both sorts therefore last equally long.
    const int block = p->config().blockSize;
    // The analysis keeps each input's current block after processing it.
    r.AddFloatTrace('m', ".inputchannels.wav", p->analysis_->history[c], block,
                    kTraceBlocksPerSecond * block, kTraceWrite);
    r.AddFloatTrace('m', ".azi.wav", &p->sources_->azimuth[c], 1, kTraceBlocksPerSecond,
                    kTraceWrite);
    r.AddFloatTrace('m', ".ele.wav", &p->sources_->elevation[c], 1, kTraceBlocksPerSecond,
                    kTraceWrite);
    r.AddFloatTrace('m', ".rotatedAzi.wav", &p->sources_->rotatedAzimuth[c], 1,
                    kTraceBlocksPerSecond, kTraceWrite);
    r.AddFloatTrace('m', ".rotatedEle.wav", &p->sources_->rotatedElevation[c], 1,
                    kTraceBlocksPerSecond, kTraceWrite);
}

}  // namespace vrprocessor
