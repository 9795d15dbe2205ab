#pragma once
// Input of vek-aacdec, read one access unit at a time: an ADTS stream (each unit with its
// header) or the first AAC track of an MP4 file (raw units plus the AudioSpecificConfig). What
// the tool holds is one unit, whatever the file says: a sample is refused before it is read
// when it is larger than an AAC frame can be, and a stream that shows no ADTS frame for a
// megabyte (the zero device, say) ends with an error instead of being searched for ever.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// An AAC raw data block holds at most 6144 bits per channel.
constexpr uint32_t kMaxAacFrameBytesPerChannel = 768;

class AacInput {
public:
    enum Kind { kAdts, kRaw };
    virtual ~AacInput() = default;
    virtual Kind kind() const = 0;
    // The AudioSpecificConfig (kRaw); empty for ADTS.
    virtual const std::vector<uint8_t>& config() const = 0;
    // The next access unit. False at the end of the input, with *error set when the input
    // broke off (a unit too large, a read that failed).
    virtual bool next(std::vector<uint8_t>* unit, std::string* error) = 0;
    // Units larger than this are refused (the decoder tells the channel count once open).
    virtual void limitUnitSize(uint32_t bytes) = 0;
    // ADTS: where in the file the last unit handed out began (a stream that is no ADTS at all
    // may show a sync word anywhere). 0 for MP4 input.
    virtual uint64_t unitOffset() const { return 0; }
};

std::unique_ptr<AacInput> openAacInput(const char* path, std::string& error);

#ifdef VEK_AACDEC_MP4
std::unique_ptr<AacInput> openMp4Input(const char* path, std::string& error);
#endif
