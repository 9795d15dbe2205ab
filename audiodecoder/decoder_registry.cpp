/*
 * Turns a decoder name into a new decoder and releases decoders again. create looks the name up in
 * a map that is filled on first use and only read afterwards, and the factory found there makes
 * the object. Release ends in the object's own virtual destroy.
 */
#include "audiodecoder/decoder_registry.h"

#include <mutex>
#include <new>

#include "audiodecoder/spac_decoder.h"
#include "audiodecoder/spac_raw_decoder.h"

namespace vekaudiodecoder {
namespace {

// The library's version text, as hosts print it.
constexpr const char kVersion[] = "VekAudioSDK-1.1.4-HEAD-2d3766f";

template <typename Decoder>
class DecoderFactory final : public VekAudioDecoderFactory {
public:
    VekAudioDecoder* create() override { return new (std::nothrow) Decoder(); }
};

}  // namespace

const std::map<std::string, VekAudioDecoderFactory*>& decoder_factories() {
    static DecoderFactory<VekAudioSpacDecoder> spac;
    static DecoderFactory<VekAudioSpacRawDecoder> spacRaw;
    static std::map<std::string, VekAudioDecoderFactory*> factories;
    static std::once_flag filled;
    std::call_once(filled, [] {
        factories["spac"] = &spac;
        factories["spac-raw"] = &spacRaw;
    });
    return factories;
}

VekAudioDecoder* VekAudioDecoder::create(const char* name) {
    // A std::string key cannot be built from a null pointer, so null is turned away before the
    // lookup.
    if (!name) return nullptr;
    const auto& factories = decoder_factories();
    const auto it = factories.find(name);
    return it == factories.end() ? nullptr : it->second->create();
}

const char* VekAudioDecoder::version() {
    return kVersion;
}

void VekAudioDecoder::destroy(VekAudioDecoder* decoder) {
    if (decoder) decoder->destroy();
}

void VekAudioDecoder::destroy() {
    // The destructor is protected, so callers cannot delete a decoder themselves; the object must
    // have come from new.
    delete this;
}

}  // namespace vekaudiodecoder
