// The "AAC Decoder API" handle layer, the plug-in with its registry, and the decode queue.
#include <gtest/gtest.h>

#include <cstring>

#include "player/aac/aac_decode_queue.h"
#include "player/aac/aac_decoder_api.h"
#include "player/aac/aac_plugin.h"
#include "player/aac/aac_unit_limits.h"
#include "player/aac/tests/aac_test_support.h"

using namespace dulaudiodecoder;
using aactest::BitWriter;

namespace {

// Creates a handle that the caller must give to AacDecoderApi::close. The two-int array works both
// ways: the mode goes in at index 0 and create writes the buffer size, 6144, at index 1. The
// checks are EXPECT rather than ASSERT because a fatal assertion cannot be used in a function that
// returns a value.
AacDecoderHandle* makeHandle(int mode = kAacModeDecode) {
    int modeAndSize[2] = {mode, 0};
    AacDecoderHandle* h = nullptr;
    EXPECT_EQ(AacDecoderApi::create(&h, modeAndSize), kAacApiOk);
    EXPECT_EQ(modeAndSize[1], 6144);
    return h;
}

// Builds one raw access unit with no transport header: a silent channel pair element followed by
// the end marker. It decodes to 2048 samples, 1024 for each of two channels.
std::vector<uint8_t> silentStereoUnit() {
    BitWriter w;
    aactest::putSilentCpe(w);
    aactest::putEnd(w);
    return w.bytes();
}

// Puts an ADTS header in front of the same raw unit. The header needs the payload size, so the
// unit is built first. The 3 and the 2 are the sampling rate index (48000 Hz) and the channel
// count, the same pair the tests pass to lcConfig.
std::vector<uint8_t> silentStereoAdts() {
    std::vector<uint8_t> unit = silentStereoUnit();
    std::vector<uint8_t> frame = aactest::adtsHeader(1, 3, 2, static_cast<int>(unit.size()));
    frame.insert(frame.end(), unit.begin(), unit.end());
    return frame;
}

}  // namespace

TEST(AacDecoderApi, HandleResultCodes) {
    // Starts as a non-null dummy so that the null check below proves create clears the pointer
    // even when it refuses its arguments.
    AacDecoderHandle* out = reinterpret_cast<AacDecoderHandle*>(1);
    EXPECT_EQ(AacDecoderApi::create(&out, nullptr), kAacApiBadArguments);
    EXPECT_EQ(out, nullptr);
    int badMode[2] = {2, 0};
    EXPECT_EQ(AacDecoderApi::create(&out, badMode), kAacApiUnsupported);

    const std::vector<uint8_t> config = aactest::lcConfig(3, 2);
    const std::vector<uint8_t> unit = silentStereoUnit();
    AacStreamInfo info{};
    AacDecoderHandle* h = makeHandle();
    // The unit is a good one, so the missing open is the only reason for this refusal.
    EXPECT_EQ(AacDecoderApi::decode(h, unit.data(), static_cast<int>(unit.size()), &info),
              kAacApiNotOpened);
    // Key 7 is the only thing wrong here: the same configuration opens further down with
    // kAacKeyRaw.
    EXPECT_EQ(AacDecoderApi::open(h, config.data(), 2, 7, &info), kAacApiUnsupported);
    EXPECT_EQ(AacDecoderApi::open(h, config.data(), 2, kAacKeyRaw, nullptr), kAacApiBadArguments);
    // Seven bytes are one short of the eight an ADTS open needs. The temporary vector lives until
    // the end of the full expression, so its data stays valid during the call.
    EXPECT_EQ(AacDecoderApi::open(h, silentStereoAdts().data(), 7, kAacKeyAdts, &info),
              kAacApiBadArguments);
    const std::vector<uint8_t> main = aactest::lcConfig(3, 2);
    std::vector<uint8_t> mainConfig = main;
    // The object type fills the top five bits of the first byte, and the low three begin the
    // sampling rate index, so they are kept. For example 0x11 (type 2, rate index 3) becomes 0x08
    // | 0x01 = 0x09.
    mainConfig[0] = static_cast<uint8_t>((1 << 3) | (mainConfig[0] & 7));  // object type 1
    EXPECT_EQ(AacDecoderApi::open(h, mainConfig.data(), 2, kAacKeyRaw, &info),
              kAacApiConfigRefused);
    // The same handle opens now, so the refused opens above must leave it reusable.
    EXPECT_EQ(
        AacDecoderApi::open(h, config.data(), static_cast<int>(config.size()), kAacKeyRaw, &info),
        kAacApiOk);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.sampleRate, 48000u);
    EXPECT_EQ(info.frameLength, 1024);
    // A raw stream has no ADTS header to take a frame length from, hence -1; the ADTS test gets
    // the real frame size here.
    EXPECT_EQ(info.adtsFrameBytes, -1);
    // These three calls come after a successful open, so kAacApiNotOpened cannot hide the argument
    // checks. Each one spoils a single argument.
    EXPECT_EQ(AacDecoderApi::decode(h, nullptr, 4, &info), kAacApiBadArguments);
    EXPECT_EQ(AacDecoderApi::decode(h, unit.data(), 0, &info), kAacApiBadArguments);
    EXPECT_EQ(AacDecoderApi::decode(h, unit.data(), static_cast<int>(unit.size()), nullptr),
              kAacApiBadArguments);
    ASSERT_EQ(AacDecoderApi::decode(h, unit.data(), static_cast<int>(unit.size()), &info),
              kAacApiOk);
    EXPECT_EQ(info.sampleCount, 2048);
    EXPECT_NE(info.pcm, nullptr);
    // The element id is the top three bits of the first byte: 0x40 is 010 00000, which gives id 2.
    const uint8_t cce[] = {0x40, 0, 0, 0};  // a coupling channel element: the core's error 6
    EXPECT_EQ(AacDecoderApi::decode(h, cce, 4, &info), kAacApiFrameError);

    // A handle whose tag was overwritten is refused by everything.
    h->tag[3] = 'X';
    EXPECT_EQ(AacDecoderApi::decode(h, unit.data(), static_cast<int>(unit.size()), &info),
              kAacApiBadHandle);
    EXPECT_EQ(AacDecoderApi::open(h, config.data(), 2, kAacKeyRaw, &info), kAacApiBadHandle);
    EXPECT_EQ(AacDecoderApi::close(h), kAacApiBadHandle);
    // The refused close must not have freed the handle, because it is written to here and then
    // closed for real once its tag is restored.
    h->tag[3] = ' ';
    EXPECT_EQ(AacDecoderApi::close(h), kAacApiOk);
    EXPECT_EQ(AacDecoderApi::close(nullptr), kAacApiOk);

    // A handle in this mode can be created and closed, but open refuses even a configuration that
    // is good in decode mode.
    AacDecoderHandle* noCore = makeHandle(kAacModeNoCore);
    EXPECT_EQ(AacDecoderApi::open(noCore, config.data(), 2, kAacKeyRaw, &info), kAacApiUnsupported);
    EXPECT_EQ(AacDecoderApi::close(noCore), kAacApiOk);
    EXPECT_STREQ(AacDecoderApi::sdkVersion(), "VekAudioSDK-1.1.4-HEAD-2d3766f");
}

TEST(AacDecoderApi, AdtsStreamsDecodeFrameByFrame) {
    const std::vector<uint8_t> frame = silentStereoAdts();
    AacDecoderHandle* h = makeHandle();
    AacStreamInfo info{};
    ASSERT_EQ(
        AacDecoderApi::open(h, frame.data(), static_cast<int>(frame.size()), kAacKeyAdts, &info),
        kAacApiOk);
    EXPECT_EQ(info.adtsFrameBytes, static_cast<int>(frame.size()));
    EXPECT_EQ(info.channels, 2);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(AacDecoderApi::decode(h, frame.data(), static_cast<int>(frame.size()), &info),
                  kAacApiOk);
        EXPECT_EQ(info.sampleCount, 2048);
    }
    // A header with another fixed part is not this stream's: the header read fails.
    std::vector<uint8_t> other = aactest::adtsHeader(1, 4, 2, 2);
    // Only the rate index differs from the opened stream, 4 instead of 3. The header announces 2
    // payload bytes, so the buffer is filled to 7 + 2 = 9 and the frame is not refused for being
    // cut short.
    other.resize(9, 0);
    EXPECT_LT(AacDecoderApi::decode(h, other.data(), static_cast<int>(other.size()), &info), 0);
    AacDecoderApi::close(h);
}

TEST(AacPlugin, RegistryMakesDecodersByExactName) {
    vekaudiodecoder::AudioDecoder* aac = createDecoder("aac");
    ASSERT_NE(aac, nullptr);
    EXPECT_STREQ(aac->name(), "aac");
    aac->destroy();
    // The lookup neither folds case nor trims: "AAC" and "aac " with a trailing space both miss.
    for (const char* name : {"AAC", "mp3", "", "aac "})
        EXPECT_EQ(createDecoder(name), nullptr) << name;
    EXPECT_EQ(createDecoder(nullptr), nullptr);
}

TEST(AacPlugin, InitRefusalsAndDecodeCodes) {
    const std::vector<uint8_t> config = aactest::lcConfig(3, 2);
    vekaudiodecoder::CodecConfigBlob blob{config.data(), static_cast<uint32_t>(config.size())};
    // Each refused row changes one field of the accepted last row, so every field is shown to be
    // checked on its own, null strings included.
    const struct {
        const char* role;
        const char* format;
        int sampleFormat;
        int result;
    } cases[] = {
        {"encoder", "raw", 1, -6}, {"decoder", "latm", 1, -6},  {"decoder", "raw", 3, -6},
        {nullptr, "raw", 1, -6},   {"decoder", nullptr, 1, -6}, {"decoder", "raw", 1, 0},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh decoder, and destroy is called whether or not init accepted it.
        vekaudiodecoder::AudioDecoder* d = createDecoder("aac");
        vekaudiodecoder::CodecParameters p{};
        p.role = c.role;
        p.format = c.format;
        p.sampleFormat = c.sampleFormat;
        EXPECT_EQ(d->init(&blob, &p), c.result)
            << (c.role ? c.role : "null") << (c.format ? c.format : "null");
        if (c.result == 0) {
            EXPECT_EQ(p.channels, 2);
            EXPECT_EQ(p.sampleRate, 48000u);
            EXPECT_EQ(p.frameLength, 1024);
            EXPECT_EQ(p.sampleCount, 2048u);
            // init reports the shape of the stream before anything is decoded, so there are sizes
            // but no PCM yet.
            EXPECT_EQ(p.data, nullptr);
            const std::vector<uint8_t> unit = silentStereoUnit();
            vekaudiodecoder::CodecFrame f{};
            EXPECT_EQ(d->decode(unit.data(), static_cast<int>(unit.size()), &f), 0);
            EXPECT_NE(f.data, nullptr);
            EXPECT_EQ(f.sampleCount, 2048u);
        }
        d->destroy();
    }

    // ADTS configurations shorter than 8 bytes cannot be opened.
    const std::vector<uint8_t> adts = silentStereoAdts();
    // The vector holds a whole frame, but the blob admits to only 7 bytes of it. The result is -4,
    // distinct from the -6 given for unsupported parameters.
    vekaudiodecoder::CodecConfigBlob shortBlob{adts.data(), 7};
    vekaudiodecoder::AudioDecoder* d = createDecoder("aac");
    vekaudiodecoder::CodecParameters p{};
    p.role = "decoder";
    p.format = "adts";
    p.sampleFormat = 1;
    EXPECT_EQ(d->init(&shortBlob, &p), -4);
    // Its handle never opened: every decode fails, and no PCM is handed out.
    vekaudiodecoder::CodecFrame f{reinterpret_cast<const int16_t*>(1), 0, 0, 0};
    EXPECT_EQ(d->decode(adts.data(), static_cast<int>(adts.size()), &f), -5);
    EXPECT_EQ(f.data, nullptr);
    d->destroy();
}

TEST(AacDecodeQueue, RefusesThe1025thUnitAndRecyclesPackets) {
    ZEL::AacDecodeQueue queue;
    const std::vector<uint8_t> config = aactest::lcConfig(3, 2);
    uint16_t channels = 0;
    uint32_t rate = 0;
    ASSERT_EQ(queue.open(config.data(), static_cast<int>(config.size()), &channels, &rate), 0);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(queue.bufferSize(), 6144);
    const std::vector<uint8_t> unit = silentStereoUnit();
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(queue.push(unit.data(), unit.size()), 0) << i;
    EXPECT_EQ(queue.push(unit.data(), unit.size()), ZEL::kAacQueueFull);
    int count = 0, status = -1;
    ASSERT_NE(queue.decodeNext(&count, &status), nullptr);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 2048);
    // Decoding one unit freed one slot, so 1023 + 1 = 1024 units are waiting, which is the number
    // flush returns.
    EXPECT_EQ(queue.push(unit.data(), unit.size()), 0);
    EXPECT_EQ(queue.flush(), 1024u);
    EXPECT_FALSE(queue.hasPackets());
    EXPECT_EQ(queue.decodeNext(&count, &status), nullptr);
    EXPECT_EQ(status, ZEL::kAacQueueEmpty);
}

TEST(AacDecodeQueue, FailedUnitsReportTheirCodeAndFreeTheirPacket) {
    ZEL::AacDecodeQueue queue;
    const std::vector<uint8_t> config = aactest::lcConfig(3, 2);
    // Both output pointers of open are optional.
    ASSERT_EQ(queue.open(config.data(), static_cast<int>(config.size()), nullptr, nullptr), 0);
    const std::vector<uint8_t> unit = silentStereoUnit();
    int count = 0, status = 0;
    ASSERT_EQ(queue.push(unit.data(), unit.size()), 0);
    ASSERT_NE(queue.decodeNext(&count, &status), nullptr);
    const uint8_t cce[] = {0x40, 0, 0, 0};
    ASSERT_EQ(queue.push(cce, sizeof(cce)), 0);
    EXPECT_EQ(queue.decodeNext(&count, &status), nullptr);
    EXPECT_EQ(status, ZEL::kAacQueueDecodeFailed);
    EXPECT_EQ(count, 2048) << "the last good count";
    // A 7000-byte unit outgrows the 6144-byte packets; empty units are refused by the layer.
    std::vector<uint8_t> big(7000, 0);
    // push accepts the unit whatever its content; the failure shows only when decodeNext reaches
    // it.
    ASSERT_EQ(queue.push(big.data(), big.size()), 0);
    queue.decodeNext(&count, &status);
    EXPECT_EQ(status, ZEL::kAacQueueDecodeFailed);
    ASSERT_EQ(queue.push(unit.data(), 0), 0);
    queue.decodeNext(&count, &status);
    EXPECT_EQ(status, ZEL::kAacQueueDecodeFailed);
    // Every packet went back to the free ring: the queue still takes 1024 units.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(queue.push(unit.data(), unit.size()), 0);
    EXPECT_EQ(queue.flush(), 1024u);
}

// A unit the file could not give takes its time as silence: status 2, no PCM, the caller's count
// before any frame decoded and the last frame's count after; no decode fails, and its packet is
// recycled.
TEST(AacDecodeQueue, LostUnitsTakeTheirTimeUndecoded) {
    ZEL::AacDecodeQueue queue;
    const std::vector<uint8_t> config = aactest::lcConfig(3, 2);
    ASSERT_EQ(queue.open(config.data(), static_cast<int>(config.size()), nullptr, nullptr), 0);
    const std::vector<uint8_t> unit = silentStereoUnit();
    int count = 0, status = -1;
    // 2000 differs from a real stereo frame's 2048, so the count below can only be the caller's.
    ASSERT_EQ(queue.pushLost(2000), 0);
    EXPECT_EQ(queue.decodeNext(&count, &status), nullptr);
    EXPECT_EQ(status, ZEL::kAacQueueUnitLost);
    EXPECT_EQ(count, 2000);
    ASSERT_EQ(queue.push(unit.data(), unit.size()), 0);
    ASSERT_NE(queue.decodeNext(&count, &status), nullptr);
    EXPECT_EQ(status, 0);
    // The 1 must be ignored now that a frame has been decoded: the count comes back as 2048.
    ASSERT_EQ(queue.pushLost(1), 0);
    ASSERT_EQ(queue.push(unit.data(), unit.size()), 0);
    EXPECT_EQ(queue.decodeNext(&count, &status), nullptr);
    EXPECT_EQ(status, ZEL::kAacQueueUnitLost);
    EXPECT_EQ(count, 2048) << "as long as the frame before";
    ASSERT_NE(queue.decodeNext(&count, &status), nullptr) << "the unit after the gap decodes";
    EXPECT_EQ(status, 0);
    // Lost units take up slots like real ones, so 1024 of them fill the queue and flush counts
    // them all.
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(queue.pushLost(1), 0);
    EXPECT_EQ(queue.flush(), 1024u);
}

// The queue holds 1024 units or 4 MiB of them, whichever comes first; a unit larger than any
// AAC frame can be is damage, queued as lost without its bytes (a frame of silence), so that it
// counts no bytes. Decoding a unit or flushing gives its bytes back.
struct QueueBoundCase {
    uint64_t unitBytes;
    uint32_t taken;  // units queued before the first refusal (203)
    int status;      // what decodeNext says of a unit
};
// In the first row 1024 units of 400 bytes are only 409600 bytes, so the count limit is met first.
// In the second, 4194304 / 6144 = 682.67, so the 683rd unit would pass 4 MiB. The last two rows
// count no bytes and again stop at 1024 units.
const QueueBoundCase kQueueBoundCases[] = {
    {400, ZEL::kAacQueueCapacity, ZEL::kAacQueueDecodeFailed},  // stereo at 150 kbit/s: count
    {6144, 682, ZEL::kAacQueueDecodeFailed},                    // eight channels' largest frames
    {kAacMaxUnitBytes, 113, ZEL::kAacQueueDecodeFailed},        // the largest AAC can have
    {kAacMaxUnitBytes + 1, ZEL::kAacQueueCapacity, ZEL::kAacQueueUnitLost},  // damage
    {20u << 20, ZEL::kAacQueueCapacity, ZEL::kAacQueueUnitLost},  // as the damaged clip claims
};

TEST(AacDecodeQueue, QueuedUnitsAreBoundedByBytesAndOversizedUnitsAreLost) {
    const std::vector<uint8_t> config = aactest::lcConfig(3, 2);
    std::vector<uint8_t> unit;
    for (const QueueBoundCase& c : kQueueBoundCases) {
        ZEL::AacDecodeQueue queue;
        ASSERT_EQ(queue.open(config.data(), static_cast<int>(config.size()), nullptr, nullptr), 0);
        unit.assign(c.unitBytes, 0xFF);  // no frame: undecodable where it is decoded
        uint32_t taken = 0;
        // The bound on taken ends the loop at 1025, so a queue that never refused would fail the
        // comparison below instead of looping forever. The push that is refused is not counted.
        while (taken <= ZEL::kAacQueueCapacity && queue.push(unit.data(), unit.size()) == 0) {
            ++taken;
        }
        EXPECT_EQ(taken, c.taken) << c.unitBytes;
        EXPECT_EQ(queue.push(unit.data(), unit.size()), ZEL::kAacQueueFull) << c.unitBytes;
        int count = 0, status = -1;
        EXPECT_EQ(queue.decodeNext(&count, &status), nullptr);
        EXPECT_EQ(status, c.status) << c.unitBytes;
        if (c.status == ZEL::kAacQueueUnitLost) {
            // push takes no sample count and no frame has been decoded yet, so the queue itself
            // supplies the length: 2 channels of 1024 samples.
            EXPECT_EQ(count, 2048) << "a stereo frame";
        }
        EXPECT_EQ(queue.push(unit.data(), unit.size()), 0) << c.unitBytes << ": after a decode";
        EXPECT_EQ(queue.flush(), c.taken) << c.unitBytes;
        // The whole amount has to fit a second time. If flush dropped units without giving back
        // their bytes, the rows limited by size would be refused early.
        for (uint32_t i = 0; i < c.taken; ++i) {
            ASSERT_EQ(queue.push(unit.data(), unit.size()), 0) << c.unitBytes << ": after a flush";
        }
    }
}

TEST(AacDecodeQueue, AQueueWhoseOpenFailedStillQueuesButCannotDecode) {
    ZEL::AacDecodeQueue queue;
    // 0x08 is 00001 000, object type 1. The remaining bits give rate index 0 and two channels, so
    // the object type is what gets it refused.
    const uint8_t bad[2] = {0x08, 0x10};  // object type 1
    // Non-zero starting values show that a refused open writes zeros to both outputs.
    uint16_t channels = 9;
    uint32_t rate = 9;
    EXPECT_EQ(queue.open(bad, 2, &channels, &rate), ZEL::kAacQueueConfigRefused);
    // opened() is true even after a refused open, so only the return code of open tells whether
    // units can be decoded.
    EXPECT_TRUE(queue.opened());
    EXPECT_EQ(channels, 0);
    EXPECT_EQ(rate, 0u);
    const std::vector<uint8_t> unit = silentStereoUnit();
    ASSERT_EQ(queue.push(unit.data(), unit.size()), 0);
    int count = 0, status = 0;
    EXPECT_EQ(queue.decodeNext(&count, &status), nullptr);
    // This status differs from kAacQueueDecodeFailed, which a properly opened queue gives for a
    // bad unit. The unit pushed here is a good one.
    EXPECT_EQ(status, ZEL::kAacQueueUnspecified);
}
