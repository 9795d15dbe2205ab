#pragma once
// Adapters that expose a running processor's controls to the host. Each holds only its owner and
// fetches the processor's control anew on every call, so an adapter made before the processor
// was replaced keeps working against the new one, and answers with fixed defaults while the
// processor or its control is absent.
#include "vekaudioprocessor/spatial_processor.h"

namespace spatialprocessorint {

class SpatialProcessor;

class InputChannelControl final : public vekaudioprocessor::IChannelControl {
public:
    explicit InputChannelControl(SpatialProcessor* owner) : owner_(owner) {}
    ~InputChannelControl() override = default;
    // Absent: gains 1.0, mutes false, setters ignored.
    double ChannelGain(int channel) override;
    bool ChannelMute(int channel) override;
    void SetChannelGain(int channel, double gain) override;
    void SetChannelMute(int channel, bool mute) override;
    double MasterGain() override;
    bool MasterMute() override;
    void SetMasterGain(double gain) override;
    void SetMasterMute(bool mute) override;

private:
    SpatialProcessor* owner_;
};

class OutputChannelControl final : public vekaudioprocessor::IChannelControl {
public:
    explicit OutputChannelControl(SpatialProcessor* owner) : owner_(owner) {}
    ~OutputChannelControl() override = default;
    // Absent: gains 0.0, mutes false, setters ignored.
    double ChannelGain(int channel) override;
    bool ChannelMute(int channel) override;
    void SetChannelGain(int channel, double gain) override;
    void SetChannelMute(int channel, bool mute) override;
    double MasterGain() override;
    bool MasterMute() override;
    void SetMasterGain(double gain) override;
    void SetMasterMute(bool mute) override;

private:
    SpatialProcessor* owner_;
};

class ListenerControl final : public vekaudioprocessor::IListenerControl {
public:
    explicit ListenerControl(SpatialProcessor* owner) : owner_(owner) {}
    ~ListenerControl() override = default;
    // Absent: angles 0.0, setters ignored.
    double Yaw() override;
    double Pitch() override;
    double Roll() override;
    void SetYaw(double yaw) override;
    void SetPitch(double pitch) override;
    void SetRoll(double roll) override;

private:
    SpatialProcessor* owner_;
};

class InputPositionControl final : public vekaudioprocessor::IPositionControl {
public:
    explicit InputPositionControl(SpatialProcessor* owner) : owner_(owner) {}
    ~InputPositionControl() override = default;
    // Absent or refused: outputs untouched; SetPosition ignored.
    void Position(int channel, double& azimuth, double& elevation, double& distance) override;
    void SetPosition(int channel, double azimuth, double elevation, double distance) override;

private:
    SpatialProcessor* owner_;
};

class AutomaticGainControl final : public vekaudioprocessor::IAutomaticGainControl {
public:
    explicit AutomaticGainControl(SpatialProcessor* owner) : owner_(owner) {}
    ~AutomaticGainControl() override = default;
    int Mode() override;
    void SetMode(int mode) override;

private:
    SpatialProcessor* owner_;
};

}  // namespace spatialprocessorint
