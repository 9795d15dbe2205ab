// Decodes one H.264 video track into NV12 pictures held in memory slots, and uploads the picture
// due at the clock's time into a luma (R8) and a chroma (RG8) texture. Two such texture pairs
// take the pictures in turn: a picture is uploaded into the pair the last draw did not read, so
// the upload never waits for a draw still in flight (a software rasteriser takes tens of ms over
// a large view, and the picture would come that much late).
//
// Memory follows the decoded pictures, not what the container says about them: a slot is a
// record until a picture is stored in it, and then keeps the picture libavcodec decoded into, by
// reference: nothing is copied on the decoding side, and the memory goes back to libavcodec's
// pool once the picture is uploaded or dropped. At most kSlotCount slots are in use; of them at
// most pictureSlotsFor(picture) hold a picture at a time, which keeps a large picture's
// read-ahead within kPictureMemory. A picture that would not fit a texture of the host's context
// is refused before libavcodec allocates it, and the track fails at once.
//
// Threads: the reader thread feeds packets and stores each decoded picture's reference, outside
// every lock, while the slot belongs to no list. The host's OpenGL thread learns the context's
// limits (first uploadFrame), picks, makes the textures and uploads (the luma plane as it is, the
// chroma as the reader thread interleaved it), also outside the lock: the picture belongs to the
// upload alone until it is done. The two meet in the ready list and the memory lists under the
// queue lock; the pending lock is taken only inside the queue lock or alone.
// Times: presentation times in microseconds.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/h264_decoder/h264_decoder.h"
#include "player/base/critical_section.h"
#include "player/media/sample_entry_record.h"
#include "player/media/video_decoder.h"

namespace ZEL {

class MediaFormat;

// What the decoder needs of a track, taken from its MediaFormat.
struct VideoTrackConfig {
    const char* mimeType = "";
    // The picture size the sample entry states (0 x 0: none), which the decoder crops an
    // encoder's padding to and makes textures for ahead of the first picture.
    int width = 0;
    int height = 0;
    // Pictures held back for presentation order, as the composition offsets show (0: none).
    int reorderDepth = 0;
    // The configuration record of the track's first sample entry (see sample_entry_record.h);
    // null: none is known, and the packets are read in the length form of 4-byte lengths where
    // their lengths walk, in start-code form otherwise.
    SampleEntryRecord entryRecord;
};

// A picture just uploaded, for tools that check what reached the textures.
struct UploadedFrame {
    const void* decoder;   // which decoder uploaded it (its textures take turns)
    uint32_t lumaTexture;  // OpenGL names
    uint32_t chromaTexture;
    int width;
    int height;
    int64_t startUs;
    int64_t durationUs;
    int decoderThreads;  // the frame threads decoding the track
};
using FrameUploadListener = void (*)(void* context, const UploadedFrame& frame);

class VideoDecoderH264 : public VideoDecoder {
public:
    // Pictures on their way, decoding or decoded: enough for the decoder's reorder depth, its
    // frame threads and the 15 frames that count as full, with room to spare.
    static constexpr int kSlotCount = 40;
    // A decoder holding this many decoded pictures takes no more input before playback.
    static constexpr int kFullReadyCount = 15;
    // Packets in a row that decode to nothing but errors before the track counts as broken.
    static constexpr int kMaxConsecutiveErrors = 48;
    // As the file opens, the track's first packets are judged until one gives a picture (a
    // first sample may hold only a delimiter, SEI or parameter sets); a track whose first
    // kJudgedPackets packets, or packets of kJudgedBytes, give none is refused as damaged. The
    // packets a picture needs before it are a few at most; those that give none cost little
    // more than their parsing, and the bytes bound what damaged large samples may cost.
    static constexpr int kJudgedPackets = 16;
    static constexpr uint64_t kJudgedBytes = 16ull << 20;
    // The textures hold 8-bit samples: a stream that declares more bits a sample fails at once
    // (kTooManyBits) rather than decode to pictures that cannot be shown.
    static constexpr int kPlayedBitDepth = 8;
    // The chroma texture has half the luma's width and height: 4:2:0 (and monochrome, which
    // libavcodec puts out as 4:2:0 with neutral chroma) is played; a stream of 4:2:2 or 4:4:4
    // chroma fails at once (kChromaFormat).
    static constexpr int kPlayedChromaFormat = 1;
    // Decoded pictures waiting for their time hold at most this much memory (a 3840 x 1920
    // picture takes 11 MB: 14 of them; 1920 x 960 gets all 40 slots)...
    static constexpr uint64_t kPictureMemory = 48ull << 20;
    // ...but never fewer than this many pictures, however large: one on its way to the screen,
    // and the next ones for the clock to pick from.
    static constexpr int kMinPictureSlots = 4;

    explicit VideoDecoderH264(const MediaFormat* format);
    explicit VideoDecoderH264(const VideoTrackConfig& config);
    ~VideoDecoderH264() override;

    int flush() override;
    // The packet as its sample entry stored it: where its entry's record differs from the one
    // taken last, the decoder takes it as the stream's new configuration first. Its sample
    // number places the parameter sets it brings in band, which a seek to a later sample of
    // the entry finds in force (H264Decoder::flush).
    bool decode(TrellanMediaPacket* packet) override;
    // The same with the packet's parts (tests feed bytes without a container). A decode-only
    // picture is decoded for the pictures that refer to it and never comes out. position: the
    // sample's number in decoding order, negative where not known (see H264Decoder::sendPacket).
    bool decodeBytes(const uint8_t* data, uint64_t size, int64_t ptsUs, int64_t readTimeUs,
                     int64_t durationUs, bool decodeOnly = false,
                     int64_t position = vekplatform::H264Decoder::kNoPosition);
    void drain() override;
    bool endReached() override { return ended_.load(); }
    bool releaseFramesUpTo(int64_t timeUs) override;
    void discardStale(int64_t timeUs) override;
    int64_t firstReadyTimeUs(int64_t timeUs) override;
    // False: the samples come as the file stores them, as ffmpeg hands an MP4 file's samples to
    // libavcodec (the unit filter rewrites every packet in the length form anyway), with the
    // record of their sample entry.
    bool reservedQuery() override { return false; }
    bool canAccept() override;
    bool takeRoomMade() override { return roomMade_.exchange(false); }
    bool uploadFrame(int64_t timeUs, int64_t* startUs, int64_t* durationUs) override;
    TextureSet textureSet() override;
    DecoderFailure failure() const override { return failure_.load(); }
    // The refused picture's size (0 x 0 unless it failed with kPictureTooLarge) and the largest
    // texture side the host's context takes (0 before the first uploadFrame).
    void refusedPictureSize(int* width, int* height) const;
    int maxTextureSize() const { return maxTextureSize_.load(); }
    // Whether both texture pairs are made for pictures of this size (OpenGL thread).
    bool texturesReadyFor(int width, int height) const;

    // 384 bytes per 16 x 16 macroblock (256 luma, 128 chroma); partial macroblocks count whole.
    static uint64_t bufferSizeFor(int width, int height);
    // Pictures of this size that may hold memory at once: kPictureMemory's worth, within
    // kMinPictureSlots .. kSlotCount.
    static int pictureSlotsFor(int width, int height);
    int readyCount();
    // Slots holding a picture now, and the bytes of those pictures.
    int picturesHoldingMemory();
    uint64_t pictureMemoryBytes();

    // Process-wide; called on the OpenGL thread after every upload. Null switches it off.
    static void setUploadListener(FrameUploadListener listener, void* context);

    // For a host that steps its own clock and has nothing to draw until the next picture: a
    // process-wide count of the decoders' news (a picture ready, a stream ended or failed), and
    // a wait for it to move past `seen`, of at most timeoutUs; true when it moved. Any thread.
    static uint64_t outputCount();
    static bool waitForOutput(uint64_t seen, int64_t timeoutUs);
    // Whether the last uploadFrame that uploaded nothing left a decoded picture waiting for the
    // clock to reach it (the host then moves its clock on rather than waiting for news).
    static bool pictureWaiting();

private:
    // decodeBytes but for what the judgement of the first packets keeps between offers.
    bool decodeOffered(const uint8_t* data, uint64_t size, int64_t ptsUs, int64_t readTimeUs,
                       int64_t durationUs, bool decodeOnly, int64_t position);
    // Reader thread: sends a decode-only picture (see decodeBytes).
    bool decodeUnshown(const uint8_t* data, uint64_t size, int64_t ptsUs, int64_t position);
    // Reader thread: one packet into the decoder, sent again at once when a finished picture
    // was all that held it back.
    vekplatform::H264Decoder::Status send(const uint8_t* data, uint64_t size, int64_t ptsUs,
                                          int64_t position);
    // One stored picture: libavcodec's memory, kept by reference, and its size as counted.
    // The picture is kept as NV12: its chroma is interleaved as it is stored, on the reader
    // thread, so that the OpenGL thread, which serves every upload in turn, only copies.
    struct PictureMemory {
        vekplatform::H264PictureRef picture;
        uint64_t bytes = 0;
    };
    struct FrameSlot {
        int64_t ptsUs = 0;
        int64_t readTimeUs = 0;
        int64_t durationUs = 0;
        uint8_t consumed = 1;
        bool onScreen = false;            // the picture uploaded last
        PictureMemory* memory = nullptr;  // the picture, once stored; null again once shown
        int width = 0;                    // the picture's size, in pixels
        int height = 0;
    };

    // A luma and a chroma texture of one picture size: OpenGL names and the handles the
    // renderers know them by.
    struct TexturePair {
        uint32_t luma = 0;
        uint32_t chroma = 0;
        uint32_t lumaHandle = kInvalidTextureHandle;
        uint32_t chromaHandle = kInvalidTextureHandle;
        int width = 0;
        int height = 0;
    };

    void configure(const VideoTrackConfig& config);
    // Reader thread: the record of the sample entry the next packets were stored with.
    void takeEntryRecord(const SampleEntryRecord& record);
    struct ReadEntry;
    // The record as the decoder read it, read now if it was not before.
    const ReadEntry& readEntry(const SampleEntryRecord& record);
    void fail(DecoderFailure why);
    void checkPictureSize();
    // Fails the track when the stream's pictures have samples the textures cannot hold.
    void checkSampleForm();
    void holdSampleFormFailure(int bits, int chroma, int64_t ptsUs);
    void holdRefusedPacketForm(int64_t ptsUs);
    // Judges the packet while the track's first packets are judged; true when it gave no
    // picture and goes on to the decoder even before decoding starts, so that the next one
    // can be judged.
    bool judgeFirstPicture(const uint8_t* data, uint64_t size);
    void endFirstPictureJudgement();
    bool endNow();
    // True when a picture came out of libavcodec.
    bool outputStep();
    void storeOutput(int64_t ptsUs, int width, int height);
    bool learnContextLimits();
    bool texturesFit(TexturePair* pair, int width, int height);
    void prepareTexturesAhead();
    void deleteTextures(TexturePair* pair);
    // The ready entry to show at the time, or -1. Queue lock held.
    int pick(int64_t timeUs);
    int newestLatePicture(int64_t timeUs) const;
    bool takeDuePicture(int64_t timeUs, FrameSlot* frame);
    void insertByTime(std::vector<FrameSlot>* list, const FrameSlot& slot);
    // Queue lock held for all of these.
    bool memoryForNextPicture() const;
    PictureMemory* takeMemory(uint64_t bytes);
    void releaseMemory(PictureMemory* memory);
    void giveBackMemory(FrameSlot* slot);
    void recycle(FrameSlot* slot);

    std::unique_ptr<vekplatform::H264Decoder> decoder_;
    SampleEntryRecord entryRecord_;  // the record the decoder took last (reader thread)
    // Each record the decoder met, as it read it once (reader thread): a change back to an
    // entry hands on what was read, not the record read again. The parser keeps at most
    // kMaxReadEntries records a file, each made once, so these hold at most what the file's
    // records hold.
    struct ReadEntry {
        SampleEntryRecord record;  // kept, so that its address names no other record
        vekplatform::H264Decoder::SampleEntry entry;
        bool ok = false;
    };
    static constexpr size_t kMaxReadEntries = 256;
    std::vector<ReadEntry> readEntries_;
    std::atomic<bool> started_{false};
    std::atomic<bool> outputSeen_{false};
    // A picture was taken or passed over, or the first pick came, since takeRoomMade last asked.
    std::atomic<bool> roomMade_{false};
    std::atomic<DecoderFailure> failure_{DecoderFailure::kNone};
    std::atomic<bool> drainRequested_{false};
    std::atomic<bool> ended_{false};
    // The failure the track ends in once the pictures before a change of samples were shown.
    std::atomic<DecoderFailure> heldFailure_{DecoderFailure::kNone};
    std::atomic<int> maxTextureSize_{0};

    CriticalSection queueLock_;    // slot count, ready list, memory lists, selected frame
    CriticalSection pendingLock_;  // pending list
    int freeSlots_ = kSlotCount;
    std::vector<FrameSlot> pending_;  // ascending presentation time
    // Pictures taken from the pending list whose reference the reader thread is still storing
    // outside the locks: on their way to the ready list, so a drained stream has not ended.
    int storing_ = 0;                                     // pending lock
    std::vector<FrameSlot> ready_;                        // ascending presentation time
    std::vector<std::unique_ptr<PictureMemory>> memory_;  // every picture record made
    std::vector<PictureMemory*> idleMemory_;
    uint64_t memoryBytes_ = 0;
    int pictureSlots_ = kSlotCount;  // for the size of the last picture decoded
    FrameSlot selected_;
    bool hasUploaded_ = false;  // a picture was taken for the screen since the last flush
    int64_t lastUploadedUs_ = -1;
    int64_t lastUploadedDurationUs_ = 0;
    bool inputFull_ = false;  // reader thread only
    int64_t firstPacketUs_ = -1;
    int consecutiveErrors_ = 0;
    // The packet offered before decoding starts was judged (reader thread).
    bool judgedAhead_ = false;
    // The track's first packets are being judged (firstPictureJudged), once (reader thread):
    // how many and how many bytes gave no picture, and whether the packet offered last gave
    // none and went on to the decoder before decoding started, to be taken when offered again.
    bool firstPacketJudged_ = false;
    bool judgingFirstPicture_ = false;
    int judgedPackets_ = 0;
    uint64_t judgedBytes_ = 0;
    bool judgedWithoutPicture_ = false;
    // The time of the last picture out of the decoder since the last flush, and whether the
    // track's times were found to be its decode order's (kept across flushes).
    static constexpr int64_t kNoTime = INT64_MIN;
    // A decode-only picture goes into libavcodec with its time moved this far down, below every
    // time of the file's timeline: it comes out told apart from the pictures to show by its
    // time alone. The pictures before a trim's start all carry the edit's first time (the
    // timeline begins there), and one of them came out in the slot of the first picture shown.
    static constexpr int64_t kUnshownTimeShiftUs = -(int64_t{1} << 62);
    int64_t lastOutputUs_ = kNoTime;
    // The earliest time of a packet taken since the last flush (read on the OpenGL thread).
    std::atomic<int64_t> earliestInputUs_{kNoTime};
    bool decodeOrderTimes_ = false;
    // OpenGL thread only from here on.
    bool glTried_ = false;
    bool glReady_ = false;
    static constexpr int kTexturePairs = 2;
    TexturePair pairs_[kTexturePairs];
    int nextPair_ = 0;  // the pair the next picture goes into
    // The track's picture size as the container states it: only a hint for making the textures
    // while the first picture is still being decoded, taken when the stream's own parameter set
    // agrees with it. Nothing is made ahead once a picture was uploaded.
    int expectedWidth_ = 0;
    int expectedHeight_ = 0;
    bool everUploaded_ = false;
    TextureSet textureSet_;  // names the pair of the last upload (queue lock)
};

}  // namespace ZEL
