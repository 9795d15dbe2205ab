/*
 * Forwards the control calls for one input channel to the renderer's gain, position and
 * distance-flag state, which it borrows and does not own. ObserveChannels sets what is borrowed,
 * and each call then checks its channel index before touching that state. A refused call changes
 * nothing and leaves the caller's output variables as they were.
 */
#include "vrprocessor/processors/binaural/binaural_channel_observer.h"

#include "vrprocessor/dsp/channel_gains.h"
#include "vrprocessor/framework/source_directions.h"

namespace vrprocessor {

void BinauralChannelObserver::ObserveChannels(ChannelGains* gains, SourceDirections* sources,
                                              uint8_t* distanceMode, int channels) {
    gains_ = gains;
    sources_ = sources;
    distanceMode_ = distanceMode;
    // One missing pointer makes the count 0, so the range check in each method doubles as the null
    // check.
    channels_ = gains && sources && distanceMode ? channels : 0;
}

int BinauralChannelObserver::GetChannelGain(int channel, double* gain) {
    // The test against channels_ must come before the one that reads gains_->count: while
    // detached, channels_ is 0 and the evaluation stops before the null pointer is used.
    if (channel < 0 || channel >= channels_ || channel >= gains_->count) return kControlRefused;
    *gain = channel_gains_get_gain(gains_, channel);
    return kControlOk;
}

int BinauralChannelObserver::SetChannelGain(int channel, double gain) {
    if (channel < 0 || channel >= channels_ || channel >= gains_->count) return kControlRefused;
    channel_gains_set_gain(gains_, channel, gain);
    return kControlOk;
}

int BinauralChannelObserver::GetChannelMute(int channel, bool* mute) {
    if (channel < 0 || channel >= channels_ || channel >= gains_->count) return kControlRefused;
    *mute = channel_gains_get_mute(gains_, channel) == 1;
    return kControlOk;
}

int BinauralChannelObserver::SetChannelMute(int channel, bool mute) {
    if (channel < 0 || channel >= channels_ || channel >= gains_->count) return kControlRefused;
    channel_gains_set_mute(gains_, channel, mute ? 1 : 0);
    return kControlOk;
}

int BinauralChannelObserver::SetPosition(int channel, double azimuth, double elevation,
                                         double distance) {
    if (channel < 0 || channel >= channels_ || channel >= sources_->count) return kControlRefused;
    // The state keeps floats, so a position read back can differ from the one set in its last
    // digits, by rounding.
    source_directions_set(sources_, channel, static_cast<float>(azimuth),
                          static_cast<float>(elevation), static_cast<float>(distance));
    return kControlOk;
}

int BinauralChannelObserver::GetPosition(int channel, double* azimuth, double* elevation,
                                         double* distance) {
    if (channel < 0 || channel >= channels_ || channel >= sources_->count) return kControlRefused;
    float az = 0.0f, el = 0.0f, dist = 0.0f;
    // Read into floats first, since the callers' variables are doubles.
    source_directions_get(sources_, channel, &az, &el, &dist);
    *azimuth = az;
    *elevation = el;
    *distance = dist;
    return kControlOk;
}

int BinauralChannelObserver::SetChannelMode(int channel, int mode) {
    // Only channels_ matters here, as the flag array has that many entries and neither gains_ nor
    // sources_ is used.
    if (channel < 0 || channel >= channels_) return kControlRefused;
    // The renderer reads this flag in its next block, for the distance gains and the air
    // absorption.
    distanceMode_[channel] = mode == kChannelModeObject ? 1 : 0;
    return kControlOk;
}

}  // namespace vrprocessor
