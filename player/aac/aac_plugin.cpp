/*
 * Connects the AAC decoder API to the plug-in interface and makes decoders by name. At load time a
 * static object registers the AAC factory; createDecoder() maps a name to a codec id, finds the
 * factory and lets it make the object. The caller then runs init(), which opens a stream, decode()
 * for each piece of input, and destroy() at the end. One stream info structure is filled by open
 * and decode and supplies the values handed back.
 */
#include "player/aac/aac_plugin.h"

#include <cstring>
#include <map>
#include <mutex>
#include <new>

namespace dulaudiodecoder {
namespace {

constexpr int kAacCodecId = 0;
constexpr int kInt16SampleFormat = 1;

struct NameRow {
    const char* name;
    int id;
};
const NameRow kCodecNames[] = {{"aac", kAacCodecId}};

struct Registry {
    std::mutex lock;
    std::map<int, DulAudioDecoderFactory*> factories;
};

Registry& registry() {
    static Registry r;  // constructed before the first registration
    return r;
}

// Fills the registry at load time.
struct AacRegistration {
    AACDecoder4VRFactory factory;
    AacRegistration() { registerDecoderFactory(kAacCodecId, &factory); }
};
AacRegistration gAacRegistration;

}  // namespace

void DulAudioDecoder::destroy() {
    delete this;
}

AACDecoder4VR::AACDecoder4VR() : DulAudioDecoder("aac") {}

AACDecoder4VR::~AACDecoder4VR() {
    // The handle is still null here if init() never got as far as creating one.
    AacDecoderApi::close(handle_);
}

int AACDecoder4VR::init(const vekaudiodecoder::CodecConfigBlob* config,
                        vekaudiodecoder::CodecParameters* params) {
    if (!params || !params->role || std::strcmp(params->role, "decoder") != 0)
        return kPluginNotAccepted;
    int key;
    if (params->format && std::strcmp(params->format, "raw") == 0) {
        key = kAacKeyRaw;
    } else if (params->format && std::strcmp(params->format, "adts") == 0) {
        key = kAacKeyAdts;
    } else {
        return kPluginNotAccepted;
    }
    if (params->sampleFormat != kInt16SampleFormat) return kPluginNotAccepted;
    // The parameter checks come first, so a refused init() leaves a running stream as it was. From
    // here on the old stream is gone, even if opening the new one fails.
    if (handle_) {  // a second init starts a fresh stream
        AacDecoderApi::close(handle_);
        handle_ = nullptr;
    }
    modeAndSize_[0] = kAacModeDecode;
    if (AacDecoderApi::create(&handle_, modeAndSize_) != kAacApiOk) return kPluginOpenFailed;
    const uint8_t* bytes = config ? config->data : nullptr;
    const int size = config ? static_cast<int>(config->size) : 0;
    // On failure the new handle stays in handle_; the next init() or the destructor closes it.
    if (AacDecoderApi::open(handle_, bytes, size, key, &info_) != kAacApiOk)
        return kPluginOpenFailed;
    params->data = nullptr;
    params->channels = info_.channels;
    params->sampleRate = info_.sampleRate;
    params->frameLength = info_.frameLength;
    // Counts samples over all channels: 2 channels of 1024 give 2048.
    params->sampleCount =
        static_cast<uint32_t>(info_.channels) * static_cast<uint32_t>(info_.frameLength);
    return kPluginOk;
}

int AACDecoder4VR::decode(const uint8_t* data, int size, vekaudiodecoder::CodecFrame* out) {
    // Cleared before anything can fail, so no failure leaves a stale PCM pointer. A null out still
    // decodes and advances the stream.
    if (out) out->data = nullptr;
    if (!handle_) return kPluginDecodeFailed;
    const int rc = AacDecoderApi::decode(handle_, data, size, &info_);
    if (rc == kAacApiHeaderRefused) return kPluginHeaderFailed;
    if (rc != kAacApiOk) return kPluginDecodeFailed;
    if (out) {
        out->data = info_.pcm;
        out->sampleCount = static_cast<uint32_t>(info_.sampleCount);
        out->channels = info_.channels;
        out->sampleRate = info_.sampleRate;
    }
    return kPluginOk;
}

vekaudiodecoder::AudioDecoder* AACDecoder4VRFactory::create() {
    return new (std::nothrow) AACDecoder4VR();
}

void registerDecoderFactory(int codecId, DulAudioDecoderFactory* factory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // The map keeps a plain pointer and does not own the factory, which must outlive its use here.
    r.factories[codecId] = factory;
}

vekaudiodecoder::AudioDecoder* createDecoder(const char* name) {
    if (!name) return nullptr;
    int id = -1;
    for (const NameRow& row : kCodecNames) {
        if (std::strcmp(row.name, name) == 0) id = row.id;
    }
    Registry& r = registry();
    DulAudioDecoderFactory* factory = nullptr;
    {
        // The lock covers the lookup alone; the factory's create() runs after it is released.
        std::lock_guard<std::mutex> guard(r.lock);
        const auto it = r.factories.find(id);
        if (it != r.factories.end()) factory = it->second;
    }
    return factory ? factory->create() : nullptr;
}

}  // namespace dulaudiodecoder
