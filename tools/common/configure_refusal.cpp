#include "tools/common/configure_refusal.h"

#include <set>
#include <vector>

#include "vrprocessor/framework/processor_kinds.h"

namespace vektools {
namespace {

// The values tried for each setting besides the configuration's own: every rate, block and
// channel count the processors are known to take lies among them, and the device names are
// those of the arrays and renderers the processors are built for.
constexpr int kRates[] = {48000};
constexpr int kBlocks[] = {128, 256, 512, 1024, 2048};
constexpr int kMaxChannelsTried = 16;
const char* const kDevices[] = {"",        "tz0",       "tz1",   "tz1AnalysisMicEq",
                                "marlo10", "tovin4mic", "marlo", "binauralprocessorlc"};

template <typename T>
std::vector<T> with_own(T own, std::vector<T> tried) {
    for (const T& v : tried)
        if (v == own) return tried;
    tried.insert(tried.begin(), own);
    return tried;
}

std::vector<int> channel_counts(int own) {
    std::vector<int> counts;
    for (int n = 1; n <= kMaxChannelsTried; ++n) counts.push_back(n);
    return with_own(own, counts);
}

// The settings probed, each with the values tried.
struct Probe {
    std::vector<int> rates, blocks, inputs, outputs;
    std::vector<std::string> devices;
};

// The values of each setting that some choice of the others makes acceptable to `kind`.
struct Accepted {
    std::set<int> rates, blocks, inputs, outputs;
    std::set<std::string> devices;
};

Accepted accepted_values(int kind, const vrprocessor::ProcessorConfig& own, const Probe& p) {
    Accepted a;
    vrprocessor::ProcessorConfig c = own;
    for (int rate : p.rates)
        for (int block : p.blocks)
            for (const std::string& device : p.devices)
                for (int inputs : p.inputs)
                    for (int outputs : p.outputs) {
                        c.sampleRate = rate;
                        c.blockSize = block;
                        c.deviceName = device;
                        c.inputChannels = inputs;
                        c.outputChannels = outputs;
                        if (vrprocessor::processor_check_config(kind, c) != 0) continue;
                        a.rates.insert(rate);
                        a.blocks.insert(block);
                        a.devices.insert(device);
                        a.inputs.insert(inputs);
                        a.outputs.insert(outputs);
                    }
    return a;
}

// "1", "2 or 4", "1, 2 or 8", runs of three or more as "3 to 6", a run up to the last count
// tried as "3 or more".
std::string list_counts(const std::set<int>& values) {
    std::vector<std::string> parts;
    std::vector<int> v(values.begin(), values.end());
    for (std::size_t i = 0; i < v.size();) {
        std::size_t j = i;
        while (j + 1 < v.size() && v[j + 1] == v[j] + 1) ++j;
        if (j - i >= 2 && v[j] >= kMaxChannelsTried)
            parts.push_back(std::to_string(v[i]) + " or more");
        else if (j - i >= 2)
            parts.push_back(std::to_string(v[i]) + " to " + std::to_string(v[j]));
        else
            for (std::size_t k = i; k <= j; ++k) parts.push_back(std::to_string(v[k]));
        i = j + 1;
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " or " : ", ") + parts[i];
    return text;
}

std::string channels(int n, const char* side) {
    return std::to_string(n) + " " + side + (n == 1 ? " channel" : " channels");
}

std::string device_text(const std::string& device) {
    return device.empty() ? "no device" : "device '" + device + "'";
}

std::string list_devices(const std::set<std::string>& devices) {
    std::string text;
    std::size_t i = 0;
    for (const std::string& d : devices)
        text += (i++ == 0 ? "" : i == devices.size() ? " or " : ", ") + device_text(d);
    return text;
}

}  // namespace

std::string configure_refusal(int kind, const vrprocessor::ProcessorConfig& config, int result) {
    const std::string who = "kind " + std::to_string(kind);
    if (vrprocessor::processor_check_config(kind, config) == 0)
        return who + " takes this configuration but could not set itself up with it (result " +
               std::to_string(result) + ")";
    Probe probe;
    probe.rates = with_own(config.sampleRate, {std::begin(kRates), std::end(kRates)});
    probe.blocks = with_own(config.blockSize, {std::begin(kBlocks), std::end(kBlocks)});
    probe.inputs = channel_counts(config.inputChannels);
    probe.outputs = channel_counts(config.outputChannels);
    probe.devices = with_own(config.deviceName, {std::begin(kDevices), std::end(kDevices)});
    const Accepted a = accepted_values(kind, config, probe);
    if (a.rates.empty()) return who + " takes none of the configurations tried";

    std::vector<std::string> reasons;
    if (!a.rates.count(config.sampleRate))
        reasons.push_back("a rate of " + std::to_string(config.sampleRate) + " Hz; " + who +
                          " takes " + list_counts(a.rates) + " Hz only");
    if (!a.blocks.count(config.blockSize))
        reasons.push_back("blocks of " + std::to_string(config.blockSize) + " frames; " + who +
                          " takes " + list_counts(a.blocks));
    if (!a.inputs.count(config.inputChannels))
        reasons.push_back(channels(config.inputChannels, "input") + "; " + who + " takes " +
                          list_counts(a.inputs));
    if (!a.outputs.count(config.outputChannels))
        reasons.push_back(channels(config.outputChannels, "output") + "; " + who + " takes " +
                          list_counts(a.outputs));
    if (!a.devices.count(config.deviceName))
        reasons.push_back(device_text(config.deviceName) + "; " + who + " takes " +
                          list_devices(a.devices));
    if (reasons.empty())
        return who + " takes each setting but not this combination (" +
               std::to_string(config.inputChannels) + " inputs, " +
               std::to_string(config.outputChannels) + " outputs, " +
               device_text(config.deviceName) + ", blocks of " + std::to_string(config.blockSize) +
               ")";
    std::string text;
    for (std::size_t i = 0; i < reasons.size(); ++i) text += (i ? "; and " : "") + reasons[i];
    return text;
}

}  // namespace vektools
