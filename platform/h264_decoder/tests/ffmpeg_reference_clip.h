// Independent references for the H.264 decoding tests: a video stream read with libavformat's
// MP4 demuxer (length-prefixed NAL units with their avcC record, not the project's own reader),
// and the frame sums of ffmpeg's framecrc output. Header-only so that every test binary that
// already links libavformat can use it without another library.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vektest {

struct RefPacket {
    std::vector<uint8_t> bytes;
    int64_t ptsUs;
    int64_t durationUs;
};

struct RefClip {
    std::vector<uint8_t> avcC;
    std::vector<RefPacket> packets;  // decoding order
    int width = 0;
    int height = 0;
};

// The best video stream of an MP4 file; an empty clip when the file cannot be opened or has
// no video. probe: libavformat decodes the first pictures to learn more of the stream, which an
// MP4 file's sizes and configuration record do not need (an 8K picture's decoding takes a
// quarter of a second).
inline RefClip demuxVideo(const std::string& path, bool probe = true) {
    RefClip clip;
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return clip;
    if (probe) avformat_find_stream_info(fmt, nullptr);
    int index = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) {
        avformat_close_input(&fmt);
        return clip;
    }
    AVStream* st = fmt->streams[index];
    clip.avcC.assign(st->codecpar->extradata,
                     st->codecpar->extradata + st->codecpar->extradata_size);
    clip.width = st->codecpar->width;
    clip.height = st->codecpar->height;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(fmt, pkt) >= 0) {
        if (pkt->stream_index == index) {
            RefPacket p;
            p.bytes.assign(pkt->data, pkt->data + pkt->size);
            p.ptsUs = av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000000});
            p.durationUs = av_rescale_q(pkt->duration, st->time_base, AVRational{1, 1000000});
            clip.packets.push_back(std::move(p));
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&fmt);
    return clip;
}

// The last field of every frame line of ffmpeg's framecrc output, in presentation order.
inline std::vector<uint32_t> referenceSums(const std::string& path) {
    std::vector<uint32_t> sums;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto pos = line.rfind("0x");
        if (pos != std::string::npos) sums.push_back(std::stoul(line.substr(pos), nullptr, 16));
    }
    return sums;
}

}  // namespace vektest
