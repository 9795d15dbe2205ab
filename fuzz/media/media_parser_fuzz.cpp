// libFuzzer target: the container parser over arbitrary MP4 bytes, as a file is opened and
// played: brands, streams, metadata (every file-name tag is tried in turn), a bounded number of
// sample reads per stream, seeks by time and by frame, and teardown. Video streams get null
// decoders so that only the reading side runs.
#include <cstddef>
#include <cstdint>

#include "player/base/memory_allocator.h"
#include "player/media/decoder_pool.h"
#include "player/media/trellan_parser.h"
#include "player/media/video_decoder.h"
#include "trellan/include/trellan/byte_sources.h"

namespace {

// Enough reads to cross sample-description and spatial-metadata boundaries; more only slows.
constexpr int kReadsPerStream = 48;

ZEL::VideoDecoder* nullDecoder(const ZEL::MediaFormat*) {
    return ZEL::createObject<ZEL::VideoDecoderNull>(ZEL::currentAllocator());
}

const char* const kNames[] = {"file://a_TB.mp4",  "file://a.mp4",     "file://a_2LR.mp4",
                              "file://a_UDC.mp4", "file://a_MRC.mp4", "file://a_ML.mp4",
                              "file://a_MC.mp4",  "file://a_2RL.mp4"};

template <typename List>
void closeAll(List& list) {
    while (!list.empty()) {
        auto* s = list[0];
        list.removeAt(0);
        ZEL::destroyObject(ZEL::currentAllocator(), s);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ZEL::DecoderPool::setFactory(&nullDecoder);
    TRELLAN::MemoryByteSource source(data, size);
    TRELLAN::TrellanFileReaderInterface* reader = TRELLAN::TrellanFileReaderInterface::Create();
    if (!reader) return 0;
    if (reader->Initialize(&source) != TRELLAN::kOk) {
        reader->Close();
        TRELLAN::TrellanFileReaderInterface::Destroy(reader);
        return 0;
    }
    {
        ZEL::TrellanParser parser(reader, true);
        ZEL::AudioStreamList audio;
        ZEL::VideoStreamList video;
        if (parser.checkBrands(&audio, &video, 0) == 0) {
            parser.setUpMetadata(kNames[size % (sizeof kNames / sizeof kNames[0])], &audio, &video);
            for (uint64_t i = 0; i < audio.size(); ++i) audio[i]->start();
            for (uint64_t i = 0; i < video.size(); ++i) video[i]->start();
            for (int round = 0; round < 2; ++round) {
                for (uint64_t i = 0; i < video.size() + audio.size(); ++i) {
                    ZEL::MediaStream* s = i < video.size()
                                              ? static_cast<ZEL::MediaStream*>(video[i])
                                              : audio[i - video.size()];
                    for (int n = 0; n < kReadsPerStream; ++n) {
                        if (parser.readSample(s, nullptr) == 4) break;
                        if (ZEL::TrellanMediaPacket* p = s->pop()) s->releasePacket(p);
                        if (ZEL::MediaStream* m = s->metadataStream()) m->flush();
                    }
                    parser.currentTimeUs(s);
                    if (i < video.size()) parser.updateCubeYaw(video[i]);
                }
                int64_t t = round == 0 ? 500000 : 0;
                parser.seekToTime(&t, &audio, &video, false);
                parser.seekToFrame(round ? 3 : 0, &t, &audio, &video);
            }
        }
        closeAll(video);
        closeAll(audio);
    }
    ZEL::DecoderPool::destroyAll();
    return 0;
}
