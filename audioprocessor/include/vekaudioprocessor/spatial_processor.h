#pragma once
// The spatial processor interface of vekaudioprocessor: turns blocks of multichannel audio into
// headphone (binaural), loudspeaker or first-order spherical-harmonic output.
//
// Calling order of a host:
//   1. build the input LoudspeakerConfig (SetLayout, or SetChannelCount + SetLoudspeakerPosition);
//   2. SpatialProcessorInit, then CreateProcessor;
//   3. fill a SpatialProcessorConfig, Configure (require SP_ERROR_NONE);
//   4. fill a StreamConfig, CreateStream, IStream::Configure;
//   5. fetch the controls (listener in output mode 1, gain control if offered, output channels);
//   6. per block: SetInputBuffer, SetOutputBuffer, Process; on head movement the listener setters;
//   7. Reset, then Release.
//
// Buffers: input is planar, one float* per input channel, each holding blockSize samples;
// output is interleaved through the first pointer of the output array: blockSize frames of
// outputChannels floats. Sample rate in hertz, blocks in frames, gains linear, angles degrees.
//
// Threads: the library owns no threads and takes no locks. A processor with its stream and
// controls must be used by one thread at a time. SpatialProcessorInit must not run while any
// stream is being configured.
#include "vekaudioprocessor/export.h"
#include "vekaudioprocessor/sp_error.h"
#include "vekaudioprocessor/value_classes.h"

namespace vekaudioprocessor {

// Gains and mutes of input or output channels; channel indices from 0.
class VEKAUDIOPROCESSOR_API IChannelControl {
public:
    virtual double ChannelGain(int channel) = 0;
    virtual bool ChannelMute(int channel) = 0;
    virtual void SetChannelGain(int channel, double gain) = 0;
    virtual void SetChannelMute(int channel, bool mute) = 0;
    virtual double MasterGain() = 0;
    virtual bool MasterMute() = 0;
    virtual void SetMasterGain(double gain) = 0;
    virtual void SetMasterMute(bool mute) = 0;

protected:
    IChannelControl();
    virtual ~IChannelControl();
};

// Head orientation of the listener, degrees.
class VEKAUDIOPROCESSOR_API IListenerControl {
public:
    virtual double Yaw() = 0;
    virtual double Pitch() = 0;
    virtual double Roll() = 0;
    virtual void SetYaw(double yaw) = 0;
    virtual void SetPitch(double pitch) = 0;
    virtual void SetRoll(double roll) = 0;

protected:
    IListenerControl();
    virtual ~IListenerControl();
};

// Direction (degrees) and distance of each input channel of an object stream.
class VEKAUDIOPROCESSOR_API IPositionControl {
public:
    // Leaves the outputs untouched when the processor offers no position control.
    virtual void Position(int channel, double& azimuth, double& elevation, double& distance) = 0;
    virtual void SetPosition(int channel, double azimuth, double elevation, double distance) = 0;

protected:
    IPositionControl();
    virtual ~IPositionControl();
};

class VEKAUDIOPROCESSOR_API IAutomaticGainControl {
public:
    // 0 (off), 1, 2 or 3.
    virtual int Mode() = 0;
    // Modes 0, 1 and 2 are always taken; 3 only for an 8-channel microphone-array stream on
    // headphones; any other value is ignored.
    virtual void SetMode(int mode) = 0;

protected:
    IAutomaticGainControl();
    virtual ~IAutomaticGainControl();
};

// One input stream of a processor; owned by the processor.
class VEKAUDIOPROCESSOR_API IStream {
public:
    // Keeps a copy, checks it against the output mode and makes the processor that renders it.
    virtual SP_ERROR Configure(const StreamConfig& config) = 0;
    // Planar input pointers read by the next Process (channelCount pointers).
    virtual void SetInputBuffer(float** input) = 0;
    virtual const StreamConfig& GetConfig() = 0;
    virtual bool HasInputChannelControl() = 0;
    // A new control each call; the previous one of this call is destroyed. Null when absent.
    virtual IChannelControl* GetInputChannelControl() = 0;
    virtual bool HasPositionControl() = 0;
    virtual IPositionControl* GetPositionControl() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() = 0;

protected:
    IStream();
    virtual ~IStream();
};

class VEKAUDIOPROCESSOR_API ISpatialProcessor {
public:
    // Destroys the processor with its stream and controls.
    virtual void Release() = 0;
    // Checks the configuration for its output mode; on success keeps a copy. A failed Configure
    // changes nothing.
    virtual SP_ERROR Configure(const SpatialProcessorConfig& config) = 0;
    // Destroys the controls, the internal processor and the stream; configuration stays.
    virtual void Reset() = 0;
    virtual const SpatialProcessorConfig& GetConfig() = 0;
    // The processor's only stream; null while one exists.
    virtual IStream* CreateStream() = 0;
    // SP_ERROR_WRONG_STREAM unless `stream` is the current stream.
    virtual SP_ERROR DestroyStream(IStream* stream) = 0;
    // Output pointer array read at every later Process.
    virtual void SetOutputBuffer(float** output) = 0;
    // Renders one block from the stream's input into the output buffer. SP_ERROR_PROCESSOR
    // when nothing was rendered: no stream, no input or output buffer, or no configured
    // processor.
    virtual SP_ERROR Process() = 0;
    virtual bool HasListenerControl() = 0;
    // A new control each call; the previous one of this call is destroyed. Null when absent.
    virtual IListenerControl* GetListenerControl() = 0;
    virtual bool HasOutputChannelControl() = 0;
    virtual IChannelControl* GetOutputChannelControl() = 0;
    virtual bool HasAutomaticGainControl() = 0;
    virtual IAutomaticGainControl* GetAutomaticGainControl() = 0;

    // "VekAudioSDK-1.1.4-HEAD-2d3766f".
    static const char* Version();

protected:
    ISpatialProcessor();
    virtual ~ISpatialProcessor();
};

// Fills the processor registry; call once before the first stream is configured (again to
// rebuild). SP_ERROR_NONE, or SP_ERROR_INIT when the registry could not be filled.
VEKAUDIOPROCESSOR_API SP_ERROR SpatialProcessorInit();
// A new processor, destroyed with Release; null only when memory runs out.
VEKAUDIOPROCESSOR_API ISpatialProcessor* CreateProcessor();

}  // namespace vekaudioprocessor
