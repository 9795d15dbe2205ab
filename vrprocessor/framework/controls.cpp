/*
 * Holds the values that a host and a processor exchange between blocks. The input and
 * input-spatial controls put an observer in charge of their channels: a change goes to it first
 * and is stored only once accepted, and a query for a gain, mute or position refreshes the stored
 * copy from its answer. Output, listener and gain-control values are plain storage that the
 * processor has to read for itself. The metadata controls own whole records and replace them on
 * each new configuration, which ends the life of pointers handed out before.
 */
#include "vrprocessor/framework/controls.h"

#include <algorithm>
#include <cmath>

#include "vrprocessor/framework/source_directions.h"
#include "vrprocessor/spac/spac_array_model.h"
#include "vrprocessor/tables/spac_tuning_tables.h"
#include "vrprocessor/tables/stored_tables.h"

namespace vrprocessor {
namespace {

// Converting a negative count straight to size_t would ask for an enormous vector; here -1 gives 0
// slots, which matches channels_ and makes valid() refuse every index.
std::size_t slots(int channels) {
    return static_cast<std::size_t>(std::max(channels, 0));
}

}  // namespace

// --- InputControl ---------------------------------------------------------------------------

InputControl::InputControl(int channels)
    : channels_(std::max(channels, 0)), gains_(slots(channels), 1.0), mutes_(slots(channels)) {}

int InputControl::GetMasterGain(double* gain) {
    *gain = masterGain_;
    return kControlOk;
}

// Master values need no observer and are not passed to one, unlike the channel values below.
int InputControl::SetMasterGain(double gain) {
    masterGain_ = gain;
    return kControlOk;
}

// The observer holds the value in force, so it is asked each time and gains_ only follows it.
int InputControl::GetChannelGain(int channel, double* gain) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    // A local takes the answer so that a refusal changes neither the caller's variable nor the
    // stored gain.
    double answer = 0.0;
    const int r = observer_->GetChannelGain(channel, &answer);
    if (r != kControlOk) return r;
    gains_[channel] = answer;
    *gain = answer;
    return kControlOk;
}

int InputControl::SetChannelGain(int channel, double gain) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    // The observer decides first, and its own nonzero code is returned unchanged; storing earlier
    // would leave a gain here that the processor had turned down.
    const int r = observer_->SetChannelGain(channel, gain);
    if (r != kControlOk) return r;
    gains_[channel] = gain;
    return kControlOk;
}

int InputControl::GetMasterMute(bool* mute) {
    *mute = masterMute_;
    return kControlOk;
}

int InputControl::SetMasterMute(bool mute) {
    masterMute_ = mute;
    return kControlOk;
}

int InputControl::GetChannelMute(int channel, bool* mute) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    // The local is also needed because mutes_ is a vector<bool>, whose packed elements have no
    // bool address to hand to the observer.
    bool answer = false;
    const int r = observer_->GetChannelMute(channel, &answer);
    if (r != kControlOk) return r;
    mutes_[channel] = answer;
    *mute = answer;
    return kControlOk;
}

int InputControl::SetChannelMute(int channel, bool mute) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    const int r = observer_->SetChannelMute(channel, mute);
    if (r != kControlOk) return r;
    mutes_[channel] = mute;
    return kControlOk;
}

void InputControl::RemoveObserver(IInputControlObserver* observer) {
    // The comparison protects a successor: if A registers, then B, a late removal by A leaves B in
    // place.
    if (observer_ == observer) observer_ = nullptr;
}

// --- OutputControl --------------------------------------------------------------------------

OutputControl::OutputControl(int channels)
    : channels_(std::max(channels, 0)), gains_(slots(channels), 1.0), mutes_(slots(channels)) {}

int OutputControl::GetMasterGain(double* gain) {
    *gain = masterGain_;
    return kControlOk;
}

int OutputControl::SetMasterGain(double gain) {
    masterGain_ = gain;
    return kControlOk;
}

int OutputControl::GetChannelGain(int channel, double* gain) {
    if (!valid(channel)) return kControlRefused;
    *gain = gains_[channel];
    return kControlOk;
}

// Nobody is notified and the gain is not limited; a refused index leaves the stored gains alone.
int OutputControl::SetChannelGain(int channel, double gain) {
    if (!valid(channel)) return kControlRefused;
    gains_[channel] = gain;
    return kControlOk;
}

int OutputControl::GetMasterMute(bool* mute) {
    *mute = masterMute_;
    return kControlOk;
}

int OutputControl::SetMasterMute(bool mute) {
    masterMute_ = mute;
    return kControlOk;
}

int OutputControl::GetChannelMute(int channel, bool* mute) {
    if (!valid(channel)) return kControlRefused;
    *mute = mutes_[channel];
    return kControlOk;
}

int OutputControl::SetChannelMute(int channel, bool mute) {
    if (!valid(channel)) return kControlRefused;
    mutes_[channel] = mute;
    return kControlOk;
}

// --- InputSpatialControl --------------------------------------------------------------------

InputSpatialControl::InputSpatialControl(int channels)
    : channels_(std::max(channels, 0)),
      modes_(slots(channels), kChannelModeBedChannel),
      positions_(slots(channels)) {}

int InputSpatialControl::GetPosition(int channel, double* azimuth, double* elevation,
                                     double* distance) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    Position p;
    // The observer is asked in every mode, so its refusal is passed on even for a fixed channel.
    const int r = observer_->GetPosition(channel, &p.azimuth, &p.elevation, &p.distance);
    if (r != kControlOk) return r;
    // The mode then overrides the answer. If the observer reports (30, 10, 2), an object channel
    // gives (30, 10, 2), a bed channel (30, 10, 0) and a fixed one (0, 0, 0); the adjusted
    // position is also what is stored.
    if (modes_[channel] == kChannelModeFixed) p = Position{};
    if (modes_[channel] == kChannelModeBedChannel) p.distance = 0.0;
    positions_[channel] = p;
    *azimuth = p.azimuth;
    *elevation = p.elevation;
    *distance = p.distance;
    return kControlOk;
}

int InputSpatialControl::SetPosition(int channel, double azimuth, double elevation,
                                     double distance) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    if (modes_[channel] == kChannelModeFixed) return kControlRefused;
    // The distance is dropped before the observer is called, so both sides hold the same position:
    // (45, 0, 3) on a bed channel reaches the observer as (45, 0, 0).
    if (modes_[channel] == kChannelModeBedChannel) distance = 0.0;
    const int r = observer_->SetPosition(channel, azimuth, elevation, distance);
    if (r != kControlOk) return r;
    positions_[channel] = {azimuth, elevation, distance};
    return kControlOk;
}

int InputSpatialControl::GetChannelMode(int channel, int* mode) {
    // The observer interface has no mode query, so the stored mode is the answer, yet an observer
    // must still be registered.
    if (!observer_ || !valid(channel)) return kControlRefused;
    *mode = modes_[channel];
    return kControlOk;
}

int InputSpatialControl::SetChannelMode(int channel, int mode) {
    if (!observer_ || !valid(channel)) return kControlRefused;
    // The mode's range is not checked here; refusing an unknown one is up to the observer. The
    // stored position stays as it is, and the new mode acts on it at the next position call.
    const int r = observer_->SetChannelMode(channel, mode);
    if (r != kControlOk) return r;
    modes_[channel] = mode;
    return kControlOk;
}

void InputSpatialControl::RemoveObserver(ISpatialControlObserver* observer) {
    if (observer_ == observer) observer_ = nullptr;
}

// --- ListenerControl, AgcControl ------------------------------------------------------------

int ListenerControl::GetYaw(double* yaw) {
    *yaw = yaw_;
    return kControlOk;
}
int ListenerControl::GetPitch(double* pitch) {
    *pitch = pitch_;
    return kControlOk;
}
int ListenerControl::GetRoll(double* roll) {
    *roll = roll_;
    return kControlOk;
}
// Angles are kept as given, without wrapping or limits: 370 is read back as 370.
int ListenerControl::SetYaw(double yaw) {
    yaw_ = yaw;
    return kControlOk;
}
int ListenerControl::SetPitch(double pitch) {
    pitch_ = pitch;
    return kControlOk;
}
int ListenerControl::SetRoll(double roll) {
    roll_ = roll;
    return kControlOk;
}

int AgcControl::GetMode(int* mode) {
    *mode = mode_;
    return kControlOk;
}
int AgcControl::SetLevel(double level) {
    level_ = level;
    return kControlOk;
}
int AgcControl::GetLevel(double* level) {
    *level = level_;
    return kControlOk;
}

// --- Metadata controls ----------------------------------------------------------------------

void AnalysisMetadataControl::Configure(int bandCount, int timeSlots, int transportChannels) {
    // Pointers obtained earlier from GetConfiguration and GetBlockMetadata are invalid after this.
    config_ = std::make_unique<SpacMetadataConfig>(bandCount, timeSlots, transportChannels);
    block_ = std::make_unique<SpacBlockMetadata>(bandCount, timeSlots);
}

void AnalysisMetadataControl::StoreConfiguration(const SpacArrayModel& model) {
    if (!config_) return;
    SpacMetadataConfig& c = *config_;
    // The smallest of the three counts keeps every index inside the record, the model and the
    // tuning tables.
    const int bands = std::min({c.bandCount, model.bandCount, spac_tuning::kBands});
    // The equalised tuning has already shaped its microphones, so it publishes the plain gains.
    const bool equalised = model.tuning != kTuningTz1AnalysisMicEq;
    const float* eq = spac_tuning::equaliser_for_tuning(model.tuning);
    for (int b = 0; b < bands; ++b) {
        c.bandFrequency[b] = model.bandFrequency[b];
        // One factor scales both gains, so the equaliser changes a band's level but not its
        // balance of direct to diffuse.
        const float e = equalised ? eq[b] : 1.0f;
        c.directGain[b] = spac_tuning::kDirectGain[b] * e;
        c.diffuseGain[b] = spac_tuning::kDiffuseGain[b] * e;
    }
    const int channels = std::min(c.transportChannels, model.micCount);
    for (int i = 0; i < channels; ++i) {
        const int m = model.transportMic[i];
        // A channel without a valid microphone is passed over and keeps its earlier values; the
        // channels after it are still filled.
        if (m < 0 || m >= model.micCount) continue;
        const double x = model.micX[m], y = model.micY[m], z = model.micZ[m];
        // atan2 yields radians, stored as such. A microphone at (0, 0.1, 0) gets azimuth pi/2,
        // about 1.571, elevation 0 and distance 0.1; one at the origin gets 0 for all three.
        c.channelAzimuth[i] = static_cast<float>(std::atan2(y, x));
        c.channelElevation[i] = static_cast<float>(std::atan2(z, std::sqrt(x * x + y * y)));
        c.channelDistance[i] = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    }
}

void AnalysisMetadataControl::StoreBlockMetadata(const SourceDirections& directions) {
    if (!block_) return;
    SpacBlockMetadata& m = *block_;
    // Bands past directions.count keep what an earlier block wrote.
    const int bands = std::min(m.bandCount, directions.count);
    // There is one direction per band for the whole block, so each time slot receives the same
    // row.
    for (int t = 0; t < m.timeSlots; ++t)
        for (int b = 0; b < bands; ++b) {
            m.azimuth[t][b] = directions.azimuth[b];
            m.elevation[t][b] = directions.elevation[b];
            m.ratio[t][b] = directions.value[b];
        }
}

void SynthesisMetadataControl::SetConfiguration(const SpacMetadataConfig& config) {
    // An observer registered after this call is not told of it and has to read configuration()
    // itself.
    config_ = std::make_unique<SpacMetadataConfig>(config);
    // The observer is told only once the copy is in place, so it may read it back.
    if (observer_) observer_->ConfigurationChanged(config_->bandCount, config_->transportChannels);
}

void SynthesisMetadataControl::SetBlockMetadata(const SpacBlockMetadata& block) {
    // Each call allocates a new copy and frees the last one, so a pointer from blockMetadata()
    // must not be kept across calls. The shape is not compared with the configuration.
    block_ = std::make_unique<SpacBlockMetadata>(block);
}

void SynthesisMetadataControl::RemoveObserver(ISynthesisMetadataControlObserver* observer) {
    if (observer_ == observer) observer_ = nullptr;
}

}  // namespace vrprocessor
