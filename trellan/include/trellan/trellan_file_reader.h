// The MP4 (ISO base media file format) reader of `trellan_shared`.
//
// One reader serves one file: Create, Initialize with a byte source, any number of queries,
// Close, Destroy. Initialize reads every box header and sample table once and keeps them in
// memory; the queries after it read only sample bytes, through the same byte source.
//
// Threads: a reader is not thread-safe. All calls on one reader (and on its byte source) must
// come from one thread at a time; different readers are independent.
//
// Results: every operation answers an int, kOk (0) on success or one of the error codes
// below. Out-arguments are left empty (or unchanged, for scalars) on failure.
//
// Ids: track ids are the `tkhd` track_ID values. Sample ids are 0-based indexes in decoding
// order within a track. Times are milliseconds (u32) on the movie timeline after the edit
// list, truncated toward zero; a sample before the start of the timeline reports 0.
//
// Hostile input: every count, size and offset read from the file is checked against the
// file size and against the caps below before it is used; a file that breaks them gives an
// error code, never a crash or a read outside a buffer. A file cut short keeps the samples
// whose bytes lie wholly inside it.
#pragma once

#include <cstdint>

#include "trellan/include/trellan/trellan_types.h"

#define TRELLAN_API __attribute__((visibility("default")))

namespace TRELLAN {

// Result codes.
constexpr int kOk = 0;
constexpr int kErrorUnreadable = 1;        // the byte source failed to read or seek
constexpr int kErrorNotInitialized = 2;    // a query before a successful Initialize
constexpr int kErrorInvalidContainer = 3;  // not an MP4 file, or a box that breaks the format
constexpr int kErrorOutOfMemory = 4;
constexpr int kErrorInvalidArgument = 5;  // a null pointer or an index the call does not take
constexpr int kErrorTrackNotFound = 6;
constexpr int kErrorSampleNotFound = 7;
constexpr int kErrorPropertyNotFound = 8;  // the sample description has no such box
constexpr int kErrorLimitExceeded = 9;     // a table or read larger than the caps below
constexpr int kErrorUnsupported = 10;      // e.g. the start-code form of an unknown codec
constexpr int kErrorInvalidSample = 11;    // sample bytes that break their codec's framing
// A fragmented movie (`moof` boxes, or a `moov` that announces them with `mvex` and lists no
// samples itself): the reader does not read movie fragments yet.
constexpr int kErrorMovieFragments = 12;
constexpr int kErrorBufferTooSmall = 14;  // the size argument then holds the size needed

// Caps against hostile files. One week of 30 fps video is 18,144,000 samples; no table of a
// real file comes near it, and it bounds the memory one track can make the reader allocate.
constexpr uint64_t kMaxTableEntries = 18144000;
// The same bound for the tables of one file, every track together: a file of many tracks, each
// within kMaxTableEntries, would otherwise cost that much memory per track, whether or not it
// plays. A table counts the rows it keeps once it is cut to the file and to its edit, and is built
// only when the rows it claims fit what is left, so that the file never holds more at once. Video
// tracks are counted first (a file whose video alone goes past it is refused with
// kErrorLimitExceeded); a track of another kind whose table does not fit is listed without
// samples, with kErrorLimitExceeded as its damage.
constexpr uint64_t kMaxFileTableEntries = kMaxTableEntries;
// The rows the tables of one file may make the reader build, every table counted as it claims
// before its cuts: each row takes time to fill, and a table cut to a few rows after it claimed
// a week's would otherwise leave the next track free to claim as many again. Twice the rows the
// file may keep: a video that claims all of them and presents a few seconds leaves its sound
// room. A table past it is treated as one past kMaxFileTableEntries.
constexpr uint64_t kMaxFileTableEntriesBuilt = 2 * kMaxFileTableEntries;
// The most tracks the reader reads of one file. A camera writes a handful (its picture or one
// per eye, its sound, its metadata), an editor a few more for other languages; the player plays
// one picture, or one of a group of at most four, and one sound. Each track read costs its
// headers, a place in every track list and a query of its own, however little it holds. The
// video tracks are read first, then the sound tracks, then the others, each kind in file order;
// the tracks past this many are left out unread (GetTracksLeftOut), as if the file did not list
// them, so that a file of junk tracks costs no more than a file of this many.
constexpr uint32_t kMaxTracks = 64;
// The most sample descriptions the reader reads of one file, every table together. A track of a
// camera or an editor lists one, a few where its settings change midway. Each one read costs a
// fixed record and its configuration (up to 286 parameter sets for H.264), whatever its bytes
// in the file. They are read in the order of kMaxTracks; the entries past this many are not
// read, and a track whose samples name one of them is treated as a track past
// kMaxFileTableEntries.
constexpr uint32_t kMaxFileSampleDescriptions = 256;
// The largest box payload the reader reads into memory in one piece, and the most it asks of
// the byte source in one read: larger samples are read in pieces of this size.
constexpr uint32_t kMaxReadBytes = 10u * 1024u * 1024u;
// The largest sample the reader reads (GetTrackSampleData answers kErrorLimitExceeded above it).
// An H.264 access unit fits its coded picture buffer, and the largest buffer any level and
// profile allows is level 6.2's in the High 4:4:4 profiles, 4800 x 800,000 bits (480 MB); HEVC's
// levels allow less. An 8K key frame of tens of megabytes is legal and plays; a size past every
// level costs no memory, however large the file.
constexpr uint32_t kMaxSampleBytes = 480000000u;

// A byte source the reader pulls the file through. The caller owns it and keeps it alive
// from Initialize until Close.
class TRELLAN_API StreamInterface {
public:
    virtual ~StreamInterface() {}
    // Reads up to `length` bytes at the current position into `buffer`; answers the number
    // of bytes read (fewer at the end of the file), or a negative value on a read error.
    virtual int64_t Read(void* buffer, int64_t length) = 0;
    // Moves to an absolute byte position; answers true when the position was reached.
    virtual bool Seek(int64_t position) = 0;
    // The current absolute byte position, or negative when unknown.
    virtual int64_t Tell() = 0;
    // The size of the file in bytes, or negative when unknown (Initialize then fails with 1).
    virtual int64_t Size() = 0;
};

class TRELLAN_API TrellanFileReaderInterface {
public:
    // Makes a reader, or answers null when memory runs out.
    static TrellanFileReaderInterface* Create();
    // Frees a reader made by Create (after Close); null is ignored.
    static void Destroy(TrellanFileReaderInterface* reader);

    // Reads the file's box structure and sample tables through `stream`.
    // 0 ok; 1 the stream cannot be read; 3 not a valid container (no `moov`, a box that
    // overruns its parent, a table that contradicts another); 4, 9 and others as above.
    // A damaged track whose handler is known and is not "vide" (sound, metadata, ...) does not
    // fail the file: it is listed without samples, and GetTrackDamage answers why; so is such
    // a track whose table does not fit what is left of kMaxFileTableEntries.
    virtual int Initialize(StreamInterface* stream) = 0;
    // Drops every table and forgets the byte source. The reader may be initialised again.
    virtual int Close() = 0;

    // The `ftyp` brands. `index` must be 0 (a file has one `ftyp`). A file without `ftyp`
    // answers an empty major brand, minor version 0 and an empty compatible list.
    virtual int GetMajorBrand(FourCC& brand, uint32_t index) = 0;
    virtual int GetMinorVersion(uint32_t& version, uint32_t index) = 0;
    // The compatible brands in file order (may be empty).
    virtual int GetCompatibleBrands(DynArray<FourCC>& brands, uint32_t index) = 0;

    // Every track of the file the reader read (see kMaxTracks) in `moov` order, with its complete
    // sample table.
    virtual int GetTrackInformations(DynArray<TrackInformation>& tracks) = 0;
    // How many tracks the file lists past kMaxTracks, left out unread, and how many of those are
    // sound tracks (their handler is "soun").
    virtual int GetTracksLeftOut(uint32_t& tracks, uint32_t& soundTracks) = 0;

    // Picture size in pixels of a video track: the visual sample entry's width and height
    // (the coded picture), or the `tkhd` display size when the entry gives 0.
    virtual int GetDisplayWidth(uint32_t trackId, uint32_t& width) = 0;
    virtual int GetDisplayHeight(uint32_t trackId, uint32_t& height) = 0;
    // The width and height the visual sample entry of the sample's description states, as
    // stored: 0 where it gives 0 (no fallback to `tkhd`), and 0 x 0 for a description that is
    // not visual.
    virtual int GetSampleEntrySize(uint32_t trackId, uint32_t sampleId, uint32_t& width,
                                   uint32_t& height) = 0;
    // Track duration in seconds: `mdhd` duration / timescale.
    virtual int GetTrackDuration(uint32_t trackId, float& seconds) = 0;

    // Copies one sample into `buffer`. On entry `size` is the buffer's capacity in bytes; on
    // success it is the number of bytes written. When the sample does not fit the answer is
    // kErrorBufferTooSmall and `size` holds the size needed (buffer may then be null): a buffer
    // of that size takes the sample, which may be written shorter. A sample stored larger than
    // kMaxSampleBytes answers kErrorLimitExceeded before anything is read or allocated. A sound
    // sample listed although its bytes lie past the end of the file (see
    // GetTrackSamplesPastEnd) answers kErrorUnreadable.
    //
    // `startCodes` asks for the form the H.264 decoder layer takes: for avc1/avc3 and
    // hvc1/hev1 tracks, each length-prefixed NAL unit becomes start-code prefixed (Annex B),
    // and the parameter sets of the sample description are put in front of a sync sample
    // that does not carry its own, exactly as FFmpeg's h264_mp4toannexb and hevc_mp4toannexb
    // filters write them (which units the decoder takes, it judges itself, for every form a
    // sample reaches it in). A description without a configuration
    // record to convert with (none, an empty one, or one itself in start-code form) has its
    // samples returned as stored, as those filters pass them on: such a stream carries start
    // codes and its parameter sets in band. With `startCodes` false, and for every other codec,
    // the bytes are returned as stored.
    virtual int GetTrackSampleData(uint32_t trackId, uint32_t sampleId, uint8_t* buffer,
                                   uint32_t& size, bool startCodes) = 0;

    // The decoder configuration entries of the sample description that `sampleId` uses:
    //   avc1/avc3: kConfigAvcC (the record), then each SPS (kConfigH264Sps) and PPS
    //              (kConfigH264Pps) NAL unit;
    //   hvc1/hev1: kConfigHvcC, then each VPS, SPS and PPS NAL unit;
    //   mp4a/mp4v: kConfigDecoderSpecific (from `esds`), when the descriptor carries one;
    //   sowt/twos/lpcm: kConfigPcm;
    //   spatial-audio metadata (`vksa`): kConfigSpatialAudio (the `spcC` payload).
    // A description with no configuration answers 0 and an empty list.
    virtual int GetDecoderConfiguration(uint32_t trackId, uint32_t sampleId,
                                        DynArray<DecoderSpecificInfo>& configs) = 0;

    // One pair per sample in decoding order.
    virtual int GetTrackTimestamps(uint32_t trackId, DynArray<TimestampIDPair>& pairs) = 0;
    // The sample's presentation time(s) in milliseconds; this reader answers exactly one.
    virtual int GetSampleTimestamps(uint32_t trackId, uint32_t sampleId,
                                    DynArray<uint32_t>& timestampsMs) = 0;
    // The sync sample from which decoding must start: with `forward` false the last sync
    // sample at or before `sampleId` (for seeks), with `forward` true the first one at or
    // after it (for switching between alternate tracks). 0xFFFFFFFF when there is none.
    // A track without `stss` has only sync samples.
    virtual int GetSyncSampleId(uint32_t trackId, uint32_t sampleId, bool forward,
                                uint32_t& syncSampleId) = 0;
    // The four-character code of the sample's description ("avc1", "hvc1", "mp4a", ...).
    virtual int GetDecoderCodeType(uint32_t trackId, uint32_t sampleId, FourCC& code) = 0;
    // The sample's `stts` duration in milliseconds, truncated toward zero.
    virtual int GetSampleDuration(uint32_t trackId, uint32_t sampleId, uint32_t& durationMs) = 0;

    // Properties of the sample description that `sampleId` uses; kErrorPropertyNotFound
    // when the description has no such box.
    virtual int GetPropertyVrvC(uint32_t trackId, uint32_t sampleId, vrvCProperty& property) = 0;
    virtual int GetPropertySpaC(uint32_t trackId, uint32_t sampleId, spaCProperty& property) = 0;
    virtual int GetPropertyChnl(uint32_t trackId, uint32_t sampleId, chnlProperty& property) = 0;

    // Audio sample description of the sample: channel count, sample rate in hertz and bits
    // per sample (16 for compressed audio, as the sample entry states it). For PCM entries
    // these describe the samples exactly (sowt: little-endian, twos: big-endian, lpcm:
    // as its flags say).
    virtual int GetAudioChannelCount(uint32_t trackId, uint32_t sampleId, uint32_t& channels) = 0;
    virtual int GetAudioSampleRate(uint32_t trackId, uint32_t sampleId, uint32_t& rateHz) = 0;
    virtual int GetAudioSampleBits(uint32_t trackId, uint32_t sampleId, uint32_t& bits) = 0;
    // The `mdhd` timescale (units per second) of the track.
    virtual int GetTrackTimescale(uint32_t trackId, uint32_t& timescale) = 0;
    // The `hdlr` handler type of the track ("vide", "soun", "meta", ...).
    virtual int GetHandlerType(uint32_t trackId, FourCC& handler) = 0;
    // The sample's decoding time, composition offset and duration in `mdhd` units, as stored
    // (before the edit list; stts deltas of 0 as the reader mended them).
    virtual int GetSampleMediaTimes(uint32_t trackId, uint32_t sampleId, uint64_t& decodeTime,
                                    int32_t& compositionOffset, uint32_t& duration) = 0;
    // The edit the reader applies to the track's times: the empty edits before it in movie
    // timescale units and the media time (track units) that lands at the timeline start (an
    // edit outside the track's media is not applied).
    // 0 and 0 for a track without an edit list.
    virtual int GetTrackEdit(uint32_t trackId, uint64_t& emptyDelay, int64_t& mediaTime) = 0;
    // The kTimingRepair* bits of what the reader mended in the track's times (0: nothing).
    virtual int GetTrackTimingRepairs(uint32_t trackId, uint32_t& repairs) = 0;
    // kOk for an intact track; for a damaged track listed without samples (see Initialize)
    // the code its boxes would have failed the file with (3, 9, ...), and kErrorLimitExceeded
    // for one left out because its table did not fit kMaxFileTableEntries.
    virtual int GetTrackDamage(uint32_t trackId, int& damage) = 0;
    // The `mvhd` timescale.
    virtual int GetMovieTimescale(uint32_t& timescale) = 0;
    // The sample's byte position in the file.
    virtual int GetSampleOffset(uint32_t trackId, uint32_t sampleId, uint64_t& offset) = 0;
    // How many samples the track's tables list after its last one because their bytes lie past
    // the end of the file (a copy cut short; see Initialize): 0 for a track that is whole.
    // Pictures end at the first such sample, since those after it are decoded from it. Sound
    // ends after its last sample inside the file: one outside ahead of it (a chunk offset that
    // lies) stays listed with size 0, and reading it answers kErrorUnreadable, so that the
    // sound after it still plays; only those after the last are counted here.
    virtual int GetTrackSamplesPastEnd(uint32_t trackId, uint32_t& count) = 0;

protected:
    virtual ~TrellanFileReaderInterface() {}
};

}  // namespace TRELLAN
