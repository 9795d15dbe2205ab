#pragma once
// The decoders by name behind VekAudioDecoder::create. Each decoder registers one factory under
// its name; the map is filled exactly once, on first use, from every thread safely.
#include <map>
#include <string>

#include "vekaudiodecoder/vek_audio_decoder.h"

namespace vekaudiodecoder {

class VekAudioDecoderFactory {
public:
    virtual ~VekAudioDecoderFactory() = default;
    // A new decoder, or null when memory runs out.
    virtual VekAudioDecoder* create() = 0;
};

// The factory map: name (byte-compared, case-sensitive) to factory. Filled once with "spac" and
// "spac-raw"; the factories are static objects that outlive every lookup.
const std::map<std::string, VekAudioDecoderFactory*>& decoder_factories();

}  // namespace vekaudiodecoder
