/*
 * Passes the host's gain, mute, head angle, position and gain-control calls on to whichever
 * processor the owner has at that moment. Each call looks up the processor and then the control it
 * needs, and either may be null. Getters turn a missing control or a refused read into a fixed
 * value, while setters do nothing without a control. Only the gain-control mode is also checked
 * against the stream and the output before it is passed on.
 */
#include "audioprocessor/control_adapters.h"

#include "audioprocessor/spatial_processor.h"

namespace spatialprocessorint {
namespace {

constexpr int kAgcModeOff = 0;
constexpr int kAgcModeMicrophoneArray = 3;  // tuned for the 8-microphone camera arrays
constexpr int kMicrophoneArrayChannels = 8;

// Null when there is no processor as well as when the processor has no such control, so callers
// test once. The same holds for the four lookups below. Use the result within the call and do not
// store it, since the processor may be replaced.
vrprocessor::IChannelControl* input_control(SpatialProcessor* owner) {
    vrprocessor::BaseProcessor* p = owner->processor();
    return p ? p->GetInputControl() : nullptr;
}
vrprocessor::IChannelControl* output_control(SpatialProcessor* owner) {
    vrprocessor::BaseProcessor* p = owner->processor();
    return p ? p->GetOutputControl() : nullptr;
}
vrprocessor::IListenerControl* listener_control(SpatialProcessor* owner) {
    vrprocessor::BaseProcessor* p = owner->processor();
    return p ? p->GetListenerControl() : nullptr;
}
vrprocessor::IInputSpatialControl* spatial_control(SpatialProcessor* owner) {
    vrprocessor::BaseProcessor* p = owner->processor();
    return p ? p->GetInputSpatialControl() : nullptr;
}
vrprocessor::IAgcControl* agc_control(SpatialProcessor* owner) {
    vrprocessor::BaseProcessor* p = owner->processor();
    return p ? p->GetAgcControl() : nullptr;
}

// Reads a value through a control getter; `fallback` when the control is absent or refuses.
template <typename T, typename Control, typename Getter>
T read(Control* control, Getter getter, T fallback) {
    // The type comes from the fallback, so it has to match what the getter writes: 1.0 for a
    // double, false for a bool. A refused read returns the fallback itself, so anything the getter
    // wrote before refusing is discarded.
    T value = fallback;
    if (!control || (control->*getter)(&value) != vrprocessor::kControlOk) return fallback;
    return value;
}

// As above for one channel. The index is not checked here; the control's own result decides
// whether the value counts.
template <typename T, typename Control, typename Getter>
T read_channel(Control* control, Getter getter, int channel, T fallback) {
    T value = fallback;
    if (!control || (control->*getter)(channel, &value) != vrprocessor::kControlOk) return fallback;
    return value;
}

}  // namespace

using C = vrprocessor::IChannelControl;

// --- InputChannelControl ------------------------------------------------------------------

double InputChannelControl::ChannelGain(int channel) {
    return read_channel(input_control(owner_), &C::GetChannelGain, channel, 1.0);
}
bool InputChannelControl::ChannelMute(int channel) {
    return read_channel(input_control(owner_), &C::GetChannelMute, channel, false);
}
// A gain set while the control is absent is lost. Nothing here keeps it for a processor that comes
// later, so the host has to set it again; this goes for every setter in these adapters.
void InputChannelControl::SetChannelGain(int channel, double gain) {
    if (auto* c = input_control(owner_)) c->SetChannelGain(channel, gain);
}
void InputChannelControl::SetChannelMute(int channel, bool mute) {
    if (auto* c = input_control(owner_)) c->SetChannelMute(channel, mute);
}
double InputChannelControl::MasterGain() {
    return read(input_control(owner_), &C::GetMasterGain, 1.0);
}
bool InputChannelControl::MasterMute() {
    return read(input_control(owner_), &C::GetMasterMute, false);
}
void InputChannelControl::SetMasterGain(double gain) {
    if (auto* c = input_control(owner_)) c->SetMasterGain(gain);
}
void InputChannelControl::SetMasterMute(bool mute) {
    if (auto* c = input_control(owner_)) c->SetMasterMute(mute);
}

// --- OutputChannelControl -----------------------------------------------------------------

double OutputChannelControl::ChannelGain(int channel) {
    // The fallback is 0.0 where the input side uses 1.0, so a host reading 0.0 cannot tell a
    // missing output control from a gain that was set to zero.
    return read_channel(output_control(owner_), &C::GetChannelGain, channel, 0.0);
}
bool OutputChannelControl::ChannelMute(int channel) {
    return read_channel(output_control(owner_), &C::GetChannelMute, channel, false);
}
void OutputChannelControl::SetChannelGain(int channel, double gain) {
    if (auto* c = output_control(owner_)) c->SetChannelGain(channel, gain);
}
void OutputChannelControl::SetChannelMute(int channel, bool mute) {
    if (auto* c = output_control(owner_)) c->SetChannelMute(channel, mute);
}
double OutputChannelControl::MasterGain() {
    return read(output_control(owner_), &C::GetMasterGain, 0.0);
}
bool OutputChannelControl::MasterMute() {
    return read(output_control(owner_), &C::GetMasterMute, false);
}
void OutputChannelControl::SetMasterGain(double gain) {
    if (auto* c = output_control(owner_)) c->SetMasterGain(gain);
}
void OutputChannelControl::SetMasterMute(bool mute) {
    if (auto* c = output_control(owner_)) c->SetMasterMute(mute);
}

// --- ListenerControl ----------------------------------------------------------------------

using L = vrprocessor::IListenerControl;

double ListenerControl::Yaw() {
    return read(listener_control(owner_), &L::GetYaw, 0.0);
}
double ListenerControl::Pitch() {
    return read(listener_control(owner_), &L::GetPitch, 0.0);
}
double ListenerControl::Roll() {
    return read(listener_control(owner_), &L::GetRoll, 0.0);
}
// Each angle is a separate lookup and call, so a host that turns the head on all three axes makes
// three changes, not one.
void ListenerControl::SetYaw(double yaw) {
    if (auto* c = listener_control(owner_)) c->SetYaw(yaw);
}
void ListenerControl::SetPitch(double pitch) {
    if (auto* c = listener_control(owner_)) c->SetPitch(pitch);
}
void ListenerControl::SetRoll(double roll) {
    if (auto* c = listener_control(owner_)) c->SetRoll(roll);
}

// --- InputPositionControl -----------------------------------------------------------------

void InputPositionControl::Position(int channel, double& azimuth, double& elevation,
                                    double& distance) {
    auto* c = spatial_control(owner_);
    if (!c) return;
    // Read into locals first, so that a refused read leaves all three of the caller's values as
    // they were, never some of them changed.
    double az = 0, el = 0, dist = 0;
    if (c->GetPosition(channel, &az, &el, &dist) != vrprocessor::kControlOk) return;
    azimuth = az;
    elevation = el;
    distance = dist;
}

void InputPositionControl::SetPosition(int channel, double azimuth, double elevation,
                                       double distance) {
    if (auto* c = spatial_control(owner_)) c->SetPosition(channel, azimuth, elevation, distance);
}

// --- AutomaticGainControl -----------------------------------------------------------------

int AutomaticGainControl::Mode() {
    auto* c = agc_control(owner_);
    int mode = kAgcModeOff;
    if (!c || c->GetMode(&mode) != vrprocessor::kControlOk) return kAgcModeOff;
    // Anything outside 1 to 3 is reported as off: a processor answering 7 reads as 0 here.
    return (mode >= 1 && mode <= 3) ? mode : kAgcModeOff;
}

void AutomaticGainControl::SetMode(int mode) {
    auto* c = agc_control(owner_);
    if (!c) return;
    // Mode 3 passes only with a microphone-array stream of exactly 8 channels and one of the two
    // headphone outputs. With a 4-channel array, or with no stream at all, the call returns and
    // the mode in force stays.
    if (mode == kAgcModeMicrophoneArray) {
        const Stream* s = owner_->stream();
        const int outputMode = owner_->GetConfig().outputMode;
        const bool eightMicArray =
            s && s->config().streamType == vekaudioprocessor::STREAM_MICROPHONE_ARRAY &&
            s->config().channelCount == kMicrophoneArrayChannels;
        if (!eightMicArray || !(outputMode == vekaudioprocessor::OUTPUT_HEADPHONES ||
                                outputMode == vekaudioprocessor::OUTPUT_HEADPHONES_LISTENER))
            return;
    } else if (mode < 0 || mode > 2) {
        // Modes 0, 1 and 2 need no particular stream or output; others, such as -1 or 4, are
        // dropped without notice, so a host that must know reads the mode back.
        return;
    }
    c->SetMode(mode);
}

}  // namespace spatialprocessorint
