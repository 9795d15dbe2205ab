// The exported decoder interface: names, the calling order, every refusal of init and decode
// with its code, and "spac" driven by a stand-in coded-audio decoder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audiodecoder/tests/spac_stream_fixture.h"
#include "vekaudiodecoder/vek_audio_decoder.h"

namespace {

using namespace vekaudiodecoder;
using spacdec_testing::analyse_plane_wave;
using spacdec_testing::kBlock;
using spacdec_testing::SpacStream;

// One stream shared by the tests: a source at 60 degrees, eight transport channels.
const SpacStream& stream() {
    // Built on the first call and shared from then on, so the analysis runs once per process.
    static const SpacStream s = analyse_plane_wave(60, 0, 8, 4);
    return s;
}

// The stream's configuration cut to 16 bands: readable, but not what the renderers are built for.
std::vector<uint8_t> sixteen_band_config() {
    // A copy, because the shared stream must stay as it is for the other tests.
    vrprocessor::SpacMetadataConfig c = stream().metadataConfig;
    c.bandCount = 16;
    std::vector<uint8_t> out;
    std::string error;
    vekspatial::write_spac_config(c, kBlock, &out, &error);
    return out;
}

// Stands in for the player's AAC decoder: "decodes" an access unit of any bytes into a frame of
// `frameLength` x channels samples of a ramp, or fails when told to.
class StandInCodec final : public AudioDecoder {
public:
    // The defaults, 8 channels and 1024 samples, match the stream's eight transport channels and
    // give two 512-frame blocks per unit.
    explicit StandInCodec(const char* name, int channels = 8, int frameLength = 1024)
        : AudioDecoder(name), channels_(channels), frameLength_(frameLength) {}
    // The tests hold their codecs on the stack or as globals, so this must not be called on them.
    // The spatial decoders never do, since the coded decoder stays the caller's.
    void destroy() override { delete this; }
    int init(const CodecConfigBlob* config, CodecParameters* params) override {
        // Keeps what the decoder asked for so that a test can compare it later; a null string is
        // stored as empty, because std::string cannot be built from null.
        role = params->role ? params->role : "";
        format = params->format ? params->format : "";
        sampleFormat = params->sampleFormat;
        params->channels = static_cast<uint16_t>(channels_);
        params->sampleRate = 48000;
        params->frameLength = frameLength_;
        // Samples over all channels: 8 x 1024 is 8192 with the defaults.
        params->sampleCount = static_cast<uint32_t>(channels_ * frameLength_);
        return initResult;
    }
    int decode(const uint8_t*, int, CodecFrame* out) override {
        ++decodes;
        // The samples live in a member, so the pointer handed out stays valid until the next
        // decode, as CodecFrame requires. shortBy removes whole frames: with 1, 8 x 1023 = 8184
        // samples remain.
        pcm.assign(static_cast<std::size_t>(channels_) * (frameLength_ - shortBy), 0);
        // A ramp from -1000 to 999 that starts again every 2000 samples.
        for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(i % 2000 - 1000);
        out->data = pcm.data();
        out->sampleCount = static_cast<uint32_t>(pcm.size());
        out->channels = static_cast<uint16_t>(channels_);
        out->sampleRate = 48000;
        // The record is filled even when this reports a failure, so the caller has to go by the
        // result and not by the data.
        return decodeResult;
    }

    int initResult = 0;
    int decodeResult = 0;
    int shortBy = 0;  // frames missing from each decoded frame
    // Lets a test show that a refused unit never reached the codec.
    int decodes = 0;
    std::string role, format;
    // No sample format has the value -1, so it remains only while init has not been called.
    int sampleFormat = -1;
    std::vector<int16_t> pcm;

private:
    int channels_, frameLength_;
};

// A complete set of init arguments whose pointers lead into its own members. Pass it by reference:
// the pointers in a copy would still lead to the first object.
struct DecoderSetup {
    std::vector<uint8_t> decoderConfig;
    std::vector<uint8_t> metadata;
    CodecConfigBlob metadataBlob{};
    SpatialDecoderConfig config{};

    // "spac-raw" defaults: int16 both ways, binaural, the 48 kHz 8-channel header.
    explicit DecoderSetup(bool coded = false) : metadata(stream().config) {
        // The coded bytes only have to be present, as StandInCodec ignores them. In the raw header
        // 0x0000BB80 is 48000 and 0x0008 is 8 channels.
        decoderConfig = coded ? std::vector<uint8_t>{0x11, 0x90}
                              : std::vector<uint8_t>{0x00, 0x00, 0xBB, 0x80, 0x00, 0x08};
        // Points at this object's copy of the configuration, so a case can change or shorten it
        // without touching the shared stream.
        metadataBlob = {metadata.data(), static_cast<uint32_t>(metadata.size())};
        config = {coded ? kSpatialPcmCoded : kSpatialPcmInt16,
                  2,
                  nullptr,
                  kSpatialPcmInt16,
                  "binaural",
                  {decoderConfig.data(), static_cast<uint32_t>(decoderConfig.size())},
                  1,
                  &metadataBlob};
    }
};

// Releases the decoder at the end of the scope, also when an ASSERT leaves the test early. d may
// be null, which the static destroy accepts.
struct Decoder {
    VekAudioDecoder* d;
    explicit Decoder(const char* name) : d(VekAudioDecoder::create(name)) {}
    ~Decoder() { VekAudioDecoder::destroy(d); }
    VekAudioDecoder* operator->() const { return d; }
};

TEST(DecoderInterface, CreatesOnlyTheTwoNamesAndDestroysNullSafely) {
    for (const char* name : {"spac", "spac-raw"}) {
        VekAudioDecoder* d = VekAudioDecoder::create(name);
        EXPECT_NE(d, nullptr) << name;
        VekAudioDecoder::destroy(d);
    }
    // Names must match byte for byte, so other capitals or a trailing space are enough to miss.
    // The cast gives the list a single element type, which a bare nullptr would prevent.
    for (const char* name : {"SPAC", "", "spac ", "aac", static_cast<const char*>(nullptr)})
        EXPECT_EQ(VekAudioDecoder::create(name), nullptr) << (name ? name : "(null)");
    VekAudioDecoder::destroy(nullptr);  // nothing happens
    EXPECT_STREQ(VekAudioDecoder::version(), "VekAudioSDK-1.1.4-HEAD-2d3766f");
}

// The factory map and the processor registry are filled on first use; decoders made and set up
// on several threads at once (the first use in this process: each test runs in its own) all work.
TEST(DecoderInterface, DecodersMadeOnSeveralThreadsAtOnceAllWork) {
    stream();  // the fixture is made once, before the threads
    // -100 is none of the decoder's results, so a thread whose create returned null leaves a value
    // that fails the check.
    std::vector<int> results(4, -100);
    std::vector<std::thread> threads;
    // Each thread writes only its own element and the results are read after the joins, so no lock
    // is needed.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            Decoder d("spac-raw");
            if (!d.d) return;
            DecoderSetup s;
            SpatialDecodedAudio info{};
            results[t] = d->init(&s.config, &info, nullptr);
        });
    for (auto& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, kSpatialOk);
}

TEST(DecoderInterface, NothingWorksBeforeInitAndInitWorksOnce) {
    for (const char* name : {"spac", "spac-raw"}) {
        SCOPED_TRACE(name);
        const bool coded = std::strcmp(name, "spac") == 0;
        Decoder d(name);
        SpatialDecodeInput input{};
        SpatialDecodedAudio out{};
        // The input is empty too, yet the answer is kSpatialNotReady: decode looks at its state
        // before its arguments.
        EXPECT_EQ(d->decode(&input, &out), kSpatialNotReady);
        EXPECT_EQ(d->setOrientation(10, 0, 0), kSpatialNotReady);
        DecoderSetup s(coded);
        StandInCodec codec("aac");
        SpatialDecodedAudio info{};
        ASSERT_EQ(d->init(&s.config, &info, &codec), kSpatialOk);
        EXPECT_EQ(info.sampleRate, 48000u);
        EXPECT_EQ(info.channels, 8);  // the transport channels
        // "spac" leaves the count at the 0 it was cleared to, while "spac-raw" writes its block
        // length.
        EXPECT_EQ(info.sampleCount, coded ? 0u : static_cast<uint32_t>(kBlock));
        EXPECT_EQ(d->setOrientation(10, 0, 0), kSpatialOk);
        DecoderSetup again(coded);
        // Any value other than 1 would do; init writes 1 before it refuses a second call, as the
        // check below shows.
        again.config.metadataConfigCount = 5;
        EXPECT_EQ(d->init(&again.config, &info, &codec), kSpatialNotReady);
        EXPECT_EQ(again.config.metadataConfigCount, 1);
        EXPECT_EQ(codec.sampleFormat, coded ? 1 : -1);  // AudioDecoder::init ran once
    }
}

// Each row changes one thing of a good "spac-raw" or "spac" set-up.
struct InitCase {
    // Printed with a failed check to tell the rows apart.
    const char* what;
    const char* decoder;
    // The codec pointer comes by reference so that a row can swap in another codec or null, not
    // just alter the set-up.
    void (*change)(DecoderSetup&, StandInCodec*&);
    int expected;
};

// Globals, because the rows' lambdas are plain function pointers and cannot capture a codec.
StandInCodec g_wrongName("aac ");
StandInCodec g_upperName("AAC");
StandInCodec g_failingInit("aac");
// Frames of 256 samples cannot hold one 512-frame block.
StandInCodec g_shortFrames("aac", 8, 256);

// kSpatialBadArgument marks what the decoder's own argument checks refuse. The kSpatialNotReady
// rows pass those and are stopped later in setUp, by the renderer's init or by a frame shorter
// than one block.
const InitCase kInitCases[] = {
    {"int16 in and out", "spac-raw", [](DecoderSetup&, StandInCodec*&) {}, kSpatialOk},
    {"input format 0", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.inputFormat = 0; }, kSpatialUnsupportedFormat},
    {"output format 4", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.outputFormat = 4; }, kSpatialUnsupportedFormat},
    {"no decoder configuration", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.decoderConfig.size = 0; }, kSpatialBadArgument},
    {"five-byte header", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.decoderConfig.size = 5; }, kSpatialBadArgument},
    {"no metadata configuration", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.metadataBlob.size = 0; }, kSpatialBadArgument},
    {"null metadata configurations", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.metadataConfigs = nullptr; },
     kSpatialBadArgument},
    {"\"Binaural\"", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.outputMode = "Binaural"; },
     kSpatialBadArgument},
    {"null mode", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.outputMode = nullptr; }, kSpatialBadArgument},
    {"binaural with 4 outputs", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.config.outputChannels = 4; }, kSpatialBadArgument},
    {"header says 2 channels, metadata 8", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.decoderConfig[5] = 2; }, kSpatialNotReady},
    {"header says 44.1 kHz", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { s.decoderConfig[2] = 0xAC, s.decoderConfig[3] = 0x44; },
     kSpatialNotReady},
    {"metadata configuration one byte short", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) { --s.metadataBlob.size; }, kSpatialNotReady},
    {"16 bands", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) {
         s.metadata = sixteen_band_config();
         // The new vector has other storage, so the blob must point at it again. The configuration
         // itself points at metadataBlob and needs no change.
         s.metadataBlob = {s.metadata.data(), static_cast<uint32_t>(s.metadata.size())};
     },
     kSpatialNotReady},
    {"loudspeakers, 6 outputs without layout", "spac-raw",
     [](DecoderSetup& s, StandInCodec*&) {
         // Both fields change together: 6 outputs in binaural mode would be refused earlier, with
         // kSpatialBadArgument.
         s.config.outputMode = "loudspeakers";
         s.config.outputChannels = 6;
     },
     kSpatialNotReady},
    {"coded", "spac", [](DecoderSetup&, StandInCodec*&) {}, kSpatialOk},
    {"coded with float output", "spac",
     [](DecoderSetup& s, StandInCodec*&) { s.config.outputFormat = 3; }, kSpatialUnsupportedFormat},
    {"coded with int16 input", "spac",
     [](DecoderSetup& s, StandInCodec*&) { s.config.inputFormat = 1; }, kSpatialUnsupportedFormat},
    {"no coded-audio decoder", "spac", [](DecoderSetup&, StandInCodec*& c) { c = nullptr; },
     kSpatialBadArgument},
    {"codec named \"aac \"", "spac", [](DecoderSetup&, StandInCodec*& c) { c = &g_wrongName; },
     kSpatialWrongCodec},
    {"codec named \"AAC\"", "spac", [](DecoderSetup&, StandInCodec*& c) { c = &g_upperName; },
     kSpatialWrongCodec},
    {"coded without decoder configuration", "spac",
     [](DecoderSetup& s, StandInCodec*&) { s.config.decoderConfig.data = nullptr; },
     kSpatialBadArgument},
    {"codec init fails", "spac",
     [](DecoderSetup&, StandInCodec*& c) {
         // Any non-zero value will do; init reports its own code and does not pass this one on.
         g_failingInit.initResult = -7;
         c = &g_failingInit;
     },
     kSpatialCodedInitFailed},
    {"coded frames shorter than a block", "spac",
     [](DecoderSetup&, StandInCodec*& c) { c = &g_shortFrames; }, kSpatialNotReady},
};

TEST(DecoderInterface, InitResultCodes) {
    for (const InitCase& c : kInitCases) {
        Decoder d(c.decoder);
        // Made anew for each row, so one row's change cannot reach the next.
        DecoderSetup s(std::strcmp(c.decoder, "spac") == 0);
        StandInCodec own("aac");
        StandInCodec* codec = &own;
        c.change(s, codec);
        // Filled with junk so that the check below can tell whether init cleared it.
        SpatialDecodedAudio info{reinterpret_cast<void*>(1), 9, 9, 9};
        // The row with a null list starts at 0, which shows that init writes 1 even when it
        // refuses the list.
        s.config.metadataConfigCount = s.config.metadataConfigs ? 1 : 0;
        const int result = d->init(&s.config, &info, codec);
        EXPECT_EQ(result, c.expected) << c.what;
        // A format refusal returns before the count is written; those rows pass because they start
        // at 1.
        EXPECT_EQ(s.config.metadataConfigCount, 1) << c.what;
        // Unsupported formats are refused before info is cleared, so its junk is still there.
        if (c.expected != kSpatialUnsupportedFormat) {
            EXPECT_EQ(info.data, nullptr) << c.what;
        }
        if (result != kSpatialOk) {
            // On an initialised decoder this empty input would give kSpatialBadArgument, so
            // kSpatialNotReady proves that the failed init left it uninitialised.
            SpatialDecodeInput input{};
            SpatialDecodedAudio out{};
            EXPECT_EQ(d->decode(&input, &out), kSpatialNotReady) << c.what;
        }
    }
}

TEST(DecoderInterface, RawDecodeRefusals) {
    Decoder d("spac-raw");
    DecoderSetup s;
    SpatialDecodedAudio info{};
    ASSERT_EQ(d->init(&s.config, &info, nullptr), kSpatialOk);
    // Exactly one block: 8 channels x 512 frames x 2 bytes is 8192 bytes of silence.
    const std::vector<uint8_t> pcm(8 * kBlock * 2, 0);
    const std::vector<uint8_t>& block = stream().blocks[0];
    // Two valid entries, so that the row passing a count of 2 is wrong in its count alone.
    CodecConfigBlob metadata[2] = {{block.data(), static_cast<uint32_t>(block.size())},
                                   {block.data(), static_cast<uint32_t>(block.size())}};
    // The pointer is valid and only the size is 0, so this reaches the size half of the presence
    // check.
    CodecConfigBlob emptyMetadata{block.data(), 0};
    struct Case {
        const char* what;
        SpatialDecodeInput input;
        int expected;
    };
    const Case cases[] = {
        {"one block", {pcm.data(), static_cast<uint32_t>(pcm.size()), 1, metadata}, kSpatialOk},
        {"no data", {nullptr, static_cast<uint32_t>(pcm.size()), 1, metadata}, kSpatialBadArgument},
        {"size 0", {pcm.data(), 0, 1, metadata}, kSpatialBadArgument},
        {"one byte short",
         {pcm.data(), static_cast<uint32_t>(pcm.size() - 1), 1, metadata},
         kSpatialBadArgument},
        {"no metadata",
         {pcm.data(), static_cast<uint32_t>(pcm.size()), 0, metadata},
         kSpatialBadArgument},
        {"two metadata entries",
         {pcm.data(), static_cast<uint32_t>(pcm.size()), 2, metadata},
         kSpatialBadArgument},
        {"empty metadata",
         {pcm.data(), static_cast<uint32_t>(pcm.size()), 1, &emptyMetadata},
         kSpatialBadArgument},
        {"null metadata list",
         {pcm.data(), static_cast<uint32_t>(pcm.size()), 1, nullptr},
         kSpatialBadArgument},
    };
    // Taken by copy because decode wants a non-const input and the table is const.
    for (Case c : cases) {
        SpatialDecodedAudio out{};
        EXPECT_EQ(d->decode(&c.input, &out), c.expected) << c.what;
        if (c.expected == kSpatialOk) {
            // Two binaural channels of one block, whatever the number of transport channels.
            EXPECT_EQ(out.sampleCount, 2u * kBlock);
            EXPECT_EQ(out.channels, 2);
            EXPECT_EQ(out.sampleRate, 48000u);
        }
    }
}

// With 512-frame blocks and 1024-sample AAC frames each access unit holds two blocks.
TEST(DecoderInterface, CodedUnitsNeedTwoMetadataEntriesAndGiveTwoBlocks) {
    Decoder d("spac");
    DecoderSetup s(true);
    StandInCodec codec("aac");
    SpatialDecodedAudio info{};
    ASSERT_EQ(d->init(&s.config, &info, &codec), kSpatialOk);
    EXPECT_EQ(codec.role, "decoder");
    EXPECT_EQ(codec.format, "raw");
    EXPECT_EQ(codec.sampleFormat, 1);
    const std::vector<uint8_t> unit(100, 0x55);
    const std::vector<uint8_t>& block = stream().blocks[1];
    const CodecConfigBlob entry{block.data(), static_cast<uint32_t>(block.size())};
    // Three entries, so that even the count of 3 stays within the array.
    const CodecConfigBlob entries[3] = {entry, entry, entry};
    for (int count : {1, 3, 0}) {
        SpatialDecodeInput input{unit.data(), static_cast<uint32_t>(unit.size()),
                                 static_cast<uint16_t>(count), entries};
        SpatialDecodedAudio out{};
        EXPECT_EQ(d->decode(&input, &out), kSpatialBadArgument) << count;
    }
    EXPECT_EQ(codec.decodes, 0);  // refused before decoding

    SpatialDecodeInput input{unit.data(), static_cast<uint32_t>(unit.size()), 2, entries};
    SpatialDecodedAudio out{};
    ASSERT_EQ(d->decode(&input, &out), kSpatialOk);
    // 2 blocks x 2 channels x 512 frames is 2048 samples.
    EXPECT_EQ(out.sampleCount, 2u * 2u * kBlock);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.sampleRate, 48000u);
    ASSERT_NE(out.data, nullptr);

    // That leaves 8184 samples where 8192 are needed.
    codec.shortBy = 1;  // a frame one sample per channel short is refused, never overread
    EXPECT_EQ(d->decode(&input, &out), kSpatialDecodeFailed);
    // Full frames again, so the next refusal comes from the codec's result alone.
    codec.shortBy = 0;
    codec.decodeResult = -2;
    EXPECT_EQ(d->decode(&input, &out), kSpatialDecodeFailed);
}

TEST(DecoderInterface, OrientationNeedsHeadphones) {
    Decoder d("spac-raw");
    DecoderSetup s;
    s.config.outputMode = "loudspeakers";
    s.config.outputChannels = 4;  // no layout name: the first 4-channel layout, "quad"
    SpatialDecodedAudio info{};
    ASSERT_EQ(d->init(&s.config, &info, nullptr), kSpatialOk);
    // The decoder is initialised, so this code comes from the renderer declining the orientation;
    // before init it would be kSpatialNotReady.
    EXPECT_EQ(d->setOrientation(30, 0, 0), kSpatialDecodeFailed);
}

}  // namespace
