#include "player/media/video_decoder_h264.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/gl/gl_entry_points.h"
#include "platform/gl/gl_proc_resolver.h"
#include "platform/h264_decoder/h264_decoder.h"
#include "player/base/logger.h"
#include "player/media/media_format.h"
#include "player/media/media_packet.h"
#include "player/media/texture_handles.h"

namespace ZEL {
namespace {

using vekplatform::H264Decoder;
using vekplatform::H264Picture;

constexpr const char* kLogTag = "VideoDecoderH264";

std::atomic<FrameUploadListener> gUploadListener{nullptr};
std::atomic<void*> gUploadContext{nullptr};

// The decoders' news, process-wide: a host stepping its own clock sleeps on it between pictures
// instead of asking again every few hundred microseconds (each ask costs it and the reader
// thread a wake-up, on cores the frame threads need).
std::mutex gOutputLock;
std::condition_variable gOutputChanged;
uint64_t gOutputCount = 0;  // gOutputLock
std::atomic<bool> gPictureWaiting{false};

void announceOutput() {
    {
        std::lock_guard<std::mutex> lock(gOutputLock);
        ++gOutputCount;
    }
    gOutputChanged.notify_all();
}

// (u, v) -> (u, 1 - v): decoded rows run top-down, texture coordinates bottom-up.
const float kFlipMatrix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};

// Chroma samples along a side of `luma` samples: 4:2:0 halves each side, and an odd side keeps
// its last sample's chroma (as ffmpeg's NV12 does).
int chromaSide(int luma) {
    return (luma + 1) / 2;
}

uint8_t textureColorRange(vekplatform::H264ColorRange range) {
    switch (range) {
        case vekplatform::H264ColorRange::kLimited:
            return kColorRangeLimited;
        case vekplatform::H264ColorRange::kFull:
            return kColorRangeFull;
        default:
            return kColorRangeUnspecified;
    }
}

uint8_t textureColorMatrix(vekplatform::H264ColorMatrix matrix) {
    switch (matrix) {
        case vekplatform::H264ColorMatrix::kBt601:
            return kColorMatrixBt601;
        case vekplatform::H264ColorMatrix::kBt709:
            return kColorMatrixBt709;
        case vekplatform::H264ColorMatrix::kBt2020:
            return kColorMatrixBt2020;
        default:
            return kColorMatrixUnspecified;
    }
}

bool glEntryPointsReady() {
    if (!vekgl::glGenTextures || !vekgl::glTexSubImage2D) {
        vekgl::resolveEntryPoints(vekgl::EntryPointGroup::Required);
        vekgl::resolveEntryPoints(vekgl::EntryPointGroup::Base);
    }
    return vekgl::glGenTextures && vekgl::glDeleteTextures && vekgl::glTexSubImage2D &&
           vekgl::glTexImage2D && vekgl::glTexParameteri && vekgl::glPixelStorei &&
           vekgl::glGetIntegerv && vekgl::glBindTexture && vekgl::glBindBuffer;
}

}  // namespace

uint64_t VideoDecoderH264::bufferSizeFor(int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    return uint64_t((width + 15) / 16) * uint64_t((height + 15) / 16) * 384;
}

int VideoDecoderH264::pictureSlotsFor(int width, int height) {
    const uint64_t bytes = bufferSizeFor(width, height);
    if (bytes == 0) return kSlotCount;
    const uint64_t fit = kPictureMemory / bytes;
    return static_cast<int>(
        std::min<uint64_t>(kSlotCount, std::max<uint64_t>(kMinPictureSlots, fit)));
}

void VideoDecoderH264::setUploadListener(FrameUploadListener listener, void* context) {
    gUploadContext = context;
    gUploadListener = listener;
}

uint64_t VideoDecoderH264::outputCount() {
    std::lock_guard<std::mutex> lock(gOutputLock);
    return gOutputCount;
}

bool VideoDecoderH264::waitForOutput(uint64_t seen, int64_t timeoutUs) {
    std::unique_lock<std::mutex> lock(gOutputLock);
    return gOutputChanged.wait_for(lock, std::chrono::microseconds(timeoutUs),
                                   [seen] { return gOutputCount != seen; });
}

bool VideoDecoderH264::pictureWaiting() {
    return gPictureWaiting.load();
}

VideoDecoderH264::VideoDecoderH264(const MediaFormat* format) {
    VideoTrackConfig config;
    if (format) {
        config.mimeType = format->mimeType();
        // Not width() and height(): where the sample entry gives no size they come from the
        // track header, a display size that may be smaller than the picture by more than its
        // padding (a 320 x 160 stream, 305 x 145 in the header, was cut to that).
        config.width = static_cast<int>(format->entryWidth());
        config.height = static_cast<int>(format->entryHeight());
        config.reorderDepth = format->reorderDepth();
        config.entryRecord = format->entryRecord();
    }
    configure(config);
}

VideoDecoderH264::VideoDecoderH264(const VideoTrackConfig& config) {
    configure(config);
}

void VideoDecoderH264::configure(const VideoTrackConfig& config) {
    textureSet_.init();
    pending_.reserve(kSlotCount + 1);
    ready_.reserve(kSlotCount + 1);
    // Every size the pictures are shown at comes from the pictures themselves; the container's
    // width and height let the textures be made before the first picture arrives, and crop the
    // columns and rows an encoder padded the coded picture with (below).
    expectedWidth_ = config.width;
    expectedHeight_ = config.height;
    const bool isAvc = config.mimeType && std::strcmp(config.mimeType, kMimeVideoAvc) == 0;
    if (!isAvc) {
        fail(DecoderFailure::kUnsupported);
        return;
    }
    // Frame threads for the cores this process may run on; at most 16, which keeps the pictures
    // in flight within the 40 slots.
    static_assert(H264Decoder::kMaxFrameThreads <= kSlotCount / 2, "slots for every thread");
    decoder_ = H264Decoder::create();
    if (!decoder_) {
        fail(DecoderFailure::kUnsupported);
        return;
    }
    // The entry's parameter sets go in first, as the stream's opening input.
    takeEntryRecord(config.entryRecord);
    // The pictures are the track's size: columns an encoder coded past it are its padding.
    decoder_->setContainerPictureSize(config.width, config.height);
    decoder_->setReorderDepth(config.reorderDepth);
    // A stream that changes to samples the textures cannot hold plays up to the change.
    decoder_->setPlayableSamples(kPlayedBitDepth, kPlayedChromaFormat);
}

VideoDecoderH264::~VideoDecoderH264() {
    for (TexturePair& pair : pairs_) deleteTextures(&pair);
}

void VideoDecoderH264::fail(DecoderFailure why) {
    DecoderFailure none = DecoderFailure::kNone;
    if (failure_.compare_exchange_strong(none, why)) announceOutput();
}

void VideoDecoderH264::refusedPictureSize(int* width, int* height) const {
    int w = 0, h = 0;
    if (failure_ == DecoderFailure::kPictureTooLarge && decoder_) {
        decoder_->refusedPictureSize(&w, &h);
    }
    if (width) *width = w;
    if (height) *height = h;
}

// Reader thread, after every call into libavcodec.
void VideoDecoderH264::checkPictureSize() {
    if (!decoder_ || !decoder_->pictureTooLarge() || hasFailed()) return;
    int w = 0, h = 0;
    decoder_->refusedPictureSize(&w, &h);
    const int limit = maxTextureSize_.load();
    logError(kLogTag, "picture %d x %d is larger than the largest texture, %d x %d", w, h, limit,
             limit);
    fail(DecoderFailure::kPictureTooLarge);
}

// Reader thread, after every packet judged or sent: the parameter sets its slices use tell the
// samples, whether they came with the configuration or in band, ahead of or in the middle of
// the stream (a clip joined from an 8-bit and a 10-bit one). Failing says why; the 10-bit
// pictures would otherwise be dropped one by one and the clip end as if it had played.
void VideoDecoderH264::checkSampleForm() {
    if (!decoder_ || hasFailed()) return;
    const int bits = decoder_->declaredBitDepth();
    if (bits > kPlayedBitDepth) {
        logError(kLogTag, "the pictures have %d bits a sample: only 8-bit pictures are played",
                 bits);
        fail(DecoderFailure::kTooManyBits);
        return;
    }
    const int chroma = decoder_->declaredChromaFormat();
    if (chroma > kPlayedChromaFormat) {
        logError(kLogTag, "the pictures have %s chroma: only 4:2:0 pictures are played",
                 chroma == 2 ? "4:2:2" : "4:4:4");
        fail(DecoderFailure::kChromaFormat);
    }
}

// Reader thread: the stream's samples changed midway to a form the textures cannot hold (bits
// a sample and chroma format of the new pictures). The pictures before the change are still
// shown: the decoder drains as at the stream's end, and the track fails once the last of them
// was shown (endNow), saying why.
void VideoDecoderH264::holdSampleFormFailure(int bits, int chroma, int64_t ptsUs) {
    if (heldFailure_ != DecoderFailure::kNone) return;
    const long long ms = static_cast<long long>(ptsUs / 1000);
    if (bits > kPlayedBitDepth) {
        logError(kLogTag,
                 "the pictures from %lld ms on have %d bits a sample: only 8-bit "
                 "pictures are played",
                 ms, bits);
        heldFailure_ = DecoderFailure::kTooManyBits;
    } else {
        logError(kLogTag,
                 "the pictures from %lld ms on have %s chroma: only 4:2:0 pictures "
                 "are played",
                 ms, chroma == 2 ? "4:2:2" : "4:4:4");
        heldFailure_ = DecoderFailure::kChromaFormat;
    }
    drain();
}

// Reader thread: the decoder refused a packet for the samples its set declares.
void VideoDecoderH264::holdRefusedPacketForm(int64_t ptsUs) {
    int bits = 0, chroma = -1;
    decoder_->unplayableSamples(&bits, &chroma);
    holdSampleFormFailure(bits, chroma, ptsUs);
}

void VideoDecoderH264::insertByTime(std::vector<FrameSlot>* list, const FrameSlot& slot) {
    auto at = std::lower_bound(list->begin(), list->end(), slot.ptsUs,
                               [](const FrameSlot& s, int64_t t) { return s.ptsUs < t; });
    list->insert(at, slot);
}

int VideoDecoderH264::readyCount() {
    ScopedLock lock(&queueLock_);
    return static_cast<int>(ready_.size());
}

int VideoDecoderH264::picturesHoldingMemory() {
    ScopedLock lock(&queueLock_);
    return static_cast<int>(memory_.size() - idleMemory_.size());
}

uint64_t VideoDecoderH264::pictureMemoryBytes() {
    ScopedLock lock(&queueLock_);
    return memoryBytes_;
}

// ---- picture memory (queue lock held) ----

bool VideoDecoderH264::memoryForNextPicture() const {
    const size_t holding = memory_.size() - idleMemory_.size();
    return holding < static_cast<size_t>(pictureSlots_);
}

VideoDecoderH264::PictureMemory* VideoDecoderH264::takeMemory(uint64_t bytes) {
    PictureMemory* memory = nullptr;
    if (!idleMemory_.empty()) {
        memory = idleMemory_.back();
        idleMemory_.pop_back();
    } else {
        memory_.push_back(std::make_unique<PictureMemory>());
        memory = memory_.back().get();
    }
    memory->bytes = bytes;
    memoryBytes_ += bytes;
    return memory;
}

// The picture's memory goes back to libavcodec's pool here.
void VideoDecoderH264::releaseMemory(PictureMemory* memory) {
    memory->picture.reset();
    memoryBytes_ -= memory->bytes;
    memory->bytes = 0;
    idleMemory_.push_back(memory);
}

void VideoDecoderH264::giveBackMemory(FrameSlot* slot) {
    if (!slot->memory) return;
    releaseMemory(slot->memory);
    slot->memory = nullptr;
}

void VideoDecoderH264::recycle(FrameSlot* slot) {
    giveBackMemory(slot);
    slot->consumed = 1;
    ++freeSlots_;
}

// ---- reader thread ----

void VideoDecoderH264::takeEntryRecord(const SampleEntryRecord& record) {
    // The same record again (a second entry byte for byte the first, a seek back into the
    // entry, another member of an alternate group stored alike) is the same object, the
    // parser's one record for equal entries, and no new configuration: handed again, its sets
    // would take the place of those the stream brought in band since (behind a stale entry
    // repeated midway, the pictures were lost from there). After a seek the decoder hands
    // libavcodec the sets in force at the new place itself (H264Decoder::flush).
    if (!record || record == entryRecord_ || !decoder_) return;
    entryRecord_ = record;
    const ReadEntry& read = readEntry(record);
    if (!read.ok || decoder_->setSampleEntry(read.entry) != H264Decoder::kOk) {
        logError(kLogTag, "the sample entry's configuration record (%zu bytes) is broken",
                 record->size());
    }
}

const VideoDecoderH264::ReadEntry& VideoDecoderH264::readEntry(const SampleEntryRecord& record) {
    for (const ReadEntry& read : readEntries_) {
        if (read.record == record) return read;
    }
    // More records than a file keeps: start over rather than grow (they are read again).
    if (readEntries_.size() >= kMaxReadEntries) readEntries_.clear();
    ReadEntry read;
    read.record = record;
    read.ok = H264Decoder::readSampleEntry(record->data(), record->size(), &read.entry) ==
              H264Decoder::kOk;
    readEntries_.push_back(std::move(read));
    return readEntries_.back();
}

bool VideoDecoderH264::decode(TrellanMediaPacket* packet) {
    if (!packet) return false;
    takeEntryRecord(packet->entryRecord());
    return decodeBytes(packet->data(), packet->size(), packet->presentationTimeUs(),
                       static_cast<int64_t>(packet->readTimeUs()), packet->durationUs(),
                       packet->isDecodeOnly(), packet->sampleId());
}

// Reader thread: one packet into libavcodec, the stream's form judged from what it brought.
vekplatform::H264Decoder::Status VideoDecoderH264::send(const uint8_t* data, uint64_t size,
                                                        int64_t ptsUs, int64_t position) {
    H264Decoder::Status status = decoder_->sendPacket(data, size, ptsUs, position);
    checkPictureSize();
    checkSampleForm();
    // libavcodec refuses a packet while it holds a finished picture: once that picture is out
    // the packet goes in at once. Handing it back instead would leave the reader thread asleep
    // until the next wake-up with the decoder idle.
    if (status == H264Decoder::kAgain && outputStep()) {
        status = decoder_->sendPacket(data, size, ptsUs, position);
        checkPictureSize();
    }
    return status;
}

bool VideoDecoderH264::decodeBytes(const uint8_t* data, uint64_t size, int64_t ptsUs,
                                   int64_t readTimeUs, int64_t durationUs, bool decodeOnly,
                                   int64_t position) {
    const bool taken =
        decodeOffered(data, size, ptsUs, readTimeUs, durationUs, decodeOnly, position);
    if (taken) judgedWithoutPicture_ = false;  // the next packet offered is another one
    return taken;
}

bool VideoDecoderH264::decodeOffered(const uint8_t* data, uint64_t size, int64_t ptsUs,
                                     int64_t readTimeUs, int64_t durationUs, bool decodeOnly,
                                     int64_t position) {
    outputStep();
    if (!started_ && !judgedAhead_ && decoder_ && !hasFailed()) {
        // Decoding waits for the host's first frame; whether the pictures can be shown at all
        // is known from the first packet, and the file is refused as it opens.
        judgedAhead_ = true;
        decoder_->inspectPacket(data, size);
        checkSampleForm();
    }
    if (!firstPacketJudged_ && decoder_ && !hasFailed()) {
        // A track whose first packets give no picture would open paused on a black picture and
        // fail only once played, or end without one: it is refused as it opens, whether or not
        // the host's first frame came before the packet did.
        firstPacketJudged_ = true;
        judgingFirstPicture_ = true;
    }
    const bool judgedWithoutPicture = judgeFirstPicture(data, size);
    if (hasFailed() || (!started_ && !judgedWithoutPicture)) return false;
    if (heldFailure_ != DecoderFailure::kNone) {
        drain();  // the packet stays with the reader; the pictures before it play out
        return false;
    }
    if (decodeOnly) return decodeUnshown(data, size, ptsUs, position);
    {
        ScopedLock lock(&queueLock_);
        if (freeSlots_ == 0) return false;
        --freeSlots_;
    }
    FrameSlot slot;
    slot.ptsUs = ptsUs;
    slot.readTimeUs = readTimeUs;
    slot.durationUs = durationUs;
    slot.consumed = 1;
    if (firstPacketUs_ < 0) firstPacketUs_ = ptsUs;

    H264Decoder::Status status = send(data, size, ptsUs, position);
    if (status == H264Decoder::kUnplayable) {
        {
            ScopedLock lock(&queueLock_);
            ++freeSlots_;
        }
        holdRefusedPacketForm(ptsUs);
        return false;
    }
    if (status == H264Decoder::kOk) {
        const int64_t earliest = earliestInputUs_.load();
        if (earliest == kNoTime || ptsUs < earliest) earliestInputUs_ = ptsUs;
        ScopedLock lock(&pendingLock_);
        insertByTime(&pending_, slot);
    } else {
        ScopedLock lock(&queueLock_);
        ++freeSlots_;
    }
    if (status == H264Decoder::kAgain) {
        outputStep();
        return false;
    }
    // A packet the decoder rejects outright is dropped: offering it again would stall the
    // stream on it forever. Enough packets without any picture mark the track as broken.
    if (++consecutiveErrors_ > kMaxConsecutiveErrors) fail(DecoderFailure::kUndecodable);
    return true;
}

bool VideoDecoderH264::judgeFirstPicture(const uint8_t* data, uint64_t size) {
    if (judgedWithoutPicture_) return true;  // offered again: it was judged already
    if (!judgingFirstPicture_ || hasFailed()) return false;
    if (decoder_->judgeFirstPicture(data, size)) {
        endFirstPictureJudgement();
        return false;
    }
    ++judgedPackets_;
    judgedBytes_ += size;
    if (judgedPackets_ >= kJudgedPackets || judgedBytes_ >= kJudgedBytes) {
        endFirstPictureJudgement();
        logError(kLogTag, "no picture decodes from the first %d packets: the video is damaged",
                 judgedPackets_);
        fail(DecoderFailure::kDamaged);
        return false;
    }
    // It holds no picture the decoder could show early, and the next packet can only be
    // judged once this one is taken. The next one offered before decoding starts is read for
    // its samples' form as the first was.
    judgedWithoutPicture_ = true;
    judgedAhead_ = false;
    return true;
}

void VideoDecoderH264::endFirstPictureJudgement() {
    judgingFirstPicture_ = false;
    judgedWithoutPicture_ = false;
    if (decoder_) decoder_->endFirstPictureJudgement();
}

// A picture that only feeds others goes in without a slot waiting for it: when it comes out,
// storeOutput finds no slot of its time and lets it go. It comes out after every picture shown
// before it (pictures come out in presentation order), so no slot waits behind it either.
bool VideoDecoderH264::decodeUnshown(const uint8_t* data, uint64_t size, int64_t ptsUs,
                                     int64_t position) {
    const H264Decoder::Status status = send(data, size, ptsUs + kUnshownTimeShiftUs, position);
    if (status == H264Decoder::kUnplayable) {
        holdRefusedPacketForm(ptsUs);
        return false;
    }
    if (status == H264Decoder::kAgain) {
        outputStep();
        return false;
    }
    // Counted as every packet is, until a picture comes out (outputStep).
    if (++consecutiveErrors_ > kMaxConsecutiveErrors) fail(DecoderFailure::kUndecodable);
    return true;
}

bool VideoDecoderH264::outputStep() {
    if (hasFailed() || !started_ || ended_) return false;
    {
        // A picture comes out only when it has memory to go to; until then libavcodec keeps
        // it, refuses more input, and the reader thread waits with the packet in hand.
        ScopedLock lock(&queueLock_);
        if (!memoryForNextPicture()) return false;
    }
    H264Picture picture{};
    const H264Decoder::Status status = decoder_->receivePicture(&picture);
    checkPictureSize();
    outputSeen_ = true;
    if (status == H264Decoder::kOk) {
        consecutiveErrors_ = 0;
        const int64_t ptsUs = picture.hasPts ? picture.ptsUs : firstPacketUs_;
        int bits = 0, chroma = -1;
        decoder_->pictureSamples(&bits, &chroma);
        if (bits > kPlayedBitDepth || chroma > kPlayedChromaFormat) {
            // A set the judgement of the packets did not see coming: the picture cannot be
            // shown, and the track ends in its form's error, never as if it had played.
            const bool unshown = ptsUs < kUnshownTimeShiftUs / 2;
            holdSampleFormFailure(bits, chroma, unshown ? ptsUs - kUnshownTimeShiftUs : ptsUs);
            return true;
        }
        storeOutput(ptsUs, picture.width, picture.height);
        return true;
    }
    bool endedNow = false;
    if (status == H264Decoder::kEnded) {
        // After a drain every picture that will come has come.
        ScopedLock lock(&queueLock_);
        ScopedLock pendingLock(&pendingLock_);
        for (FrameSlot& s : pending_) recycle(&s);
        pending_.clear();
        if (drainRequested_ && ready_.empty()) endedNow = endNow();
    } else if (status == H264Decoder::kAgain) {
        ScopedLock lock(&queueLock_);
        ScopedLock pendingLock(&pendingLock_);
        if (drainRequested_ && pending_.empty() && ready_.empty()) {
            endedNow = endNow();
        }
        if (freeSlots_ == 0 && ready_.empty() && !pending_.empty()) {
            // Every slot waits for a picture that is not coming: start over.
            decoder_->flush();
            for (FrameSlot& s : pending_) recycle(&s);
            pending_.clear();
        }
    }
    if (endedNow) announceOutput();
    return false;
}

void VideoDecoderH264::storeOutput(int64_t ptsUs, int width, int height) {
    // A decode-only picture is dropped as it comes out: it takes no slot, and its time, moved
    // below the timeline, says nothing of the order of the pictures shown.
    if (ptsUs < kUnshownTimeShiftUs / 2) return;
    FrameSlot slot;
    bool found = false;
    {
        ScopedLock lock(&queueLock_);
        ScopedLock pendingLock(&pendingLock_);
        // Pictures come out of the decoder in presentation order. One whose time lies before
        // the last one's shows that the track's times are not presentation times (B-frames
        // without composition offsets): from then on every picture takes the earliest time
        // still waiting, and the track plays on in its decode order's times.
        if (!decodeOrderTimes_ && lastOutputUs_ != kNoTime && ptsUs < lastOutputUs_) {
            decodeOrderTimes_ = true;
        }
        lastOutputUs_ = ptsUs;
        if (decodeOrderTimes_ && !pending_.empty()) {
            slot = pending_.front();
            pending_.erase(pending_.begin());
            found = true;
        }
        size_t i = 0;
        while (!found && i < pending_.size()) {
            if (pending_[i].ptsUs < ptsUs) {
                // Pictures before this one in presentation order will not come any more.
                recycle(&pending_[i]);
                pending_.erase(pending_.begin() + i);
            } else if (pending_[i].ptsUs == ptsUs) {
                slot = pending_[i];
                pending_.erase(pending_.begin() + i);
                found = true;
            } else {
                ++i;
            }
        }
        if (!found) return;
        ++storing_;
        pictureSlots_ = pictureSlotsFor(width, height);
        slot.memory = takeMemory(bufferSizeFor(width, height));
    }
    // The slot belongs to no list now: the picture is kept outside every lock.
    slot.width = width;
    slot.height = height;
    const bool kept = decoder_->keepPicture(&slot.memory->picture, /*nv12=*/true);
    slot.consumed = 0;
    {
        ScopedLock lock(&queueLock_);
        if (kept) {
            insertByTime(&ready_, slot);
        } else {
            recycle(&slot);
        }
        ScopedLock pendingLock(&pendingLock_);
        --storing_;
    }
    if (kept) announceOutput();
}

// Reader or OpenGL thread, queue lock held: every picture sent before the end was shown. A
// failure held back until then takes effect instead of the end.
bool VideoDecoderH264::endNow() {
    const DecoderFailure held = heldFailure_.load();
    if (held != DecoderFailure::kNone) {
        fail(held);
        return false;
    }
    return !ended_.exchange(true);
}

void VideoDecoderH264::drain() {
    if (hasFailed() || drainRequested_) return;
    if (judgingFirstPicture_ && heldFailure_ == DecoderFailure::kNone) {
        // The track ended before any of its packets gave a picture.
        endFirstPictureJudgement();
        logError(kLogTag, "no picture decodes from the track's %d packets: the video is damaged",
                 judgedPackets_);
        fail(DecoderFailure::kDamaged);
        return;
    }
    // The end goes in once libavcodec has taken the last packet, which a picture waiting to
    // come out may hold back: take one out, and ask again on the next turn if still refused.
    outputStep();
    if (decoder_->sendEnd() == H264Decoder::kOk) drainRequested_ = true;
}

bool VideoDecoderH264::canAccept() {
    bool full;
    {
        ScopedLock lock(&queueLock_);
        // Full at 15 pictures, or sooner when fewer of this size may hold memory.
        const size_t fullAt = static_cast<size_t>(std::min(kFullReadyCount, pictureSlots_));
        full = ready_.size() >= fullAt;
    }
    if (full || inputFull_ || drainRequested_) {
        inputFull_ = true;
        return false;
    }
    outputStep();
    return true;
}

bool VideoDecoderH264::releaseFramesUpTo(int64_t timeUs) {
    if (hasFailed()) return false;
    outputStep();
    ScopedLock lock(&queueLock_);
    while (!ready_.empty()) {
        if (ready_.front().ptsUs > timeUs) return true;
        recycle(&ready_.front());
        ready_.erase(ready_.begin());
    }
    return false;
}

void VideoDecoderH264::discardStale(int64_t) {
    if (hasFailed()) return;
    outputStep();
    ScopedLock lock(&queueLock_);
    for (size_t i = 0; i < ready_.size();) {
        // The picture on screen stays: the pick measures the next one's time from it. Another
        // entry with the same time (a track whose times repeat) goes like any other.
        if (ready_[i].consumed && !ready_[i].onScreen) {
            recycle(&ready_[i]);
            ready_.erase(ready_.begin() + i);
        } else {
            ++i;
        }
    }
}

int64_t VideoDecoderH264::firstReadyTimeUs(int64_t timeUs) {
    const int64_t earliest = earliestInputUs_.load();
    if (earliest == kNoTime || earliest > timeUs) return -1;
    ScopedLock lock(&queueLock_);
    for (const FrameSlot& s : ready_) {
        if (!s.consumed && s.memory) return s.ptsUs;
    }
    return -1;
}

int VideoDecoderH264::flush() {
    ScopedLock lock(&queueLock_);
    ScopedLock pendingLock(&pendingLock_);
    if (decoder_) decoder_->flush();
    for (FrameSlot& s : ready_) recycle(&s);
    ready_.clear();
    for (FrameSlot& s : pending_) recycle(&s);
    pending_.clear();
    selected_ = FrameSlot();
    hasUploaded_ = false;
    lastUploadedUs_ = -1;
    lastUploadedDurationUs_ = 0;
    drainRequested_ = false;
    ended_ = false;
    heldFailure_ = DecoderFailure::kNone;
    inputFull_ = false;
    consecutiveErrors_ = 0;
    judgedAhead_ = false;
    judgedWithoutPicture_ = false;
    lastOutputUs_ = kNoTime;
    earliestInputUs_ = kNoTime;
    return 0;
}

// ---- OpenGL thread ----

// The first pick: the entry points, and the largest picture a texture of this context holds,
// which the decoder must know before it decodes anything.
bool VideoDecoderH264::learnContextLimits() {
    if (glReady_) return true;
    if (glTried_) return false;
    glTried_ = true;
    if (!glEntryPointsReady()) return false;
    GLint maxSize = 0;
    vekgl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    maxTextureSize_ = maxSize;
    if (decoder_) decoder_->setPictureSizeLimit(maxSize, maxSize);
    glReady_ = true;
    return true;
}

void VideoDecoderH264::deleteTextures(TexturePair* pair) {
    if (pair->lumaHandle != kInvalidTextureHandle) releaseTextureHandle(pair->lumaHandle);
    if (pair->chromaHandle != kInvalidTextureHandle) releaseTextureHandle(pair->chromaHandle);
    GLuint textures[2] = {pair->luma, pair->chroma};
    if (pair->luma || pair->chroma) vekgl::glDeleteTextures(2, textures);
    *pair = TexturePair();
}

// Makes the pair's textures for a picture of this size, unless they already have it.
bool VideoDecoderH264::texturesFit(TexturePair* pair, int width, int height) {
    if (pair->luma && pair->width == width && pair->height == height) return true;
    deleteTextures(pair);
    GLint previous = 0;
    vekgl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint names[2] = {0, 0};
    vekgl::glGenTextures(2, names);
    pair->luma = names[0];
    pair->chroma = names[1];
    pair->width = width;
    pair->height = height;
    for (int i = 0; i < 2; ++i) {
        vekgl::glBindTexture(GL_TEXTURE_2D, names[i]);
        vekgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        vekgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        vekgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        vekgl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    vekgl::glBindTexture(GL_TEXTURE_2D, pair->luma);
    vekgl::glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE,
                        nullptr);
    vekgl::glBindTexture(GL_TEXTURE_2D, pair->chroma);
    vekgl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RG8, chromaSide(width), chromaSide(height), 0, GL_RG,
                        GL_UNSIGNED_BYTE, nullptr);
    vekgl::glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));

    pair->lumaHandle =
        wrapNativeTexture(pair->luma, kTextureFormatR8, uint16_t(width), uint16_t(height));
    pair->chromaHandle = wrapNativeTexture(
        pair->chroma, kTextureFormatRG8, uint16_t(chromaSide(width)), uint16_t(chromaSide(height)));
    return pair->lumaHandle != kInvalidTextureHandle && pair->chromaHandle != kInvalidTextureHandle;
}

bool VideoDecoderH264::texturesReadyFor(int width, int height) const {
    for (const TexturePair& pair : pairs_) {
        if (!pair.luma || pair.width != width || pair.height != height) return false;
    }
    return true;
}

// While the first picture is being decoded the OpenGL thread has nothing else to do: making the
// textures then (a driver may clear megabytes for each) keeps that work from delaying the first
// pictures. One pair a call; only for a size the stream's parameter set confirms.
void VideoDecoderH264::prepareTexturesAhead() {
    if (everUploaded_ || !glReady_ || hasFailed() || !decoder_) return;
    const int w = expectedWidth_, h = expectedHeight_;
    const int limit = maxTextureSize_.load();
    if (w <= 0 || h <= 0 || w > limit || h > limit) return;
    int widthMbs = 0, heightMbs = 0;
    if (!decoder_->declaredPictureSize(&widthMbs, &heightMbs)) return;
    if (widthMbs != (w + 15) / 16 || heightMbs != (h + 15) / 16) return;
    for (TexturePair& pair : pairs_) {
        if (pair.luma && pair.width == w && pair.height == h) continue;
        texturesFit(&pair, w, h);
        return;
    }
}

int VideoDecoderH264::pick(int64_t timeUs) {
    if (hasFailed() || !learnContextLimits()) return -1;
    // A seek lands on a picture's time in whole milliseconds, and the clock stands there: a
    // picture starting at 933.333 ms would not yet be due at 933, and the one before it, still
    // in the decoder's output, would be shown in its place depending on when the reader drops
    // it. Until the first picture after a start or flush, anything starting within the clock's
    // millisecond counts as due.
    if (!hasUploaded_ && timeUs >= 0) timeUs += 999 - timeUs % 1000;
    if (!started_.exchange(true)) roomMade_ = true;
    const size_t n = ready_.size();
    int picked = -1;
    bool nothingPending;
    {
        ScopedLock pendingLock(&pendingLock_);
        nothingPending = pending_.empty() && storing_ == 0;
    }
    if (n == 1) {
        // The only picture left of a drained stream: show it once the clock reaches it, and end
        // once it was shown and no picture is on its way any more. A picture may still be in
        // the decoder after the one before it was shown (a large one comes out a frame or more
        // later): ending then would leave the clip's last picture unshown.
        // Before anything was shown since the last flush, a picture whose time is over while
        // later ones are still on their way is one a seek decodes on its way to its target (the
        // reader drops it once it sees it): the target's picture comes first.
        const FrameSlot& only = ready_[0];
        const bool overtaken = !hasUploaded_ && !nothingPending &&
                               only.ptsUs + std::max<int64_t>(only.durationUs, 0) <= timeUs;
        if (drainRequested_ && only.ptsUs <= timeUs && !overtaken) {
            picked = 0;
            if (ready_[0].consumed && nothingPending && endNow()) {
                announceOutput();
            }
        }
    } else if (n >= 2) {
        for (size_t i = 0; i + 1 < n; ++i) {
            FrameSlot& current = ready_[i];
            const FrameSlot& next = ready_[i + 1];
            if (current.ptsUs <= timeUs && timeUs < next.ptsUs) {
                picked = static_cast<int>(i);
                break;
            }
            if (!current.consumed && timeUs > current.ptsUs) {  // passed over
                current.consumed = 1;
                giveBackMemory(&current);
                roomMade_ = true;
            }
            if (current.consumed && drainRequested_ && nothingPending && n == 2 &&
                timeUs >= next.ptsUs) {
                picked = static_cast<int>(i + 1);
                break;
            }
        }
    }
    if (picked < 0) picked = newestLatePicture(timeUs);
    if (picked < 0 || ready_[picked].consumed || !ready_[picked].memory) return -1;
    return picked;
}

// A decoder slower than the clock has every ready picture late by the time it is asked: waiting
// for one whose next picture lies beyond the clock would show nothing until decoding caught up
// (an 8K clip at 27 of its 30 fps froze). The newest due picture is shown then, the ones before
// it having been passed over. Not before a picture was shown since the last flush: a seek's key
// frame and the pictures up to its target come out due at the clock held at the target, and the
// reader drops them only once they are out; the seek's own picture comes first.
int VideoDecoderH264::newestLatePicture(int64_t timeUs) const {
    if (ready_.empty() || !hasUploaded_) return -1;
    if (ready_.back().ptsUs > timeUs) return -1;
    return static_cast<int>(ready_.size() - 1);
}

// The picture due at the time, taken for the upload: the ready entry stays for the pick, but its
// memory belongs to the upload alone and goes back once the upload has read it.
bool VideoDecoderH264::takeDuePicture(int64_t timeUs, FrameSlot* frame) {
    ScopedLock lock(&queueLock_);
    const int picked = pick(timeUs);
    if (picked < 0 || !outputSeen_ || hasFailed()) {
        bool waiting = false;
        for (const FrameSlot& s : ready_) waiting |= !s.consumed && s.memory;
        gPictureWaiting = waiting;
        return false;
    }
    roomMade_ = true;
    for (FrameSlot& s : ready_) s.onScreen = false;
    FrameSlot& shown = ready_[static_cast<size_t>(picked)];
    *frame = shown;
    shown.consumed = 1;
    shown.onScreen = true;
    shown.memory = nullptr;
    selected_ = shown;
    lastUploadedUs_ = frame->ptsUs;
    lastUploadedDurationUs_ = frame->durationUs;
    hasUploaded_ = true;
    return true;
}

bool VideoDecoderH264::uploadFrame(int64_t timeUs, int64_t* startUs, int64_t* durationUs) {
    FrameSlot frame;
    if (!takeDuePicture(timeUs, &frame)) {
        prepareTexturesAhead();
        return false;
    }

    // Outside the lock: the reader thread goes on decoding while the picture is copied into the
    // texture; its memory is not handed out again before that is done.
    TexturePair& pair = pairs_[nextPair_];
    const vekplatform::H264PictureRef& picture = frame.memory->picture;
    const bool texturesReady = picture.isNv12() && texturesFit(&pair, frame.width, frame.height);
    // Read before the picture's memory goes back below.
    const uint8_t colorRange = textureColorRange(picture.colorRange());
    const uint8_t colorMatrix = textureColorMatrix(picture.colorMatrix());
    if (texturesReady) {
        nextPair_ = (nextPair_ + 1) % kTexturePairs;
        GLint previous = 0;
        vekgl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        vekgl::glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        vekgl::glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.pitch(0));
        vekgl::glBindTexture(GL_TEXTURE_2D, pair.luma);
        vekgl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_RED,
                               GL_UNSIGNED_BYTE, picture.plane(0));
        vekgl::glPixelStorei(GL_UNPACK_ROW_LENGTH, picture.pitch(1) / 2);
        vekgl::glBindTexture(GL_TEXTURE_2D, pair.chroma);
        vekgl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, chromaSide(frame.width),
                               chromaSide(frame.height), GL_RG, GL_UNSIGNED_BYTE, picture.plane(1));
        vekgl::glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        vekgl::glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
    }

    {
        ScopedLock lock(&queueLock_);
        releaseMemory(frame.memory);
        if (!texturesReady) return false;
        textureSet_.format = kPixelFormatNv12;
        textureSet_.textures[1] = pair.lumaHandle;
        textureSet_.textures[2] = pair.chromaHandle;
        textureSet_.planeCount = 2;
        textureSet_.width = static_cast<uint16_t>(frame.width);
        textureSet_.height = static_cast<uint16_t>(frame.height);
        std::memcpy(textureSet_.textureMatrix, kFlipMatrix, sizeof(kFlipMatrix));
        textureSet_.colorRange = colorRange;
        textureSet_.colorMatrix = colorMatrix;
    }
    everUploaded_ = true;
    if (startUs) *startUs = frame.ptsUs;
    if (durationUs) *durationUs = frame.durationUs;
    FrameUploadListener listener = gUploadListener.load();
    if (listener) {
        listener(gUploadContext.load(),
                 UploadedFrame{this, pair.luma, pair.chroma, frame.width, frame.height, frame.ptsUs,
                               frame.durationUs, decoder_->threadCount()});
    }
    return true;
}

TextureSet VideoDecoderH264::textureSet() {
    ScopedLock lock(&queueLock_);
    return textureSet_;
}

}  // namespace ZEL
