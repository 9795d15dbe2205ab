// render options that give the processor its output loudspeakers: a named layout of the
// processor interface (its own table, as the library's hosts name them) or the host's own
// directions. Either sets the configuration's output set-up and its output channel count, which
// the loudspeaker renderers (kinds 5 and 10) follow.
#include <string>
#include <vector>

#include "tools/spatial/option_values.h"
#include "tools/spatial/render_job.h"
#include "tools/spatial/subcommands.h"
#include "vekaudioprocessor/value_classes.h"
#include "vrprocessor/framework/loudspeaker_setup.h"

namespace vekspatial {
namespace {

// Turns either option into one list of directions, speakers_, and writes that list into
// job.config. --speakers fills the list in take(), while --layout keeps its name until prepare()
// has named_layout() look up the directions. From there both share one path through the set-up and
// the channel count. This has to happen in prepare(), because the processor is configured from
// job.config right after it.
class LayoutOptions final : public RenderExtension {
public:
    std::vector<Option> options() const override {
        return {
            {"--layout", "NAME", "output loudspeakers of a named layout; sets the output count"},
            {"--speakers", "LIST",
             "output loudspeakers \"az,el;az,el;...\"; sets the output count"},
        };
    }

    const char* help() const override {
        return "--layout takes the names of the processor interface: two_dot_0_vek,\n"
               "four_dot_0_vek, five_dot_0_vek, seven_dot_0_vek, eight_dot_0_vek, ten_dot_0_vek,\n"
               "thirteen_dot_0_vek, fourteen_dot_0_vek, five_dot_0_pt, five_dot_0_iso,\n"
               "seven_dot_0_nu and the other named layouts; --speakers gives each loudspeaker's\n"
               "direction instead (azimuth -180..180, elevation -90..90). The output channels are\n"
               "the loudspeakers in that order.\n";
    }

    int take(const std::string& option, const std::string& value, std::string* error) override {
        if (option == "--layout") {
            layout_ = value;
            return kExitOk;
        }
        // Parsed into a local list first, so a malformed value leaves speakers_ as it was. A
        // repeated --speakers replaces the earlier list.
        std::vector<Direction> list;
        if (!parse_directions(value, &list, error)) return kExitUsage;
        speakers_.clear();
        for (const Direction& d : list) {
            // The shared parser also accepts a third number, with 1 standing for none given:
            // "30,0,2" is refused, "30,0,1" passes.
            if (d.distance != 1.0) {
                *error = "--speakers takes az,el per loudspeaker, without a distance";
                return kExitUsage;
            }
            speakers_.push_back(d);
        }
        return kExitOk;
    }

    int prepare(RenderJob& job, std::string* error) override {
        if (layout_.empty() && speakers_.empty()) return kExitOk;
        // Must come before named_layout(), which fills speakers_ itself; afterwards a named layout
        // would look like both options.
        if (!layout_.empty() && !speakers_.empty()) {
            *error = "--layout and --speakers exclude each other";
            return kExitUsage;
        }
        if (!layout_.empty() && !named_layout(error)) return kExitUsage;
        // Taken after the lookup, so it counts the loudspeakers of a named layout as well.
        const int count = static_cast<int>(speakers_.size());
        if (vrprocessor::LoudspeakerSetup::Create(job.config.outputSetup, count) != 0) {
            *error = "a layout of " + std::to_string(count) + " loudspeakers is too large";
            return kExitUsage;
        }
        for (int i = 0; i < count; ++i) {
            // The set-up judges the range of the angles. The message counts from 1, so index 2 is
            // reported as loudspeaker 3.
            if (job.config.outputSetup->SetPosition(i, speakers_[i].azimuthDeg,
                                                    speakers_[i].elevationDeg) != 0) {
                *error = "loudspeaker " + std::to_string(i + 1) +
                         " lies outside azimuth -180..180 or elevation -90..90";
                return kExitUsage;
            }
        }
        // Replaces the count that came from --outputs, so set-up and channel count agree: five
        // loudspeakers give 5 output channels even with "--outputs 2".
        job.config.outputChannels = count;
        return kExitOk;
    }

private:
    // The named layout's directions into speakers_.
    bool named_layout(std::string* error) {
        vekaudioprocessor::LoudspeakerConfig named;
        // A name that SetLayout() rejects becomes an empty string, so the one test below covers
        // unknown names, "custom", "bypass" and layouts without channels.
        const std::string name =
            named.SetLayout(layout_.c_str()) == vekaudioprocessor::SP_ERROR_NONE ? named.Layout()
                                                                                 : "";
        if (name.empty() || name == "custom" || name == "bypass" || named.ChannelCount() < 1) {
            *error = "--layout: '" + layout_ +
                     "' is not a named layout (give the directions of others with --speakers)";
            return false;
        }
        // Appends in channel order, which becomes the order of the output channels. speakers_ is
        // empty on entry, as prepare() has refused the two options together.
        for (int i = 0; i < named.ChannelCount(); ++i) {
            Direction d;
            named.LoudspeakerPosition(i, d.azimuthDeg, d.elevationDeg);
            speakers_.push_back(d);
        }
        return true;
    }

    std::string layout_;
    std::vector<Direction> speakers_;
};

}  // namespace
}  // namespace vekspatial

// The input rank is the lowest of the tool's ranks, so this prepare() settles the output set-up
// before those of the controls and traces run.
VEK_SPATIAL_RENDER_EXTENSION(kLayoutRegistered, ::vekspatial::kRankInput,
                             ::vekspatial::LayoutOptions)
