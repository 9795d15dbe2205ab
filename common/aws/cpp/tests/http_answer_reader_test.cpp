// The download client's reading of an answer's framing, fed in one piece and one byte at a time:
// whatever the split, a body is whole only when its framing says so.
#include <gtest/gtest.h>

#include "common/aws/cpp/http_answer_reader.h"

namespace {

using Failure = HttpAnswerReader::Failure;

// Holds what one full feeding of a reader left behind. The body is gathered as the reader releases
// it, before the verdict is known, so after a failure it may hold the good part of a broken
// answer.
struct Read {
    bool done = false;
    Failure failure = Failure::None;
    QByteArray body;
};

// Feeds wire in pieces of step bytes and takes the body a few bytes at a time; closes the input
// at the end when the server would have closed the connection there.
Read readAnswer(const QByteArray& wire, int step, bool closes) {
    HttpAnswerReader reader;
    Read read;
    // Runs after every append, so the input may stop anywhere: readHead() gives false while the
    // head is incomplete, and it is asked again on later rounds even after it gave true.
    const auto drain = [&] {
        if (!reader.readHead()) return;
        // An empty piece only ends this round; whether the answer is whole is asked of done()
        // later. In pieces of 3, "hello" comes as "hel" and "lo".
        for (QByteArray bytes; !(bytes = reader.readBody(3)).isEmpty();) read.body += bytes;
    };
    // mid() stops at the end of wire, so a step longer than the wire appends all of it at once.
    for (int at = 0; at < wire.size(); at += step) {
        reader.append(wire.mid(at, step));
        drain();
    }
    if (closes) {
        // Some answers are settled only by the close, such as a body with neither a length nor
        // chunks, so the reader is drained once more after it.
        reader.closeInput();
        drain();
    }
    read.done = reader.done();
    read.failure = reader.failure();
    return read;
}

// Objects in one source file are initialised in the order of their definition, so this and
// kGoodChunk must stay above the table built from them.
const QByteArray kChunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
const QByteArray kGoodChunk = "5\r\nhello\r\n";

struct FramingCase {
    const char* what;
    QByteArray wire;
    // Among the whole answers only the one that runs to the connection's end sets this; the others
    // must be done while the connection is still open.
    bool closes;
    Failure failure;   // None: the answer is whole
    // Null skips the comparison, while "" demands an empty body, as the 204 case does.
    const char* body;  // of a whole answer
};

// In "a size larger than the data" the 8 bytes taken are "hello", CR, LF and "0". The next CR LF
// then closes that chunk, and the blank line after it stands where a size should be: BadChunk,
// although the connection closed too.
const FramingCase kFramingCases[] = {
    {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, Failure::None, "hello"},
    {"chunks, an extension and a trailer",
     kChunkedHead + "5;name=value\r\nhello\r\n6\r\n world\r\n0\r\nX-Sum: 1\r\n\r\n", false,
     Failure::None, "hello world"},
    {"bare LF line ends", "HTTP/1.1 200 OK\nTransfer-Encoding: chunked\n\n5\nhello\n0\n\n", false,
     Failure::None, "hello"},
    {"an interim answer first",
     "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false,
     Failure::None, "ok"},
    {"up to the connection's end", "HTTP/1.0 200 OK\r\n\r\nabc", true, Failure::None, "abc"},
    {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, Failure::None, ""},
    {"one length given twice",
     "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\nok", false, Failure::None,
     "ok"},
    // Chunk sizes that cannot be read, after a good chunk: Qt 5 took each for the zero chunk.
    {"letters", kChunkedHead + kGoodChunk + "zz\r\nxxxxxxxxxx\r\n0\r\n\r\n", true,
     Failure::BadChunk, nullptr},
    {"a sign", kChunkedHead + kGoodChunk + "-5\r\nxxxxx\r\n0\r\n\r\n", true, Failure::BadChunk,
     nullptr},
    {"a 0x prefix", kChunkedHead + kGoodChunk + "0x5\r\nxxxxx\r\n0\r\n\r\n", true,
     Failure::BadChunk, nullptr},
    {"no digits before the extension", kChunkedHead + kGoodChunk + ";x\r\n\r\n", true,
     Failure::BadChunk, nullptr},
    {"past 63 bits", kChunkedHead + kGoodChunk + "ffffffffffffffff\r\nxx\r\n0\r\n\r\n", true,
     Failure::BadChunk, nullptr},
    {"a size larger than the data", kChunkedHead + "8\r\nhello\r\n0\r\n\r\n", true,
     Failure::BadChunk, nullptr},
    {"a trailer that is no header", kChunkedHead + kGoodChunk + "0\r\nnonsense\r\n\r\n", true,
     Failure::BadChunk, nullptr},
    {"no zero chunk", kChunkedHead + kGoodChunk, true, Failure::Truncated, nullptr},
    {"a zero chunk without its blank line", kChunkedHead + kGoodChunk + "0\r\n", true,
     Failure::Truncated, nullptr},
    {"fewer bytes than the length", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhello", true,
     Failure::Truncated, nullptr},
    {"a head cut short", "HTTP/1.1 200 OK\r\nContent-Le", true, Failure::Truncated, nullptr},
    {"two lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello", true,
     Failure::BadLength, nullptr},
    {"a signed length", "HTTP/1.1 200 OK\r\nContent-Length: +5\r\n\r\nhello", true,
     Failure::BadLength, nullptr},
    {"a transfer coding other than chunked",
     "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nhello", true, Failure::BadCoding, nullptr},
    {"not HTTP/1.x", "HTTP/2 200 OK\r\n\r\n", true, Failure::BadHead, nullptr},
    {"a folded header", "HTTP/1.1 200 OK\r\nX-A: 1\r\n  2\r\n\r\n", true, Failure::BadHead,
     nullptr},
};

TEST(HttpAnswerReader, ABodyIsWholeOnlyWhenItsFramingSaysSo) {
    for (const FramingCase& c : kFramingCases) {
        // 1 << 20 is longer than any wire in the table, so that round feeds each answer in a
        // single append.
        for (const int step : {1, 1 << 20}) {
            const Read read = readAnswer(c.wire, step, c.closes);
            const std::string label = std::string(c.what) + (step == 1 ? ", byte by byte" : "");
            EXPECT_EQ(read.failure, c.failure) << label;
            // A reader still waiting for more input has no failure either; only this check tells
            // it from one that finished.
            EXPECT_EQ(read.done, c.failure == Failure::None) << label;
            if (c.body) {
                EXPECT_EQ(read.body, QByteArray(c.body)) << label;
            }
        }
    }
}

TEST(HttpAnswerReader, HeadersKeepTheirOrderAndJoinAsQtJoinsThem) {
    HttpAnswerReader reader;
    reader.append("HTTP/1.1 302 Found\r\nLocation: /next\r\nX-Id: a\r\nx-id: b\r\n\r\n");
    reader.closeInput();
    ASSERT_TRUE(reader.readHead());
    EXPECT_EQ(reader.status(), 302);
    // Lookup ignores case, and the values of X-Id and x-id are joined in the order they arrived.
    EXPECT_EQ(reader.header("X-ID"), "a, b");
    EXPECT_EQ(reader.header("location"), "/next");
    EXPECT_FALSE(reader.hasHeader("Content-Length"));
    // The list keeps repeated headers apart: Location and the two X-Id lines make 3.
    EXPECT_EQ(reader.headers().size(), 3);
}

TEST(HttpAnswerReader, AHeadPastItsBoundIsRefusedBeforeItEnds) {
    HttpAnswerReader reader;
    // No line end follows and the input is never closed, so the refusal can come only from the
    // size of the unfinished head.
    reader.append("HTTP/1.1 200 OK\r\nX-Long: " + QByteArray(70 * 1024, 'a'));
    EXPECT_FALSE(reader.readHead());
    EXPECT_EQ(reader.failure(), Failure::BadHead);
}

}  // namespace
