// render options that switch the processor's debug traces on: a TraceManager, the processor's
// RegisterTraces hook, and one write of every trace after each block.
#include <string>
#include <vector>

#include "tools/spatial/render_job.h"
#include "tools/spatial/subcommands.h"
#include "vrprocessor/framework/trace_manager.h"

namespace vekspatial {
namespace {

// Connects one TraceManager to the hooks of a render. start() lets the processor register its
// traces and declares them, afterBlock() writes them once per block, and finish() closes the
// manager. An empty prefix_ means tracing is off: start() and afterBlock() then return at once and
// the processor is never asked for traces.
class TraceOptions final : public RenderExtension {
public:
    std::vector<Option> options() const override {
        return {
            {"--trace-prefix", "P", "write the processor's debug traces to files named P..."},
            {"--trace-kinds", "K", "enabled trace kinds: characters, or * for all (default *)"},
        };
    }

    const char* help() const override {
        return "Traces (--trace-prefix): each file is P + record name + variable suffix, e.g.\n"
               "P.agc.fast.gain.wav; a raw variable of a record with several contexts adds\n"
               "\".ch<n>\" before the suffix. WAVE traces are RIFF files with a 44-byte header:\n"
               "one channel per context (an input, or the one gain control), values-per-block\n"
               "frames per block, 32-bit float (format tag 3) or 32-bit integer PCM (tag 1),\n"
               "and a sample-rate field of 94 x values per block (94 blocks to a second).\n"
               "Raw traces are the values of each block, little-endian, back to back.\n"
               "Kind 1 declares, all of kind 'b' unless said:\n"
               "  .agc .maxAmp.wav (2 values: limiter peaks), .pwFrameWeighted.wav,\n"
               "       .fast.pwEst.wav, .fast.gain.wav, .slow.pwEst.wav, .slow.gain.wav,\n"
               "       .bass.pwEstThreshold.wav, .bass.pwEst.wav, .bass.gain.wav,\n"
               "       .sat.pwEstThreshold.wav, .sat.pwEst.wav, .sat.gain.wav (3 values each),\n"
               "       .out.gain.wav; .pwBand.wav (32 band powers, a channel per input)\n"
               "  .meta (kind 'm', a channel per input) .inputchannels.wav (the input block),\n"
               "       .azi.wav, .ele.wav, .rotatedAzi.wav, .rotatedEle.wav (radians)\n";
    }

    int take(const std::string& option, const std::string& value, std::string* error) override {
        if (option == "--trace-prefix") {
            // An empty prefix would read as "tracing off" in the later hooks, so it is refused
            // here instead of being silently ignored.
            if (value.empty()) {
                *error = "--trace-prefix needs a non-empty prefix";
                return kExitUsage;
            }
            prefix_ = value;
        } else {
            kinds_ = value;
            // kinds_ starts as "*", so its value cannot tell whether the option was given;
            // prepare() needs this flag for that.
            kindsGiven_ = true;
        }
        return kExitOk;
    }

    // The pair is checked here and not in take(), since --trace-kinds may stand before
    // --trace-prefix.
    int prepare(RenderJob&, std::string* error) override {
        if (kindsGiven_ && prefix_.empty()) {
            *error = "--trace-kinds needs --trace-prefix";
            return kExitUsage;
        }
        return kExitOk;
    }

    int start(RenderJob& job, std::string* error) override {
        if (prefix_.empty()) return kExitOk;
        // Declare() comes last, once the processor's traces, the prefix and the enabled kinds are
        // all in the manager. If it fails, the status is a failed run rather than a usage error,
        // as the options themselves were well formed.
        job.processor->RegisterTraces(traces_);
        traces_.SetWritePrefix(prefix_);
        traces_.SetEnabledKinds(kinds_);
        if (traces_.Declare(error) != vrprocessor::kTraceOk) return kExitFailed;
        return kExitOk;
    }

    // A write that fails returns kExitFailed with the manager's reason, which stops the render.
    int afterBlock(RenderJob&, std::string* error) override {
        if (prefix_.empty()) return kExitOk;
        return traces_.WriteBlock(error) == vrprocessor::kTraceOk ? kExitOk : kExitFailed;
    }

    int finish(RenderJob&, std::string*) override {
        traces_.Close();
        return kExitOk;
    }

private:
    std::string prefix_;
    std::string kinds_ = "*";
    bool kindsGiven_ = false;
    // Kept as a member because the object filled in start() is the one written after each block
    // and closed at the end.
    vrprocessor::TraceManager traces_;
};

}  // namespace
}  // namespace vekspatial

// The highest rank of the tool: these traces are written after the afterBlock() hooks of lower
// ranks have run.
VEK_SPATIAL_RENDER_EXTENSION(kTracesRegistered, ::vekspatial::kRankTraces,
                             ::vekspatial::TraceOptions)
