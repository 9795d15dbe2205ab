#pragma once

// A container parser over a fake reader, with the two stream lists the stream manager would
// hand it, torn down the way the manager closes a file. Video streams get null decoders.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/media/decoder_pool.h"
#include "player/media/tests/fake_reader.h"
#include "player/media/trellan_parser.h"

namespace vektest {

class ParserTest : public ::testing::Test {
protected:
    void SetUp() override { ZEL::DecoderPool::setFactory(&makeNullDecoder); }
    void TearDown() override {
        closeStreams();
        parser_.reset();
        ZEL::DecoderPool::destroyAll();
        ZEL::DecoderPool::setFactory(nullptr);
    }

    ZEL::TrellanParser& parser() {
        if (!parser_) parser_.reset(new ZEL::TrellanParser(&reader, false));
        return *parser_;
    }
    // checkBrands (which builds the streams) then setUpMetadata, as open does after the reader
    // is initialised.
    int open(const char* uri = "file://clip.mp4") {
        const int brands = parser().checkBrands(&audio, &video, 0);
        if (brands != 0) return brands;
        return parser().setUpMetadata(uri, &audio, &video);
    }
    void closeStreams() {
        while (!video.empty()) {
            ZEL::VideoStream* s = video[0];
            video.removeAt(0);
            ZEL::destroyObject(ZEL::currentAllocator(), s);
        }
        while (!audio.empty()) {
            ZEL::AudioStream* s = audio[0];
            audio.removeAt(0);
            ZEL::destroyObject(ZEL::currentAllocator(), s);
        }
    }
    ZEL::VideoMetadataContainer* lens(uint8_t id) {
        ZEL::VideoMetadataContainer** c = parser().videoMetadataMap()->findValue(id);
        return c ? *c : nullptr;
    }
    std::vector<uint8_t> lensIdsOf(ZEL::VideoStream* s) {
        uint32_t n = 0;
        const uint8_t* ids = s->lensIds(&n);
        return std::vector<uint8_t>(ids, ids + n);
    }

    FakeReader reader;
    ZEL::AudioStreamList audio;
    ZEL::VideoStreamList video;
    std::unique_ptr<ZEL::TrellanParser> parser_;
};

}  // namespace vektest
