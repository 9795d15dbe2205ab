/*
 * Parses one HTTP/1.x answer from input that may arrive in pieces of any size, as a state machine
 * over one buffer. The caller appends bytes and calls readHead until it returns true, then
 * readBody until the answer is done or has failed. The blank line after the headers is where the
 * body's framing is picked, once. A step that lacks input leaves its state as it is, so the next
 * call goes on from there. Failure is final: both reading methods then yield nothing more.
 */
#include "common/aws/cpp/http_answer_reader.h"

#include <algorithm>
#include <limits>

namespace {
// Status line and headers together; the storage service's heads are well under 2 KiB.
constexpr qint64 kMaxHeadBytes = 64 * 1024;
// A chunk-size line with its extensions, and the trailers after the zero chunk.
constexpr qint64 kMaxChunkLineBytes = 1024;
constexpr qint64 kMaxTrailerBytes = 16 * 1024;
// Unread input is dropped from the front once this much of it has been read.
constexpr qint64 kCompactBytes = 64 * 1024;

constexpr int kHttpNoContent = 204;
constexpr int kHttpNotModified = 304;

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only for characters isHexDigit accepts. Setting bit 0x20 makes a letter lower case: 'B' (0x42)
// becomes 'b' (0x62), which gives 11.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// A chunk size: hex digits only (no sign, no "0x"), then optional blanks and ";extensions".
// Nothing when it cannot be read or does not fit a qint64.
bool parseChunkSize(const QByteArray& line, qint64* size) {
    const int extensions = line.indexOf(';');
    QByteArray digits = extensions < 0 ? line : line.left(extensions);
    while (!digits.isEmpty() && (digits.endsWith(' ') || digits.endsWith('\t'))) digits.chop(1);
    if (digits.isEmpty()) return false;
    qint64 value = 0;
    for (const char c : digits) {
        // Checked before multiplying: the largest value let through, times 16 plus 15, is exactly
        // the qint64 maximum. "1a" goes 1, then 1 * 16 + 10 = 26.
        if (!isHexDigit(c) || value > (std::numeric_limits<qint64>::max() >> 4)) return false;
        value = value * 16 + hexValue(c);
    }
    *size = value;
    return true;
}

// Content-Length: one run of digits per value, every value the same; -1 without the header.
bool parseContentLength(const QByteArray& joined, bool present, qint64* length) {
    *length = -1;
    if (!present) return true;
    // Repeated headers arrive here joined by commas: "5, 5" gives 5, while "5, 6" is refused for
    // its second value and "5," for its empty part.
    for (const QByteArray& part : joined.split(',')) {
        const QByteArray text = part.trimmed();
        if (text.isEmpty() || text.size() > 18) return false;  // 18 digits always fit a qint64
        qint64 value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + (c - '0');
        }
        if (*length >= 0 && *length != value) return false;
        *length = value;
    }
    return true;
}
}  // namespace

void HttpAnswerReader::append(const QByteArray& bytes) {
    // Reading only moves position_ on, and the read bytes are cut off here in bulk, which saves
    // moving the rest at each read. The reading methods count what they used as a difference of
    // position_, so it must not drop while one of them runs.
    if (position_ >= kCompactBytes) {
        buffer_.remove(0, static_cast<int>(position_));
        position_ = 0;
    }
    buffer_ += bytes;
}

void HttpAnswerReader::closeInput() {
    // Nothing is judged yet: the end counts once a reading method runs out of bytes, so the caller
    // has to call one again after this.
    inputClosed_ = true;
}

bool HttpAnswerReader::hasHeader(const QByteArray& name) const {
    for (const auto& header : headers_) {
        if (header.first.compare(name, Qt::CaseInsensitive) == 0) return true;
    }
    return false;
}

// Empty both for a missing header and for one with an empty value; hasHeader tells them apart.
QByteArray HttpAnswerReader::header(const QByteArray& name) const {
    QByteArray joined;
    bool first = true;
    for (const auto& header : headers_) {
        if (header.first.compare(name, Qt::CaseInsensitive) != 0) continue;
        if (!first) joined += ", ";
        joined += header.second;
        first = false;
    }
    return joined;
}

void HttpAnswerReader::fail(Failure failure) {
    state_ = State::Failed;
    failure_ = failure;
}

char HttpAnswerReader::at(qint64 offset) const {
    return buffer_.at(static_cast<int>(position_ + offset));
}

QByteArray HttpAnswerReader::take(qint64 bytes) {
    const QByteArray taken = buffer_.mid(static_cast<int>(position_), static_cast<int>(bytes));
    position_ += taken.size();
    return taken;
}

bool HttpAnswerReader::takeLine(QByteArray* line, qint64 maxBytes, Failure tooLong) {
    const int end = buffer_.indexOf('\n', static_cast<int>(position_));
    if (end < 0) {
        // Without this check a line that never ends would be buffered without limit.
        if (buffered() > maxBytes) fail(tooLong);
        return false;
    }
    const qint64 length = end - position_;
    // The bound covers a CR but not the LF. A line that is too long stays unread.
    if (length > maxBytes) {
        fail(tooLong);
        return false;
    }
    *line = buffer_.mid(static_cast<int>(position_), static_cast<int>(length));
    position_ = end + 1;
    if (line->endsWith('\r')) line->chop(1);
    return true;
}

bool HttpAnswerReader::readHead() {
    while (state_ == State::StatusLine || state_ == State::Headers) {
        // headBytes_ adds up over all lines and is not reset after an interim answer, so the bound
        // covers everything up to the end of the final head.
        const qint64 before = position_;
        QByteArray line;
        const bool got = takeLine(&line, kMaxHeadBytes - headBytes_, Failure::BadHead);
        headBytes_ += position_ - before;
        if (!got) {
            // takeLine may have failed already; its reason is kept.
            if (state_ != State::Failed && inputClosed_) fail(Failure::Truncated);
            return false;
        }
        const bool ok = state_ == State::StatusLine ? readStatusLine(line) : readHeaderLine(line);
        if (!ok) {
            fail(Failure::BadHead);
            return false;
        }
    }
    // Done counts as well: a 204, for example, is over with its head. A framing that beginBody
    // refuses has set Failed and gives false.
    return state_ == State::Body || state_ == State::Done;
}

bool HttpAnswerReader::readStatusLine(const QByteArray& line) {
    // "HTTP/1.x SSS reason", the reason optional.
    if (line.size() < 12 || !line.startsWith("HTTP/1.") || line[7] < '0' || line[7] > '9' ||
        line[8] != ' ' || (line.size() > 12 && line[12] != ' '))
        return false;
    status_ = 0;
    // The three digits at 9 to 11: in "HTTP/1.1 206" the status goes 2, 20, 206.
    for (int i = 9; i < 12; ++i) {
        if (line[i] < '0' || line[i] > '9') return false;
        status_ = status_ * 10 + (line[i] - '0');
    }
    if (status_ < 100) return false;
    // Headers of an interim answer must not mix with those of the final one.
    headers_.clear();
    state_ = State::Headers;
    return true;
}

bool HttpAnswerReader::readHeaderLine(const QByteArray& line) {
    if (line.isEmpty()) {
        if (status_ < 200) {
            // An interim answer: the final one follows on the same connection.
            state_ = State::StatusLine;
            return true;
        }
        beginBody();
        return true;
    }
    // A line folded onto the one before is obsolete, and a name with blanks is none.
    const int colon = line.indexOf(':');
    // Covers a line without a colon (-1) as well as an empty name (0).
    if (colon <= 0 || line[0] == ' ' || line[0] == '\t') return false;
    const QByteArray name = line.left(colon);
    if (name.contains(' ') || name.contains('\t')) return false;
    headers_.append({name, line.mid(colon + 1).trimmed()});
    return true;
}

void HttpAnswerReader::beginBody() {
    state_ = State::Body;
    // Checked before the length headers: a 304 may state the length of the body it leaves out, and
    // reading by it would wait for bytes that do not come.
    if (status_ == kHttpNoContent || status_ == kHttpNotModified) {
        framing_ = Framing::None;
        state_ = State::Done;
        return;
    }
    if (hasHeader("Transfer-Encoding")) {
        // Only chunked is asked for (and sent) in practice; the length headers then do not count.
        if (header("Transfer-Encoding").trimmed().compare("chunked", Qt::CaseInsensitive) != 0) {
            fail(Failure::BadCoding);
            return;
        }
        framing_ = Framing::Chunked;
        chunkStep_ = ChunkStep::Size;
        return;
    }
    qint64 length = -1;
    if (!parseContentLength(header("Content-Length"), hasHeader("Content-Length"), &length)) {
        fail(Failure::BadLength);
        return;
    }
    if (length < 0) {
        framing_ = Framing::UntilClose;
        return;
    }
    framing_ = Framing::Length;
    remaining_ = length;
    // An empty body has ended already, so done() holds right after the head.
    if (remaining_ == 0) state_ = State::Done;
}

QByteArray HttpAnswerReader::readBody(qint64 maxBytes) {
    if (state_ != State::Body || maxBytes <= 0) return QByteArray();
    switch (framing_) {
        case Framing::Length: {
            const QByteArray bytes = take(std::min({maxBytes, remaining_, buffered()}));
            remaining_ -= bytes.size();
            // Truncated is reported only by a call that finds nothing left to take, so the caller
            // gets every byte that did arrive first.
            if (remaining_ == 0) {
                state_ = State::Done;
            } else if (bytes.isEmpty() && inputClosed_) {
                fail(Failure::Truncated);
            }
            return bytes;
        }
        case Framing::UntilClose: {
            const QByteArray bytes = take(std::min(maxBytes, buffered()));
            // The end shows only on an empty read, so the caller must read once more after the
            // last bytes.
            if (bytes.isEmpty() && inputClosed_) state_ = State::Done;
            return bytes;
        }
        case Framing::Chunked:
            return readChunked(maxBytes);
        case Framing::None:
            break;
    }
    return QByteArray();
}

QByteArray HttpAnswerReader::readChunked(qint64 maxBytes) {
    // A continue goes on to the next step with the bytes at hand; a break leads to the check for
    // missing bytes below. With "5\r\nhello\r\n0\r\n\r\n", Size sets remaining_ to 5, Data returns
    // "hello", DataEnd drops the line end, Size reads 0, and the empty line in Trailers ends the
    // answer.
    for (;;) {
        QByteArray line;
        switch (chunkStep_) {
            case ChunkStep::Size:
                if (!takeLine(&line, kMaxChunkLineBytes, Failure::BadChunk)) break;
                if (!parseChunkSize(line, &remaining_)) {
                    fail(Failure::BadChunk);
                    return QByteArray();
                }
                chunkStep_ = remaining_ == 0 ? ChunkStep::Trailers : ChunkStep::Data;
                continue;
            case ChunkStep::Data: {
                const QByteArray bytes = take(std::min({maxBytes, remaining_, buffered()}));
                remaining_ -= bytes.size();
                // Set before returning, so the next call starts with the line end after the data.
                // A chunk larger than maxBytes comes out over several calls.
                if (remaining_ == 0) chunkStep_ = ChunkStep::DataEnd;
                if (!bytes.isEmpty()) return bytes;
                break;
            }
            case ChunkStep::DataEnd:
                // The CR LF after the data and nothing else: a size that overstates the data
                // shows here.
                if (buffered() == 0 || (buffered() == 1 && at(0) == '\r')) break;
                if (at(0) == '\n') {
                    position_ += 1;
                } else if (at(0) == '\r' && at(1) == '\n') {
                    position_ += 2;
                } else {
                    fail(Failure::BadChunk);
                    return QByteArray();
                }
                chunkStep_ = ChunkStep::Size;
                continue;
            case ChunkStep::Trailers: {
                // The bound is for all trailers together, not for each line.
                const qint64 before = position_;
                const bool got =
                    takeLine(&line, kMaxTrailerBytes - trailerBytes_, Failure::BadChunk);
                trailerBytes_ += position_ - before;
                if (!got) break;
                if (line.isEmpty()) {
                    state_ = State::Done;
                    return QByteArray();
                }
                // A trailer needs a name before its colon; it is then dropped and does not show up
                // in headers().
                if (line.indexOf(':') <= 0) {
                    fail(Failure::BadChunk);
                    return QByteArray();
                }
                continue;
            }
        }
        // More bytes are needed.
        if (state_ == State::Body && inputClosed_) fail(Failure::Truncated);
        return QByteArray();
    }
}
