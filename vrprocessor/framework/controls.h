#pragma once
// Controls: the only channel through which a host-side facade talks to a running processor.
// Each control is created by BaseProcessor::Configure, owned by the processor and written by the
// host thread between blocks; DoProcess reads it on the same thread (no locks).
// Operations return 0 on success and 1 when refused. Channel indices run 0..count-1 (the count
// the control was made with); any other index is refused with 1 and touches nothing.
// Gains are linear, angles degrees (azimuth positive to the left, elevation positive upwards).
#include <memory>
#include <vector>

#include "vrprocessor/framework/spac_metadata.h"

namespace vrprocessor {

struct SpacArrayModel;
struct SourceDirections;

constexpr int kControlOk = 0;
constexpr int kControlRefused = 1;

class IChannelControl {
public:
    virtual int GetMasterGain(double* gain) = 0;
    virtual int SetMasterGain(double gain) = 0;
    virtual int GetChannelGain(int channel, double* gain) = 0;
    virtual int SetChannelGain(int channel, double gain) = 0;
    virtual int GetMasterMute(bool* mute) = 0;
    virtual int SetMasterMute(bool mute) = 0;
    virtual int GetChannelMute(int channel, bool* mute) = 0;
    virtual int SetChannelMute(int channel, bool mute) = 0;
    virtual ~IChannelControl() = default;
};

class IInputChannelControl : public IChannelControl {};
class IOutputChannelControl : public IChannelControl {};

// Implemented by processors that apply per-input gains and mutes themselves.
class IInputControlObserver {
public:
    virtual ~IInputControlObserver() = default;
    virtual int GetChannelGain(int channel, double* gain) = 0;
    virtual int SetChannelGain(int channel, double gain) = 0;
    virtual int GetChannelMute(int channel, bool* mute) = 0;
    virtual int SetChannelMute(int channel, bool mute) = 0;
};

class IInputControlObservable {
public:
    virtual ~IInputControlObservable() = default;
    virtual void SetObserver(IInputControlObserver* observer) = 0;
    // Clears the observer only when it is `observer`.
    virtual void RemoveObserver(IInputControlObserver* observer) = 0;
};

// Channel gains and mutes of a processor's inputs. Without an observer the per-channel
// operations are refused: the processor has said it does not apply them.
class InputControl final : public IInputChannelControl, public IInputControlObservable {
public:
    explicit InputControl(int channels);

    int GetMasterGain(double* gain) override;
    int SetMasterGain(double gain) override;
    int GetChannelGain(int channel, double* gain) override;
    int SetChannelGain(int channel, double gain) override;
    int GetMasterMute(bool* mute) override;
    int SetMasterMute(bool mute) override;
    int GetChannelMute(int channel, bool* mute) override;
    int SetChannelMute(int channel, bool mute) override;

    void SetObserver(IInputControlObserver* observer) override { observer_ = observer; }
    void RemoveObserver(IInputControlObserver* observer) override;

private:
    bool valid(int channel) const { return channel >= 0 && channel < channels_; }
    int channels_;
    std::vector<double> gains_;
    std::vector<bool> mutes_;
    double masterGain_ = 1.0;
    bool masterMute_ = false;
    IInputControlObserver* observer_ = nullptr;
};

// Channel gains and mutes of a processor's outputs: plain stored values.
class OutputControl final : public IOutputChannelControl {
public:
    explicit OutputControl(int channels);

    int GetMasterGain(double* gain) override;
    int SetMasterGain(double gain) override;
    int GetChannelGain(int channel, double* gain) override;
    int SetChannelGain(int channel, double gain) override;
    int GetMasterMute(bool* mute) override;
    int SetMasterMute(bool mute) override;
    int GetChannelMute(int channel, bool* mute) override;
    int SetChannelMute(int channel, bool mute) override;

private:
    bool valid(int channel) const { return channel >= 0 && channel < channels_; }
    int channels_;
    std::vector<double> gains_;
    std::vector<bool> mutes_;
    double masterGain_ = 1.0;
    bool masterMute_ = false;
};

// Channel modes of the input spatial control.
enum ChannelMode {
    kChannelModeObject = 0,      // direction and distance
    kChannelModeBedChannel = 1,  // direction only (distance stored as 0)
    kChannelModeFixed = 2,       // position changes refused
};

class IInputSpatialControl {
public:
    virtual int GetPosition(int channel, double* azimuth, double* elevation, double* distance) = 0;
    virtual int SetPosition(int channel, double azimuth, double elevation, double distance) = 0;
    virtual int GetChannelMode(int channel, int* mode) = 0;
    virtual int SetChannelMode(int channel, int mode) = 0;
    virtual ~IInputSpatialControl() = default;
};

// Implemented by processors that place their inputs.
class ISpatialControlObserver {
public:
    virtual ~ISpatialControlObserver() = default;
    virtual int SetPosition(int channel, double azimuth, double elevation, double distance) = 0;
    virtual int GetPosition(int channel, double* azimuth, double* elevation, double* distance) = 0;
    virtual int SetChannelMode(int channel, int mode) = 0;
};

class ISpatialControlObservable {
public:
    virtual ~ISpatialControlObservable() = default;
    virtual void SetObserver(ISpatialControlObserver* observer) = 0;
    virtual void RemoveObserver(ISpatialControlObserver* observer) = 0;
};

class InputSpatialControl final : public IInputSpatialControl, public ISpatialControlObservable {
public:
    explicit InputSpatialControl(int channels);

    int GetPosition(int channel, double* azimuth, double* elevation, double* distance) override;
    int SetPosition(int channel, double azimuth, double elevation, double distance) override;
    int GetChannelMode(int channel, int* mode) override;
    int SetChannelMode(int channel, int mode) override;

    void SetObserver(ISpatialControlObserver* observer) override { observer_ = observer; }
    void RemoveObserver(ISpatialControlObserver* observer) override;

private:
    struct Position {
        double azimuth = 0.0;
        double elevation = 0.0;
        double distance = 0.0;
    };
    bool valid(int channel) const { return channel >= 0 && channel < channels_; }
    int channels_;
    std::vector<int> modes_;
    std::vector<Position> positions_;
    ISpatialControlObserver* observer_ = nullptr;
};

// Head orientation of the listener, degrees; the processors read it when they render.
class IListenerControl {
public:
    virtual int GetYaw(double* yaw) = 0;
    virtual int GetPitch(double* pitch) = 0;
    virtual int GetRoll(double* roll) = 0;
    virtual int SetYaw(double yaw) = 0;
    virtual int SetPitch(double pitch) = 0;
    virtual int SetRoll(double roll) = 0;
    virtual ~IListenerControl() = default;
};

class ListenerControl final : public IListenerControl {
public:
    int GetYaw(double* yaw) override;
    int GetPitch(double* pitch) override;
    int GetRoll(double* roll) override;
    int SetYaw(double yaw) override;
    int SetPitch(double pitch) override;
    int SetRoll(double roll) override;

private:
    double yaw_ = 0.0;
    double pitch_ = 0.0;
    double roll_ = 0.0;
};

// Automatic gain control: mode 0 off, 1..3 the processor's settings; the level is only stored.
class IAgcControl {
public:
    virtual void SetMode(int mode) = 0;
    virtual int GetMode(int* mode) = 0;
    virtual int SetLevel(double level) = 0;
    virtual int GetLevel(double* level) = 0;
    virtual ~IAgcControl() = default;
};

class AgcControl final : public IAgcControl {
public:
    void SetMode(int mode) override { mode_ = mode; }
    int GetMode(int* mode) override;
    int SetLevel(double level) override;
    int GetLevel(double* level) override;

private:
    int mode_ = 0;
    double level_ = 1.0;
};

// Direction metadata produced by the analysis processors; both records are null until the
// processor fills them.
class IAnalysisMetadataControl {
public:
    virtual SpacMetadataConfig* GetConfiguration() = 0;
    virtual SpacBlockMetadata* GetBlockMetadata() = 0;
    virtual ~IAnalysisMetadataControl() = default;
};

class AnalysisMetadataControl final : public IAnalysisMetadataControl {
public:
    SpacMetadataConfig* GetConfiguration() override { return config_.get(); }
    SpacBlockMetadata* GetBlockMetadata() override { return block_.get(); }
    // Replaces both records with zeroed ones of the given shape (used by the analysis
    // processors when they set up).
    void Configure(int bandCount, int timeSlots, int transportChannels);
    // Fills the configuration from the array model: band frequencies, the tuning's direct and
    // diffuse gains, and the direction and distance of the microphone behind each transport
    // channel (model->transportMic). Bands and channels beyond either record are left as they
    // are; nothing happens before Configure.
    void StoreConfiguration(const SpacArrayModel& model);
    // Writes the per-band azimuth, elevation and ratio (`value`) of `directions` into every time
    // slot of the block metadata. Nothing happens before Configure.
    void StoreBlockMetadata(const SourceDirections& directions);

private:
    std::unique_ptr<SpacMetadataConfig> config_;
    std::unique_ptr<SpacBlockMetadata> block_;
};

class ISynthesisMetadataControlObserver {
public:
    virtual ~ISynthesisMetadataControlObserver() = default;
    virtual void ConfigurationChanged(int bandCount, int transportChannels) = 0;
};

class ISynthesisMetadataControlObservable {
public:
    virtual ~ISynthesisMetadataControlObservable() = default;
    virtual void SetObserver(ISynthesisMetadataControlObserver* observer) = 0;
    virtual void RemoveObserver(ISynthesisMetadataControlObserver* observer) = 0;
};

// Direction metadata handed to the synthesis processors; copies are kept.
class ISynthesisMetadataControl {
public:
    // Keeps a deep copy, then tells the observer the band and transport channel counts.
    virtual void SetConfiguration(const SpacMetadataConfig& config) = 0;
    // Keeps a deep copy for the next block; tells nobody.
    virtual void SetBlockMetadata(const SpacBlockMetadata& block) = 0;
    virtual ~ISynthesisMetadataControl() = default;
};

class SynthesisMetadataControl final : public ISynthesisMetadataControl,
                                       public ISynthesisMetadataControlObservable {
public:
    void SetConfiguration(const SpacMetadataConfig& config) override;
    void SetBlockMetadata(const SpacBlockMetadata& block) override;
    void SetObserver(ISynthesisMetadataControlObserver* observer) override { observer_ = observer; }
    void RemoveObserver(ISynthesisMetadataControlObserver* observer) override;

    const SpacMetadataConfig* configuration() const { return config_.get(); }
    const SpacBlockMetadata* blockMetadata() const { return block_.get(); }

private:
    std::unique_ptr<SpacMetadataConfig> config_;
    std::unique_ptr<SpacBlockMetadata> block_;
    ISynthesisMetadataControlObserver* observer_ = nullptr;
};

}  // namespace vrprocessor
