// The unpacker against zlib's own packer: every coding a server sends, fed whole and one byte
// at a time (a header or a member boundary may fall anywhere between two reads).
#include <gtest/gtest.h>
#include <zlib.h>

#include <QByteArray>

#include "common/aws/cpp/body_unpacker.h"
#include "common/aws/cpp/tests/cloud_test_support.h"

namespace {

// windowBits as zlib's deflateInit2 takes them.
constexpr int kGzip = MAX_WBITS + 16;
constexpr int kZlib = MAX_WBITS;
// zlib reads a negative windowBits as a bare deflate stream, without header or checksum; the
// positive value above gives the zlib wrapping, and 16 more gives gzip.
constexpr int kRaw = -MAX_WBITS;

// Packs everything in one deflate call, which only works because the output buffer is sized for
// the worst case beforehand.
QByteArray pack(const QByteArray& data, int windowBits) {
    z_stream z{};
    EXPECT_EQ(
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY),
        Z_OK);
    // deflateBound must come after deflateInit2, since the bound depends on the wrapping and
    // settings of this stream.
    QByteArray packed(static_cast<int>(deflateBound(&z, static_cast<uLong>(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(packed.data());
    z.avail_out = static_cast<uInt>(packed.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    // total_out is the real packed length; without the cut, leftover zero bytes would follow the
    // stream and count as trailing data.
    packed.resize(static_cast<int>(z.total_out));
    deflateEnd(&z);
    return packed;
}

struct Unpacked {
    bool fed = true;  // every feed returned true
    bool complete = false;
    bool trailingBytes = false;
    QByteArray body;
};

// Feeds packed in pieces of pieceBytes, which must be above zero or the loop would not advance.
// Feeding stops at the first refusal, and the flags are read afterwards, so they describe the
// state the refusal left.
Unpacked unpack(const char* coding, const QByteArray& packed, int pieceBytes) {
    bool known = false;
    const auto unpacker = BodyUnpacker::forCoding(coding, &known);
    EXPECT_TRUE(known && unpacker) << coding;
    Unpacked result;
    // EXPECT_TRUE does not end the function, so a missing unpacker has to be caught here before it
    // is used.
    if (!unpacker) return result;
    const BodyUnpacker::Sink sink = [&result](const char* data, size_t bytes) {
        result.body.append(data, static_cast<int>(bytes));
        return true;
    };
    for (int at = 0; at < packed.size() && result.fed; at += pieceBytes) {
        const QByteArray piece = packed.mid(at, pieceBytes);
        result.fed = unpacker->feed(piece.constData(), static_cast<size_t>(piece.size()), sink);
    }
    result.complete = unpacker->complete();
    result.trailingBytes = unpacker->trailingBytes();
    return result;
}

// Runs each case twice, in one piece and in single bytes, and expects the same outcome, so results
// may not depend on where reads split the stream.
TEST(BodyUnpacker, EveryCodingWholeAndByteByByte) {
    const QByteArray first = cloudtest::servedBytes(1350);
    // The two halves join to 2700 bytes; packed as separate gzip members, they must come out as
    // one body.
    const QByteArray second = cloudtest::servedBytes(2700).mid(1350);
    const QByteArray both = first + second;
    const QByteArray secondMember = pack(second, kGzip);
    struct Case {
        const char* what;
        const char* coding;
        QByteArray packed;
        bool fed;
        bool complete;
        bool trailingBytes;
        // An empty body together with complete == false means the exact output is not fixed, and
        // only a prefix of both is required. The empty raw stream is complete, so its empty body
        // is compared exactly.
        QByteArray body;  // what reached the sink
    };
    // Bytes after the end are refused for both codings, but complete differs: gzip expects false,
    // as another member could follow, while deflate expects true because its single stream has
    // ended.
    const Case cases[] = {
        {"one gzip member", "gzip", pack(both, kGzip), true, true, false, both},
        {"two gzip members", "gzip", pack(first, kGzip) + secondMember, true, true, false, both},
        {"gzip, then junk", "gzip", pack(first, kGzip) + "junk", false, false, true, first},
        {"gzip, then a zlib stream", "gzip", pack(first, kGzip) + pack(second, kZlib), false, false,
         true, first},
        {"gzip, then half a member", "gzip",
         pack(first, kGzip) + secondMember.left(secondMember.size() / 2), true, false, false,
         QByteArray()},
        {"deflate in zlib's wrapping", "deflate", pack(both, kZlib), true, true, false, both},
        {"raw deflate", "deflate", pack(both, kRaw), true, true, false, both},
        {"raw deflate of nothing", "deflate", pack(QByteArray(), kRaw), true, true, false,
         QByteArray()},
        {"raw deflate, then a byte", "deflate", pack(both, kRaw) + "!", false, true, true, both},
        {"zlib, then a byte", "deflate", pack(both, kZlib) + "!", false, true, true, both},
        {"one byte of deflate", "deflate", pack(both, kRaw).left(1), true, false, false,
         QByteArray()},
    };
    for (const Case& c : cases) {
        // For the one-byte case both sizes are 1, so both rounds are the same and carry the "byte
        // by byte" label.
        for (const int pieceBytes : {c.packed.size(), 1}) {
            const Unpacked got = unpack(c.coding, c.packed, pieceBytes);
            const std::string what =
                std::string(c.what) + (pieceBytes == 1 ? ", byte by byte" : "");
            EXPECT_EQ(got.fed, c.fed) << what;
            EXPECT_EQ(got.complete, c.complete) << what;
            EXPECT_EQ(got.trailingBytes, c.trailingBytes) << what;
            // A stream cut short has given only part of its body; what it gave is a start.
            if (c.body.isEmpty() && !c.complete)
                EXPECT_TRUE(both.startsWith(got.body)) << what;
            else
                EXPECT_EQ(got.body, c.body) << what;
        }
    }
}

}  // namespace
