// render options that drive the processor's controls: input directions, listener orientation,
// gain control mode, output gain and mute. Each needs the matching control of the processor; a
// kind without it refuses the option as a usage error.
#include <cmath>
#include <string>
#include <vector>

#include "tools/spatial/option_values.h"
#include "tools/spatial/render_job.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/framework/angles.h"
#include "vrprocessor/framework/controls.h"
#include "vrprocessor/framework/loudspeaker_setup.h"

namespace vekspatial {
namespace {

// Gathers the control settings of the command line and hands them to the processor. take() parses
// and stores each value with a flag that marks it as given, prepare() checks the directions
// against the input count, and start() sets everything except the mute before the first block. A
// control is looked up just when one of its options was given, so a kind that lacks it still
// renders without them. start() also leaves the output control in output_, which beforeBlock()
// needs for the timed mute.
class ControlOptions final : public RenderExtension {
public:
    std::vector<Option> options() const override {
        return {
            {"--positions", "LIST",
             "object mode 0, one \"az,el[,dist]\" per input, ';' between (distance 1)"},
            {"--bed", nullptr, "channel-bed mode 1 with the default directions for the count"},
            {"--yaw", "DEG", "listener yaw; positive turns the head to the left"},
            {"--pitch", "DEG", "listener pitch"},
            {"--roll", "DEG", "listener roll"},
            {"--agc", "MODE", "gain control mode (0 off, 1 to 3)"},
            {"--gain", "G", "output master gain, linear"},
            {"--mute-at", "MS", "mute the output from the first block starting at MS on"},
        };
    }

    const char* help() const override {
        return "Without --positions or --bed the inputs keep the processor's own directions.\n"
               "Directions are degrees: azimuth positive to the left, elevation positive up.\n";
    }

    int take(const std::string& option, const std::string& value, std::string* error) override {
        if (option == "--positions") {
            // The flag is set after a successful parse, so hasPositions_ implies a parsed list.
            if (!parse_directions(value, &positions_, error)) return kExitUsage;
            hasPositions_ = true;
            return kExitOk;
        }
        if (option == "--bed") {
            bed_ = true;
            return kExitOk;
        }
        if (option == "--agc") {
            if (parse_int(value, &agcMode_)) {
                hasAgc_ = true;
                return kExitOk;
            }
            *error = "--agc takes a whole number, not '" + value + "'";
            return kExitUsage;
        }
        // The five options left all take one number and share this parse and its message.
        double v = 0.0;
        if (!parse_double(value, &v)) {
            *error = option + " takes a number, not '" + value + "'";
            return kExitUsage;
        }
        // The comma joins value and flag into one statement under the if. The flag is what counts
        // later: "--yaw 0" is a given yaw of 0, not a missing one.
        if (option == "--yaw") yaw_ = v, hasYaw_ = true;
        if (option == "--pitch") pitch_ = v, hasPitch_ = true;
        if (option == "--roll") roll_ = v, hasRoll_ = true;
        if (option == "--gain") gain_ = v, hasGain_ = true;
        if (option == "--mute-at") muteAtMs_ = v, hasMute_ = true;
        return kExitOk;
    }

    // Checks that need the whole command line or IN's header wait until here, as options come in
    // any order and take() does not see the channel count.
    int prepare(RenderJob& job, std::string* error) override {
        if (hasPositions_ && bed_) {
            *error = "--positions and --bed exclude each other";
            return kExitUsage;
        }
        // start() reads positions_[c] for each input, so the counts must be equal: 3 directions
        // for 4 inputs would run past the end.
        if (hasPositions_ && static_cast<int>(positions_.size()) != job.config.inputChannels) {
            *error = "--positions gives " + std::to_string(positions_.size()) + " directions for " +
                     std::to_string(job.config.inputChannels) + " inputs";
            return kExitUsage;
        }
        return kExitOk;
    }

    int start(RenderJob& job, std::string* error) override {
        vrprocessor::BaseProcessor& p = *job.processor;
        const std::string kind = "kind " + std::to_string(job.kind);
        if (hasPositions_ || bed_) {
            vrprocessor::IInputSpatialControl* spatial = p.GetInputSpatialControl();
            if (!spatial) return refuse(error, kind + " places no inputs (--positions, --bed)");
            const int n = job.config.inputChannels;
            // The defaults arrive in radians, so --bed converts them to degrees, the unit
            // --positions already uses: pi/2 becomes 90. With --positions they are computed but
            // not used.
            std::vector<float> azimuths(n), elevations(n);
            vrprocessor::default_loudspeaker_positions(azimuths.data(), elevations.data(), n);
            for (int c = 0; c < n; ++c) {
                const Direction d = bed_ ? Direction{vrprocessor::rad_to_deg(azimuths[c]),
                                                     vrprocessor::rad_to_deg(elevations[c]), 1.0}
                                         : positions_[c];
                spatial->SetChannelMode(c, bed_ ? vrprocessor::kChannelModeBedChannel
                                                : vrprocessor::kChannelModeObject);
                spatial->SetPosition(c, d.azimuthDeg, d.elevationDeg, d.distance);
            }
        }
        // An angle that was not given is not sent, so "--yaw 30" alone leaves the processor's own
        // pitch and roll in place.
        if (hasYaw_ || hasPitch_ || hasRoll_) {
            vrprocessor::IListenerControl* listener = p.GetListenerControl();
            if (!listener) return refuse(error, kind + " has no listener (--yaw, --pitch, --roll)");
            if (hasYaw_) listener->SetYaw(yaw_);
            if (hasPitch_) listener->SetPitch(pitch_);
            if (hasRoll_) listener->SetRoll(roll_);
        }
        if (hasAgc_) {
            vrprocessor::IAgcControl* agc = p.GetAgcControl();
            if (!agc) return refuse(error, kind + " has no gain control (--agc)");
            agc->SetMode(agcMode_);
        }
        if (hasGain_ || hasMute_) {
            // Fetched for --mute-at alone too, so a kind without output control is refused before
            // any block is rendered.
            output_ = p.GetOutputControl();
            if (!output_) return refuse(error, kind + " has no output control (--gain, --mute-at)");
            if (hasGain_) output_->SetMasterGain(gain_);
        }
        return kExitOk;
    }

    // Mutes at block boundaries. With 48000 Hz, 512-frame blocks and "--mute-at 100", block 9
    // starts at frame 4608 (96 ms) and stays audible; block 10 starts at 5120 (about 106.7 ms) and
    // is the first one muted. Later blocks set the same mute again.
    int beforeBlock(RenderJob& job, std::string* error) override {
        if (hasMute_ && job.frame_ms(job.blockStartFrame) >= muteAtMs_)
            output_->SetMasterMute(true);
        return kExitOk;
    }

private:
    static int refuse(std::string* error, const std::string& why) {
        *error = why;
        return kExitUsage;
    }

    std::vector<Direction> positions_;
    bool hasPositions_ = false;
    bool bed_ = false;
    double yaw_ = 0.0, pitch_ = 0.0, roll_ = 0.0;
    bool hasYaw_ = false, hasPitch_ = false, hasRoll_ = false;
    int agcMode_ = 0;
    bool hasAgc_ = false;
    double gain_ = 1.0;
    bool hasGain_ = false;
    double muteAtMs_ = 0.0;
    bool hasMute_ = false;
    // Not freed here. Null until start() sets it; beforeBlock() uses it just when hasMute_ is set,
    // and start() has then refused a null.
    vrprocessor::IChannelControl* output_ = nullptr;
};

}  // namespace
}  // namespace vekspatial

VEK_SPATIAL_RENDER_EXTENSION(kControlsRegistered, ::vekspatial::kRankControls,
                             ::vekspatial::ControlOptions)
