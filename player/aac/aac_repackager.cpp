/*
 * Walks the elements of each AAC raw data block to learn where they begin and end in bits, then
 * reuses those bits unchanged in new frames. The four public operations check their arguments and
 * enter one shared frame loop, which finds a block, lists its elements, handles side data and, if
 * there is an output, writes elements, an end mark and perhaps a header. Views carry progress
 * through their used counts: output and extracted data grow there, while inserted payloads are
 * consumed there. Frames are committed one by one, so a failure in a later frame leaves the
 * earlier ones in the output.
 */
#include "player/aac/aac_repackager.h"

#include <cstring>
#include <vector>

#include "player/aac/aac_bit_reader.h"
#include "player/aac/aac_channel_stream.h"
#include "player/aac/aac_decoder.h"

namespace dulaudiodecoder {
namespace {

// The header fields read and written below add up to 56 bits, which is exactly these 7 bytes.
constexpr int kAdtsHeaderBytes = 7;
constexpr int kDefaultMaxPayload = 510;
// The DSE byte count is one 8-bit field plus one 8-bit extension, so 255 + 255 = 510 is the most a
// single element can hold.
constexpr int kMaxDsePayload = 510;
constexpr int kProfileLc = 1;
constexpr uint32_t kBufferFullnessVbr = 0x7FF;
constexpr int kIdSce = 0, kIdCpe = 1, kIdCce = 2, kIdLfe = 3, kIdDse = 4, kIdPce = 5, kIdFil = 6,
              kIdEnd = 7;
// Fill-element extension payloads that carry decoding state (dynamic range, SBR) are refused:
// re-packaging could not keep them consistent.
constexpr int kExtDynamicRange = 11, kExtSbr = 13, kExtSbrCrc = 14;

// Internal causes reported beside the API code.
enum Internal {
    // These values only refine the API code. Argument, tag and buffer-size failures report
    // kInternalNone.
    kInternalNone = 0,
    kInternalTruncated = 1,
    kInternalHuffman = 2,
    kInternalContent = 3
};

// Describes one element of the current block. Positions count bits from the start of the raw data
// block, not from the start of the input, so they are only valid together with that block pointer.
struct ElementRecord {
    size_t bitStart;
    // Runs from the 3-bit element id to the last bit of the element, so copying this range
    // reproduces the element whole.
    size_t bitLength;
    int type;
    int tag;              // DSE only
    int payloadBytes;     // DSE only
    size_t payloadStart;  // DSE only: bit position of the payload
};

struct AdtsHeader {
    int id, layer, protectionAbsent, profile, sfIndex, privateBit, channelConfig, originalCopy,
        home, copyrightBit, copyrightStart, frameLength, bufferFullness, rawBlocks;
};

// Reads the fields in bitstream order, so the order of the statements is the format itself. The
// caller must have checked that 7 bytes are present. Only the syncword is verified here; length
// and rate index are left to the caller.
bool readAdtsHeader(const uint8_t* p, AdtsHeader& h) {
    AacBitReader r(p, kAdtsHeaderBytes);
    if (r.read(12) != 0xFFF) return false;
    h.id = static_cast<int>(r.read(1));
    h.layer = static_cast<int>(r.read(2));
    h.protectionAbsent = static_cast<int>(r.read(1));
    h.profile = static_cast<int>(r.read(2));
    h.sfIndex = static_cast<int>(r.read(4));
    h.privateBit = static_cast<int>(r.read(1));
    h.channelConfig = static_cast<int>(r.read(3));
    h.originalCopy = static_cast<int>(r.read(1));
    h.home = static_cast<int>(r.read(1));
    h.copyrightBit = static_cast<int>(r.read(1));
    h.copyrightStart = static_cast<int>(r.read(1));
    h.frameLength = static_cast<int>(r.read(13));
    h.bufferFullness = static_cast<int>(r.read(11));
    h.rawBlocks = static_cast<int>(r.read(2));
    return true;
}

// Writes bits, most significant first, behind the bytes already used in a view. Running out of
// room sets a lasting flag instead of failing at once, so a caller can write a whole frame and
// test full() once. The view's used count moves only in commit(), so an abandoned frame is not
// counted.
class BitWriter {
public:
    explicit BitWriter(AacBufferView* view) : view_(view), pos_(view ? view->used * 8 : 0) {}
    // bits = 0..32
    void write(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) writeBit((value >> i) & 1u);
    }
    // Sets or clears the target bit explicitly, so the buffer need not be zeroed beforehand. At
    // the end of the buffer the position stays where it is.
    void writeBit(uint32_t bit) {
        const size_t byte = pos_ >> 3;
        if (byte >= view_->length) {
            full_ = true;
            return;
        }
        const uint8_t mask = static_cast<uint8_t>(0x80u >> (pos_ & 7));
        if (bit) {
            view_->data[byte] |= mask;
        } else {
            view_->data[byte] &= static_cast<uint8_t>(~mask);
        }
        ++pos_;
    }
    // Copies `bits` bits starting at bit `from` of `src`: whole bytes when both sides stand at
    // the same bit offset, otherwise 24-bit chunks.
    void copy(const uint8_t* src, size_t srcSize, size_t from, size_t bits) {
        AacBitReader r(src, srcSize);
        r.skip(from);
        if ((from & 7) == (pos_ & 7)) {
            // Bits go one at a time up to a byte boundary, then whole bytes. With both sides at
            // offset 3 and 30 bits to copy, 5 bits are written singly, 3 bytes by memcpy, and the
            // last bit by the tail write.
            while (bits > 0 && (pos_ & 7) != 0) {
                writeBit(r.readBit());
                --bits;
            }
            const size_t bytes = bits / 8;
            // The whole run is checked before memcpy, which has no bounds check of its own. On
            // failure the position does not advance, but the flag stays set, so later smaller
            // writes cannot make the frame look complete.
            if ((pos_ >> 3) + bytes > view_->length) {
                full_ = true;
                return;
            }
            std::memcpy(view_->data + (pos_ >> 3), src + (r.bitsRead() >> 3), bytes);
            pos_ += bytes * 8;
            r.skip(bytes * 8);
            bits -= bytes * 8;
        }
        // Reached with many bits left only when the two offsets differ, for instance after a
        // dropped element whose length was not a multiple of 8.
        while (bits >= 24) {
            write(r.read(24), 24);
            bits -= 24;
        }
        if (bits) write(r.read(static_cast<int>(bits)), static_cast<int>(bits));
    }
    void alignZero() {
        while (pos_ & 7) writeBit(0);
    }
    size_t bitPos() const { return pos_; }
    bool full() const { return full_; }
    // Makes the written bytes part of the view, rounding a partly filled last byte up.
    void commit() { view_->used = (pos_ + 7) / 8; }

private:
    AacBufferView* view_;
    size_t pos_;
    bool full_ = false;
};

// Also records success, when called with kRepackOk. The result pointer is optional.
void fail(AacRepackResult* result, int api, int internal) {
    if (result) {
        result->api = api;
        result->internal = internal;
    }
}

// Walks one raw data block. Returns an API code.
int walkBlock(const uint8_t* data, size_t size, int sfIndex, std::vector<ElementRecord>& list,
              int* internal) {
    // Channel elements carry no length field, so their contents have to be parsed just to find
    // where the next element starts. DSE and fill elements state a byte count and are skipped.
    AacBitReader r(data, size);
    AacChannelStream cs[2];
    // The caller passes the same list for each frame, so records of the previous block must go
    // first.
    list.clear();
    for (;;) {
        if (r.overrun()) {
            *internal = kInternalTruncated;
            return kRepackTruncated;
        }
        ElementRecord rec{};
        rec.bitStart = r.bitsRead();
        rec.type = static_cast<int>(r.read(3));
        // The end mark is not recorded; the frame loop writes its own after the last element it
        // emits.
        if (rec.type == kIdEnd) break;
        int rc = 0;
        switch (rec.type) {
            case kIdSce:
            case kIdLfe:
                r.skip(4);
                rc = parseChannelStream(r, cs[0], sfIndex, kProfileLc, false, nullptr);
                break;
            case kIdCpe: {
                r.skip(4);
                const bool common = r.read(1) != 0;
                if (common) {
                    // With a common window, the window information and the mid/side mask are sent
                    // once, ahead of both channels. They are read into the first channel and then
                    // copied to the second, so this must happen before either channel stream is
                    // parsed.
                    rc = parseIcsInfo(r, cs[0], sfIndex, kProfileLc, true);
                    if (!rc) rc = parseMsMask(r, cs[0]);
                    cs[1] = cs[0];
                }
                if (!rc) rc = parseChannelStream(r, cs[0], sfIndex, kProfileLc, common, nullptr);
                if (!rc) rc = parseChannelStream(r, cs[1], sfIndex, kProfileLc, common, nullptr);
                break;
            }
            case kIdDse: {
                rec.tag = static_cast<int>(r.read(4));
                const int align = static_cast<int>(r.read(1));
                int count = static_cast<int>(r.read(8));
                // A count of 255 announces a second byte to add: 255 followed by 45 gives 300
                // payload bytes.
                if (count == 255) count += static_cast<int>(r.read(8));
                // Alignment comes after the count and before the payload, so payloadStart must be
                // taken after it.
                if (align) r.byteAlign();
                rec.payloadBytes = count;
                rec.payloadStart = r.bitsRead();
                r.skip(static_cast<size_t>(count) * 8);
                break;
            }
            case kIdFil: {
                int count = static_cast<int>(r.read(4));
                // The value 15 is an escape and the extension is added less one: 15 followed by 20
                // gives 34 bytes.
                if (count == 15) count += static_cast<int>(r.read(8)) - 1;
                if (count > 0) {
                    // Only peeked at, because these 4 bits belong to the counted payload that is
                    // skipped below.
                    const int type = static_cast<int>(r.peek(4));
                    if (type == kExtDynamicRange || type == kExtSbr || type == kExtSbrCrc) {
                        *internal = kInternalContent;
                        return kRepackUnsupported;
                    }
                    r.skip(static_cast<size_t>(count) * 8);
                }
                break;
            }
            case kIdCce:
            case kIdPce:
            default:
                *internal = kInternalContent;
                return kRepackUnsupported;
        }
        // These two parser results mean a valid but unhandled coding tool, so they are reported as
        // unsupported rather than as damaged data.
        if (rc == kAacMainPrediction || rc == kAacGainControl) {
            *internal = kInternalContent;
            return kRepackUnsupported;
        }
        // Reading past the end can also make the parser fail, so an overrun takes precedence and
        // is reported as truncation.
        if (rc != 0 || r.overrun()) {
            *internal = r.overrun() ? kInternalTruncated : kInternalHuffman;
            return r.overrun() ? kRepackTruncated : kRepackOtherFailure;
        }
        rec.bitLength = r.bitsRead() - rec.bitStart;
        list.push_back(rec);
    }
    // An end id counts only if its own bits lay inside the block.
    if (r.overrun()) {
        *internal = kInternalTruncated;
        return kRepackTruncated;
    }
    return kRepackOk;
}

// The order of the tests decides which code is returned when several arguments are wrong. Raw
// input has no header to supply a rate, hence the extra index test.
int checkFormats(const AacRepackOptions& o, const uint8_t* input, size_t size) {
    if (o.inputFormat < 0 || o.inputFormat > 2) return kRepackBadInputFormat;
    if (o.inputFormat == kRepackRaw && o.sfIndex == 0) return kRepackRawWithoutRate;
    if (o.outputFormat < 0 || o.outputFormat > 2) return kRepackBadOutputFormat;
    if (!input) return kRepackNullInput;
    if (size == 0) return kRepackEmptyInput;
    return kRepackOk;
}

// Accepts any number of unbound entries, but a bound tag must fit the 4-bit field and appear once,
// since each tag selects one view.
int checkTags(const uint8_t* tags, int count) {
    for (int i = 0; i < count; ++i) {
        if (tags[i] == kUnboundTag) continue;
        if (tags[i] > 15) return kRepackBadTag;
        for (int j = 0; j < i; ++j) {
            if (tags[j] == tags[i]) return kRepackDuplicateTag;
        }
    }
    return kRepackOk;
}

// Extract and strip move payloads into the views, and strip also leaves those elements out of the
// output. Insert reads from the views, and copy uses no tags or views.
enum class Op { kCopy, kExtract, kInsert, kStrip };

// The shared frame loop of the four operations.
int processFrames(const AacRepackOptions& o, AacRepackResult* result, const uint8_t* input,
                  size_t size, AacBufferView* output, uint8_t* tags, int tagCount,
                  AacBufferView* views, Op op) {
    std::vector<ElementRecord> list;
    size_t pos = 0;
    bool first = true;
    const int maxPayload = o.maxDsePayload > 0 && o.maxDsePayload < kMaxDsePayload
                               ? o.maxDsePayload
                               : kDefaultMaxPayload;
    for (;;) {
        // Stays all zero for raw input, where a header is built later if the output needs one.
        AdtsHeader header{};
        const uint8_t* block;
        size_t blockSize;
        int sfIndex;
        if (o.inputFormat != kRepackRaw) {
            // Searches for the next syncword byte by byte, so stray bytes between frames are
            // passed over and not copied.
            while (pos + 1 < size && !(input[pos] == 0xFF && (input[pos + 1] & 0xF0) == 0xF0))
                ++pos;
            if (pos + 1 >= size) {
                // Finding no syncword is an error only before the first frame. Afterwards it means
                // that just trailing bytes were left, and the call succeeds.
                if (first) {
                    fail(result, kRepackTruncated, kInternalTruncated);
                    return kRepackTruncated;
                }
                break;
            }
            // The size test must come first because the header reader takes 7 bytes. A frame
            // length below 7 would make the block size negative, and one beyond the input would
            // let the walk read outside it.
            if (pos + kAdtsHeaderBytes > size || !readAdtsHeader(input + pos, header) ||
                header.frameLength < kAdtsHeaderBytes ||
                pos + static_cast<size_t>(header.frameLength) > size) {
                fail(result, kRepackTruncated, kInternalTruncated);
                return kRepackTruncated;
            }
            if (header.sfIndex >= 12) {
                fail(result, kRepackUnsupported, kInternalContent);
                return kRepackUnsupported;
            }
            block = input + pos + kAdtsHeaderBytes;
            blockSize = static_cast<size_t>(header.frameLength - kAdtsHeaderBytes);
            sfIndex = header.sfIndex;
            pos += static_cast<size_t>(header.frameLength);
        } else {
            if (o.sfIndex < 0 || o.sfIndex >= 12) {
                fail(result, kRepackUnsupported, kInternalContent);
                return kRepackUnsupported;
            }
            block = input;
            blockSize = size;
            sfIndex = o.sfIndex;
            pos = size;
        }
        first = false;
        int internal = kInternalNone;
        const int rc = walkBlock(block, blockSize, sfIndex, list, &internal);
        if (rc != kRepackOk) {
            fail(result, rc, internal);
            return rc;
        }

        // Side data: bind unbound tags, check duplicates, copy payloads.
        std::vector<bool> dropped(list.size(), false);
        for (size_t e = 0; e < list.size(); ++e) {
            if (list[e].type != kIdDse) continue;
            int slot = -1;
            for (int t = 0; t < tagCount; ++t) {
                if (tags[t] == list[e].tag) slot = t;
            }
            // Inserting a tag the frame already carries would give two elements with one tag, so
            // the call is refused. Existing DSEs with other tags are kept.
            if (op == Op::kInsert) {
                if (slot >= 0) {
                    fail(result, kRepackDuplicateTag, kInternalNone);
                    return kRepackDuplicateTag;
                }
                continue;
            }
            if (op == Op::kCopy) continue;
            if (slot < 0) {
                // The first unbound entry takes this tag and keeps it for the following frames.
                // With tags {255, 3}, a DSE with tag 5 changes the list to {5, 3} and its payload
                // goes to view 0.
                for (int t = 0; t < tagCount && slot < 0; ++t) {
                    if (tags[t] == kUnboundTag) {
                        tags[t] = static_cast<uint8_t>(list[e].tag);
                        slot = t;
                    }
                }
            }
            if (slot < 0) continue;
            AacBufferView& view = views[slot];
            const size_t bytes = static_cast<size_t>(list[e].payloadBytes);
            // Checked before copying, so a payload is taken whole or not at all. Payloads of
            // earlier elements stay in the view.
            if (view.used + bytes > view.length) {
                fail(result, kRepackSideViewTooSmall, kInternalNone);
                return kRepackSideViewTooSmall;
            }
            for (size_t i = 0; i < bytes; ++i) {
                AacBitReader r(block, blockSize);
                // The payload need not start on a byte boundary when the align flag was 0, so each
                // byte is read through the bit reader.
                r.skip(list[e].payloadStart + 8 * i);
                view.data[view.used + i] = static_cast<uint8_t>(r.read(8));
            }
            view.used += bytes;
            dropped[e] = op == Op::kStrip;
        }
        if (!output) continue;

        BitWriter w(output);
        const size_t frameStart = output->used;
        const bool adtsOut = o.outputFormat != kRepackRaw;
        if (adtsOut) {
            // Reserves the space now because the frame length is known only after the elements
            // have been written.
            for (int i = 0; i < kAdtsHeaderBytes; ++i)
                w.write(0, 8);  // reserved, written at the end
        }
        int singles = 0, pairs = 0, lfes = 0;
        for (size_t e = 0; e < list.size(); ++e) {
            const ElementRecord& el = list[e];
            // Counted before the dropped test, though only DSEs are ever dropped, so the channel
            // counts describe the whole block.
            singles += el.type == kIdSce;
            pairs += el.type == kIdCpe;
            lfes += el.type == kIdLfe;
            if (dropped[e]) continue;
            w.copy(block, blockSize, el.bitStart, el.bitLength);
        }
        if (op == Op::kInsert) {
            for (int t = 0; t < tagCount; ++t) {
                AacBufferView& payload = views[t];
                // For insert, used is the read position in the payload. A 1200-byte payload with
                // the 510-byte limit goes out as 510, 510 and 180 bytes; after that no element is
                // written for it.
                const size_t left = payload.length - payload.used;
                const int bytes =
                    static_cast<int>(left < static_cast<size_t>(maxPayload) ? left : maxPayload);
                if (bytes <= 0) continue;
                w.write(kIdDse, 3);
                w.write(tags[t], 4);
                w.write(1, 1);  // data_byte_align_flag
                // From 255 on, the extension byte must be present even when it is 0: 255 bytes are
                // written as 255, 0 and 510 bytes as 255, 255.
                if (bytes >= 255) {
                    w.write(255, 8);
                    w.write(static_cast<uint32_t>(bytes - 255), 8);
                } else {
                    w.write(static_cast<uint32_t>(bytes), 8);
                }
                // Matches the align flag set above. Frames start on a byte boundary and the header
                // is whole bytes, so aligning in the buffer equals aligning in the block.
                w.alignZero();
                for (int i = 0; i < bytes; ++i) w.write(payload.data[payload.used + i], 8);
                // Advances before the output is tested for room, so after kRepackOutputFull this
                // position can be ahead of the committed frames.
                payload.used += static_cast<size_t>(bytes);
            }
        }
        w.write(kIdEnd, 3);
        w.alignZero();
        // The single test for all writes of this frame. It comes before commit(), so a frame that
        // did not fit leaves the output's used count unchanged.
        if (w.full()) {
            fail(result, kRepackOutputFull, kInternalNone);
            return kRepackOutputFull;
        }
        w.commit();
        if (adtsOut) {
            const size_t frameBytes = output->used - frameStart;
            AdtsHeader h = header;
            if (o.inputFormat == kRepackRaw) {
                // Raw input supplies only the rate index. The channel configuration is derived
                // from the elements counted above, and the remaining fields stay 0.
                h = AdtsHeader{};
                h.protectionAbsent = 1;
                h.profile = kProfileLc;
                h.sfIndex = o.sfIndex;
                h.channelConfig = aacChannelConfigurationOf(singles, pairs, lfes);
                h.bufferFullness = static_cast<int>(kBufferFullnessVbr);
            }
            // The header written has no CRC, and the length must cover the rewritten frame
            // including its 7 header bytes. Other fields of an ADTS input are carried over.
            h.protectionAbsent = 1;
            h.frameLength = static_cast<int>(frameBytes);
            // A separate view limited to the reserved bytes, so writing the header cannot reach
            // the elements behind it.
            AacBufferView hv{output->data + frameStart, kAdtsHeaderBytes, 0};
            BitWriter hw(&hv);
            hw.write(0xFFF, 12);
            hw.write(static_cast<uint32_t>(h.id), 1);
            hw.write(static_cast<uint32_t>(h.layer), 2);
            hw.write(static_cast<uint32_t>(h.protectionAbsent), 1);
            hw.write(static_cast<uint32_t>(h.profile), 2);
            hw.write(static_cast<uint32_t>(h.sfIndex), 4);
            hw.write(static_cast<uint32_t>(h.privateBit), 1);
            hw.write(static_cast<uint32_t>(h.channelConfig), 3);
            hw.write(static_cast<uint32_t>(h.originalCopy), 1);
            hw.write(static_cast<uint32_t>(h.home), 1);
            hw.write(static_cast<uint32_t>(h.copyrightBit), 1);
            hw.write(static_cast<uint32_t>(h.copyrightStart), 1);
            hw.write(static_cast<uint32_t>(h.frameLength), 13);
            hw.write(static_cast<uint32_t>(h.bufferFullness), 11);
            // The field holds the number of raw data blocks minus one, so 0 stands for the single
            // block written.
            hw.write(0, 2);
        }
        if (pos >= size) break;
    }
    fail(result, kRepackOk, kInternalNone);
    return kRepackOk;
}

// Null views are accepted when the count is 0. The flag does not change the tests, only which set
// of codes is returned.
int checkViews(AacBufferView* views, int count, bool output) {
    for (int i = 0; i < count; ++i) {
        if (!views || !views[i].data) return output ? kRepackNullSideViewOut : kRepackNullSideView;
        if (views[i].length == 0) return output ? kRepackEmptySideViewOut : kRepackEmptySideView;
    }
    return kRepackOk;
}

int checkOutput(AacBufferView* output) {
    if (!output || !output->data) return kRepackNullOutput;
    if (output->length == 0) return kRepackEmptyOutput;
    return kRepackOk;
}

}  // namespace

// Works from counts alone, not element order. One single and two pairs with an LFE give 5 channels
// and configuration 6; one single and three pairs with an LFE give 7 channels and configuration 7.
int aacChannelConfigurationOf(int singles, int pairs, int lfes) {
    const int channels = singles + 2 * pairs;
    if (lfes == 0 && channels <= 5) return channels;
    if (lfes == 1 && channels == 5) return 6;
    if (lfes == 1 && channels == 7) return 7;
    return 0;
}

int aacRepackCopy(const AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                  size_t inputSize, AacBufferView* output) {
    int rc = checkFormats(options, input, inputSize);
    if (rc == kRepackOk) rc = checkOutput(output);
    if (rc != kRepackOk) {
        fail(result, rc, kInternalNone);
        return rc;
    }
    // With a tag count of 0 the null tag and view pointers are never followed.
    return processFrames(options, result, input, inputSize, output, nullptr, 0, nullptr, Op::kCopy);
}

int aacRepackExtract(AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                     size_t inputSize, uint8_t* tags, int tagCount, AacBufferView* views) {
    // Must precede the tag check, so that leftover values are replaced rather than refused.
    // Without the reset, a tag bound in an earlier call stays bound and the same side data is
    // followed from call to call.
    if (options.resetTags) std::memset(tags, kUnboundTag, static_cast<size_t>(tagCount));
    int rc = checkFormats(options, input, inputSize);
    if (rc == kRepackOk) rc = checkViews(views, tagCount, true);
    if (rc == kRepackOk) rc = checkTags(tags, tagCount);
    if (rc != kRepackOk) {
        fail(result, rc, kInternalNone);
        return rc;
    }
    return processFrames(options, result, input, inputSize, nullptr, tags, tagCount, views,
                         Op::kExtract);
}

int aacRepackInsert(const AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                    size_t inputSize, AacBufferView* output, const uint8_t* tags, int tagCount,
                    AacBufferView* payloads) {
    int rc = checkFormats(options, input, inputSize);
    if (rc == kRepackOk) rc = checkOutput(output);
    if (rc == kRepackOk) rc = checkViews(payloads, tagCount, false);
    if (rc == kRepackOk) {
        // An element to be written needs a real tag, so the unbound value 255 is refused here;
        // checkTags alone would let it pass.
        for (int i = 0; i < tagCount && rc == kRepackOk; ++i) {
            if (tags[i] > 15) rc = kRepackBadTag;
        }
    }
    if (rc == kRepackOk) rc = checkTags(tags, tagCount);
    if (rc != kRepackOk) {
        fail(result, rc, kInternalNone);
        return rc;
    }
    // The frame loop takes a writable list, while the caller's tags are const. Insert never binds
    // tags, so nothing has to be copied back.
    std::vector<uint8_t> tagCopy(tags, tags + tagCount);
    return processFrames(options, result, input, inputSize, output, tagCopy.data(), tagCount,
                         payloads, Op::kInsert);
}

int aacRepackStrip(AacRepackOptions& options, AacRepackResult* result, const uint8_t* input,
                   size_t inputSize, AacBufferView* output, uint8_t* tags, int tagCount,
                   AacBufferView* views) {
    // As in extract, the reset comes before validation, and tags bound during the call are left in
    // the caller's list.
    if (options.resetTags) std::memset(tags, kUnboundTag, static_cast<size_t>(tagCount));
    int rc = checkFormats(options, input, inputSize);
    if (rc == kRepackOk) rc = checkOutput(output);
    if (rc == kRepackOk) rc = checkViews(views, tagCount, true);
    if (rc == kRepackOk) rc = checkTags(tags, tagCount);
    if (rc != kRepackOk) {
        fail(result, rc, kInternalNone);
        return rc;
    }
    return processFrames(options, result, input, inputSize, output, tags, tagCount, views,
                         Op::kStrip);
}

}  // namespace dulaudiodecoder
