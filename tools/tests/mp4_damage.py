#!/usr/bin/env python3
"""Damages one table of an MP4 file's video, sound or metadata track, in place of a tester's hex
editor; every other byte stays as it is (a table that changes its length moves only what follows
it inside the movie header).

    mp4_damage.py SOURCE DEST DAMAGE [TRACK]

DAMAGE is one of (the track it damages by default in brackets):
  far_edit             [video] the first edit's media time becomes 0x7FFFFFFF, past the media
  zero_delta           [video] the first stts entry's delta becomes 0 (every picture at one time)
  zero_delta_nolength  [video] the same, and the media header's duration becomes 0 as well
  stts_pairs           [video] the stts becomes (1, 2 deltas), (1, 0), (1, 2 deltas), ...: pairs
                       of pictures at one decoding time, the header's duration filled already
  stts_zero_tail       [video] the stts becomes (half the pictures, delta), (the rest, 0): the
                       second half at one decoding time, the header's duration leaving their time
  ctts_far             [video] the ctts becomes version 1 with one entry for every picture, offset
                       -10^9
  ctts_min             [video] the same with offset -2^31
  ctts_max             [video] the first picture's composition offset becomes 2^31-1
  ctts_cancel          [video] the ctts becomes version 1 with one entry per picture, each the
                       negative of its decoding time: every picture at one presentation time
  stts_groups4         [video] decoding times come in groups of four pictures, as a phone's
                       slow-motion recording writes them: three deltas of 1/100 of a picture's,
                       then the rest of the four pictures' time; the ctts is raised so that every
                       picture keeps its presentation time
  stts                 [sound] the count of the first stts entry becomes 0
  stsz                 [sound] the size of sample 36 (counted from 0) becomes 2^31, far past the
                       end of the file
  no_samples           [sound] the stsz sample count becomes 0: a track without samples
  timescale0           [sound] the media header's timescale becomes 0
  stts_past_box        [sound] the stts entry count becomes 1000 more than its box holds
  aac_main             [sound] the AudioSpecificConfig's object type becomes 1 (AAC Main), which
                       the player's AAC-LC decoder does not take; the frames stay LC
  empty_meta           [meta] every stsz entry becomes 0 (every sample empty)
  empty_meta_but_first [meta] every stsz entry but the first becomes 0
  empty_meta_odd       [meta] every other stsz entry becomes 0, from the second on
  deltas=N             [sound] every stts entry's delta becomes N track units
  last_delta=N         [sound] the last sample's stts delta becomes N track units
  timescale=N          [sound] the media header's timescale becomes N; the table stays
  delay=S              [sound] an empty edit of S seconds goes before the track's first edit,
                       the movie header's and the track header's durations left as they were
  sample_aud           [video] every sample's bytes are overwritten in place by 00 00 00 01 09 10
                       and then 5A to its end: a start code, an access unit delimiter and noise
                       where the NAL unit lengths and the pictures were (tables untouched)
  start_codes          [video] every NAL unit's 4-byte length becomes the start code 00 00 00 01
                       in place, as a muxer that copies Annex B samples into avc1 writes them
  avcc_empty           [video] start_codes, and the avcC box loses its payload (an empty box, the
                       boxes around it mended), as a muxer that finds no parameter sets out of
                       band writes it: they come in band, with the pictures
  lead_sample=K        [video] a sample that holds no picture goes before the first (K: aud, an
                       access unit delimiter; aud_sei, one and an SEI message; empty, one NAL
                       unit of length 0), a sync sample in a chunk of its own at the end of the
                       media data: every picture comes one sample later, every duration grows
  video_delay=S        [video] the same for the video track
  edit=MS              [video] the edit list becomes one edit of MS milliseconds from media time
                       0, as a trim without re-encoding writes it (0: a muxer's "the whole
                       media"); the headers' durations left as they were
  trim=FROM:MS         [video] the edit list becomes one edit of MS milliseconds that starts FROM
                       milliseconds into the media after where the first edit with media started
                       (an encoder's priming or reordering offset kept), as a trim at the start
                       without re-encoding writes it; the headers' durations left as they were
  chunk_past_end=N     [sound] chunk N's offset (counted from 0) points past the end of the file
  chunk_past_end=N:M   [sound] the offsets of chunks N to M (both counted) do
  chunks_past_end=N    [sound] the offsets of chunk N and of every chunk after it do
  claims=N:M:BYTES     [sound] the last sample of each of chunks N to M (counted from 0) claims
                       BYTES bytes in the stsz: more than its codec allows, its bytes reaching
                       into what follows it in the file; every other sample stays where it was
  asc_rate=N           [sound] the AudioSpecificConfig gives its rate explicitly (sampling index
                       15) as N Hz; the descriptors and boxes around it grow by three bytes
  entry_rate=N         [sound] the first sample entry's rate field becomes N Hz
  width=N              [video] the track header's width and the first sample entry's width
                       become N pixels; the stream's own coded width stays (a camera that
                       states the picture's size and leaves the encoder's padding coded)
  huge_sound=MIB        [sound] every sample's stsz size becomes MIB mebibytes, in a chunk of its
                       own, and every chunk offset points at one region after the file's end:
                       sample 0's bytes, then zeros to MIB mebibytes (sparse where the file
                       system allows: the file takes little disk)
  sound_tracks=N[:S]   [sound] N copies of the track go at the end of the movie header under new
                       ids, never played, each claiming S one-byte samples (default 18,144,000,
                       the most one track's table may hold) in one chunk: a constant stsz of 1
                       and one stts, stsc and co64 entry, no edit list. Every chunk points at
                       one region of S zero bytes in a media data box after the movie header
                       (sparse where the file system allows): the tables cost the file nothing
  sample_count=N       [sound] the stsz's sample count becomes N, the sizes it holds left as they
                       are (past 18,144,000, the most one track's table may hold, the reader
                       refuses the table for its size before it looks at its sizes)
  side_tracks=N[:G]    [sound] N tracks of a track header (alternate group G, default 0) and a
                       handler of the track's kind, nothing more, go at the end of the movie header
                       under new ids: damaged tracks the reader lists without samples
  descriptions=N       [sound] the sample description table lists N entries: the track's own, then
                       copies of the smallest entry the reader takes for the track's kind (36
                       bytes for sound, 86 for video), of the first entry's format and without
                       child boxes; the samples still name the first
  video_rows=N         [video] the tables list N samples: the track's own, then samples of 0 bytes
                       in one chunk of their own at the first chunk's offset, each lasting the
                       first stts delta, none of them sync; the edit list still presents what it
                       presented, so that every sample after the track's own lies past its end
TRACK (vide, soun or meta) damages the first track of that handler instead of the default.
The source must be an ffmpeg-made file (version 0 elst and mdhd; for the video's stts damages,
one stts entry) or one written by vek-mp4write; the damages that change a table's length
(stts_pairs, stts_zero_tail, ctts_far, ctts_min, ctts_cancel, stts_groups4, delay, video_delay,
edit, trim, asc_rate, avcc_empty, lead_sample, huge_sound, sound_tracks, side_tracks, descriptions,
video_rows, and last_delta where the last sample shares its stts entry) need its movie header after its media data, unless the box keeps its size
(edit and trim over one edit).
"""
import struct
import sys


def boxes(data, start, end):
    """(offset, header size, size, type) of each box between start and end."""
    off = start
    while off + 8 <= end:
        size, kind = struct.unpack('>I4s', data[off:off + 8])
        header = 8
        if size == 1:
            size = struct.unpack('>Q', data[off + 8:off + 16])[0]
            header = 16
        elif size == 0:
            size = end - off
        if size < header or off + size > end:
            raise ValueError('box %r at %d runs past its parent' % (kind, off))
        yield off, header, size, kind
        off += size


def find(data, start, end, path, chain=()):
    """Every box at that path below start..end, each as the chain of (offset, header size) of
    the boxes from the first of the path down to it."""
    for off, header, size, kind in boxes(data, start, end):
        if kind != path[0]:
            continue
        here = chain + ((off, header),)
        if len(path) == 1:
            yield here
        else:
            yield from find(data, off + header, off + size, path[1:], here)


def box_size(data, off, header):
    if header == 16:
        return struct.unpack('>Q', data[off + 8:off + 16])[0]
    return struct.unpack('>I', data[off:off + 4])[0]


def body(data, chain, version=0):
    """Where the full box's fields start (past version and flags), of the box the chain ends in."""
    off, header = chain[-1]
    assert data[off + header] == version, 'version %d expected' % version
    return off + header + 4


class Track:
    """One trak of the file: its chain from moov down, and what the damages need of it."""

    def __init__(self, data, chain):
        self.data = data
        self.chain = chain
        off, header = chain[-1]
        self.start, self.end = off + header, off + box_size(data, off, header)

    def box(self, path):
        """The chain from moov down to the first box at that path inside the track."""
        return self.chain + next(find(self.data, self.start, self.end, path))

    def handler(self):
        return bytes(self.data[body(self.data, self.box([b'mdia', b'hdlr'])) + 4:][:4])

    def replace(self, path, version, fields):
        """Gives the full box at the path a new body after its version and flags, and every box
        around it its new size. Chunk offsets stay right only while no media data follows the
        movie header."""
        self.replace_chain(self.box(path), bytes([version, 0, 0, 0]) + fields)

    def replace_chain(self, chain, content):
        """Gives the box the chain ends in new content after its header, and every box around it
        its new size (as replace, for boxes that replace cannot reach: those inside stsd)."""
        off, header = chain[-1]
        old = box_size(self.data, off, header)
        new = header + len(content)
        # A box that keeps its size moves nothing: the movie header may lie before the media.
        top = list(boxes(self.data, 0, len(self.data)))
        assert new == old or all(at < self.chain[0][0] for at, _, _, kind in top
                                 if kind == b'mdat'), 'the movie header must follow the media data'
        self.data[off + header:off + old] = content
        for parent, parent_header in chain:
            size = box_size(self.data, parent, parent_header) + new - old
            if parent_header == 16:
                struct.pack_into('>Q', self.data, parent + 8, size)
            else:
                struct.pack_into('>I', self.data, parent, size)
        self.end += new - old  # the track grew or shrank with it: a second replace finds its boxes

    def entries(self, path):
        """The (count, value) entries of a table box (stts, ctts)."""
        off, header = self.box(path)[-1]
        at = off + header + 4
        n = struct.unpack('>I', self.data[at:at + 4])[0]
        return [struct.unpack('>II', self.data[at + 4 + 8 * i:at + 12 + 8 * i]) for i in range(n)]


STBL = [b'mdia', b'minf', b'stbl']


def pack_entries(entries, signed=False):
    fmt = '>Ii' if signed else '>II'
    return struct.pack('>I', len(entries)) + b''.join(struct.pack(fmt, *e) for e in entries)


def far_edit(t):
    elst = body(t.data, t.box([b'edts', b'elst']))
    struct.pack_into('>I', t.data, elst + 8, 0x7FFFFFFF)  # after the count and duration


def zero_delta(t, nolength=False):
    stts = body(t.data, t.box(STBL + [b'stts']))
    assert struct.unpack('>I', t.data[stts:stts + 4])[0] == 1, 'one stts entry expected'
    struct.pack_into('>I', t.data, stts + 8, 0)
    if nolength:
        mdhd = body(t.data, t.box([b'mdia', b'mdhd']))
        struct.pack_into('>I', t.data, mdhd + 12, 0)  # after creation, modification, scale


def one_delta(t):
    """(pictures, delta) of a track whose stts has one entry."""
    entries = t.entries(STBL + [b'stts'])
    assert len(entries) == 1, 'one stts entry expected'
    return entries[0]


def stts_pairs(t):
    count, delta = one_delta(t)
    t.replace(STBL + [b'stts'], 0,
              pack_entries([(1, 2 * delta) if i % 2 == 0 else (1, 0) for i in range(count)]))


def stts_zero_tail(t):
    count, delta = one_delta(t)
    t.replace(STBL + [b'stts'], 0, pack_entries([(count // 2, delta), (count - count // 2, 0)]))


def picture_count(t):
    return sum(n for n, _ in t.entries(STBL + [b'stts']))


def ctts_one_entry(offset):
    def damage(t):
        t.replace(STBL + [b'ctts'], 1, pack_entries([(picture_count(t), offset)], signed=True))
    return damage


def ctts_max(t):
    ctts = body(t.data, t.box(STBL + [b'ctts']))
    assert struct.unpack('>I', t.data[ctts + 4:ctts + 8])[0] == 1, 'first ctts entry of 1 picture'
    struct.pack_into('>I', t.data, ctts + 8, 0x7FFFFFFF)


def ctts_cancel(t):
    entries, time = [], 0
    for count, delta in t.entries(STBL + [b'stts']):
        for _ in range(count):
            entries.append((1, -time))
            time += delta
    t.replace(STBL + [b'ctts'], 1, pack_entries(entries, signed=True))


def stts_groups4(t):
    count, delta = one_delta(t)
    short = delta // 100
    assert short > 0, 'a delta of 100 units or more expected'
    offsets = [o for n, o in t.entries(STBL + [b'ctts']) for _ in range(n)]
    assert len(offsets) == count, 'one composition offset per picture expected'
    deltas = [short if i % 4 != 3 else 4 * delta - 3 * short for i in range(count - count % 4)]
    deltas += [delta] * (count % 4)
    entries, old, new = [], 0, 0
    for i in range(count):
        # Each picture's decoding time moved back by old - new: its offset grows by as much.
        entries.append((1, offsets[i] + old - new))
        old += delta
        new += deltas[i]
    # The offsets only grow, so a version 0 table (unsigned) stays one.
    ctts = t.box(STBL + [b'ctts'])[-1]
    version = t.data[ctts[0] + ctts[1]]
    t.replace(STBL + [b'ctts'], version, pack_entries(entries, signed=version == 1))
    t.replace(STBL + [b'stts'], 0, pack_entries([(1, d) for d in deltas]))


def stts_count_zero(t):
    stts = body(t.data, t.box(STBL + [b'stts']))
    assert struct.unpack('>I', t.data[stts:stts + 4])[0] >= 1, 'no stts entry'
    struct.pack_into('>I', t.data, stts + 4, 0)


def stsz_far(t):
    stsz = body(t.data, t.box(STBL + [b'stsz']))
    sample_size, count = struct.unpack('>II', t.data[stsz:stsz + 8])
    assert sample_size == 0 and count > 36, 'stsz without a table of 37 sizes'
    struct.pack_into('>I', t.data, stsz + 8 + 4 * 36, 1 << 31)


def no_samples(t):
    stsz = body(t.data, t.box(STBL + [b'stsz']))
    struct.pack_into('>I', t.data, stsz + 4, 0)  # after the constant size


def timescale0(t):
    mdhd = body(t.data, t.box([b'mdia', b'mdhd']))
    struct.pack_into('>I', t.data, mdhd + 8, 0)  # after creation and modification


def stts_past_box(t):
    stts = body(t.data, t.box(STBL + [b'stts']))
    count = struct.unpack('>I', t.data[stts:stts + 4])[0]
    struct.pack_into('>I', t.data, stts, count + 1000)


def descriptor(data, off):
    """(tag, where its payload starts, its length) of the MPEG-4 descriptor at off."""
    tag, length, off = data[off], 0, off + 1
    while True:
        byte = data[off]
        off += 1
        length = length << 7 | byte & 0x7F
        if not byte & 0x80:
            return tag, off, length


def sample_entry(t):
    """The chain from moov down to the first mp4a sample entry."""
    chain = t.box(STBL + [b'stsd'])
    stsd = body(t.data, chain)
    return chain + next(find(t.data, stsd + 4, t.end, [b'mp4a']))


def esds_chain(t):
    """The chain from moov down to the first sample entry's esds."""
    chain = sample_entry(t)
    entry, header = chain[-1]
    size = box_size(t.data, entry, header)
    # The audio sample entry's fixed fields take 28 bytes before its boxes.
    return chain + next(find(t.data, entry + header + 28, entry + size, [b'esds']))


def descriptors(t):
    """(tag offset, payload offset, payload end) of the ES, DecoderConfig and DecoderSpecificInfo
    descriptors of the first sample entry, outermost first."""
    esds = body(t.data, esds_chain(t))
    tag, es, length = descriptor(t.data, esds)
    found = [(esds, es, es + length)]
    assert tag == 3, 'ES_Descriptor expected'
    flags = t.data[es + 2]  # after the ES id
    es += 3
    es += 2 if flags & 0x80 else 0  # the stream it depends on
    es += 1 + t.data[es] if flags & 0x40 else 0  # a URL
    es += 2 if flags & 0x20 else 0  # the OCR stream
    tag, config, length = descriptor(t.data, es)
    assert tag == 4, 'DecoderConfigDescriptor expected'
    found.append((es, config, config + length))
    tag, info, length = descriptor(t.data, config + 13)
    assert tag == 5, 'DecoderSpecificInfo expected'
    found.append((config + 13, info, info + length))
    return found


def audio_specific_config(t):
    """Where the first sample entry's AudioSpecificConfig starts (its first byte)."""
    return descriptors(t)[-1][1]


def encode_descriptor(tag, payload):
    """The descriptor with its length in four bytes, as FFmpeg writes it."""
    n = len(payload)
    return bytes([tag, 0x80 | (n >> 21) & 0x7F, 0x80 | (n >> 14) & 0x7F, 0x80 | (n >> 7) & 0x7F,
                  n & 0x7F]) + payload


def set_asc_rate(rate):
    def damage(t):
        found = descriptors(t)
        _, info, info_end = found[-1]
        asc = int.from_bytes(t.data[info:info + 2], 'big')
        object_type, config = asc >> 11, asc >> 3 & 0xF
        assert object_type < 31, 'an escaped object type is not handled'
        # object type (5), index 15 (4), the rate (24), channel configuration (4), three zero
        # bits of the GA-specific config (frame length 1024, no core coder, no extension).
        bits = object_type << 35 | 15 << 31 | rate << 7 | config << 3
        payload = bits.to_bytes(5, 'big') + bytes(t.data[info + 2:info_end])
        tags = [3, 4, 5]
        for (tag_at, start, end), tag in reversed(list(zip(found, tags))):
            if tag == 5:
                inner = payload
            else:
                child_at, child_end = child
                inner = bytes(t.data[start:child_at]) + inner_built + bytes(t.data[child_end:end])
            inner_built = encode_descriptor(tag, inner)
            child = (tag_at, end)
        chain = esds_chain(t)
        esds = body(t.data, chain)
        off, header = chain[-1]
        content = bytes(t.data[off + header:esds]) + inner_built + \
            bytes(t.data[found[0][2]:off + box_size(t.data, off, header)])
        t.replace_chain(chain, content)
    return damage


def set_entry_rate(rate):
    def damage(t):
        entry, header = sample_entry(t)[-1]
        # After six reserved bytes, the data reference index, eight bytes of version, revision
        # and vendor, channels, sample size, compression id and packet size: the rate in 16.16.
        struct.pack_into('>I', t.data, entry + header + 24, rate << 16)
    return damage


def aac_main(t):
    asc = audio_specific_config(t)
    t.data[asc] = (t.data[asc] & 0x07) | (1 << 3)  # the top five bits: the object type


def empty_meta(first=0, step=1):
    """Every step-th stsz entry from entry `first` on becomes 0."""
    def damage(t):
        stsz = body(t.data, t.box(STBL + [b'stsz']))
        sample_size, count = struct.unpack('>II', t.data[stsz:stsz + 8])
        assert sample_size == 0, 'stsz without a table of sizes'
        for i in range(first, count, step):
            t.data[stsz + 8 + 4 * i:stsz + 12 + 4 * i] = bytes(4)
    return damage


def set_deltas(delta):
    def damage(t):
        stts = body(t.data, t.box(STBL + [b'stts']))
        for i in range(struct.unpack('>I', t.data[stts:stts + 4])[0]):
            struct.pack_into('>I', t.data, stts + 8 + 8 * i, delta)  # after the entry's count
    return damage


def set_last_delta(delta):
    def damage(t):
        entries = t.entries(STBL + [b'stts'])
        if entries[-1][0] == 1:  # the last entry is the last sample's alone: patched in place
            stts = body(t.data, t.box(STBL + [b'stts']))
            struct.pack_into('>I', t.data, stts + 8 * len(entries), delta)
            return
        count, last = entries.pop()
        if count > 1:
            entries.append((count - 1, last))
        entries.append((1, delta))
        t.replace(STBL + [b'stts'], 0, pack_entries(entries))
    return damage


def set_timescale(timescale):
    def damage(t):
        mdhd = body(t.data, t.box([b'mdia', b'mdhd']))
        struct.pack_into('>I', t.data, mdhd + 8, timescale)  # after creation and modification
    return damage


def movie_timescale(data):
    mvhd = body(data, next(find(data, 0, len(data), [b'moov', b'mvhd'])))
    return struct.unpack('>I', data[mvhd + 8:mvhd + 12])[0]  # after creation and modification


def add_delay(seconds):
    def damage(t):
        elst = body(t.data, t.box([b'edts', b'elst']))
        count = struct.unpack('>I', t.data[elst:elst + 4])[0]
        edits = bytes(t.data[elst + 4:elst + 4 + 12 * count])
        units = round(seconds * movie_timescale(t.data))
        assert units < 1 << 32, 'a version 0 edit holds at most 2^32-1 movie units'
        empty = struct.pack('>IiHH', units, -1, 1, 0)
        t.replace([b'edts', b'elst'], 0, struct.pack('>I', count + 1) + empty + edits)
    return damage


def set_edit(ms):
    def damage(t):
        units = round(ms * movie_timescale(t.data) / 1000)
        t.replace([b'edts', b'elst'], 0, struct.pack('>IIiHH', 1, units, 0, 1, 0))
    return damage


def set_trim(from_ms, ms):
    def damage(t):
        elst = body(t.data, t.box([b'edts', b'elst']))
        count = struct.unpack('>I', t.data[elst:elst + 4])[0]
        edits = [struct.unpack_from('>Ii', t.data, elst + 4 + 12 * i) for i in range(count)]
        start = next((media for _, media in edits if media != -1), 0)
        mdhd = body(t.data, t.box([b'mdia', b'mdhd']))
        timescale = struct.unpack('>I', t.data[mdhd + 8:mdhd + 12])[0]
        media = start + round(from_ms * timescale / 1000)
        units = round(ms * movie_timescale(t.data) / 1000)
        t.replace([b'edts', b'elst'], 0, struct.pack('>IIiHH', 1, units, media, 1, 0))
    return damage


def chunks_past_end(first, every_after, last=None):
    def damage(t):
        try:
            stco, size = body(t.data, t.box(STBL + [b'stco'])), 4
        except StopIteration:
            stco, size = body(t.data, t.box(STBL + [b'co64'])), 8
        chunks = struct.unpack('>I', t.data[stco:stco + 4])[0]
        end = chunks if every_after else (last if last is not None else first) + 1
        assert first < end <= chunks, 'the track has %d chunks' % chunks
        for chunk in range(first, end):
            # Past the end of any file a test makes, and of a 32-bit offset's reach but little.
            struct.pack_into('>I' if size == 4 else '>Q', t.data, stco + 4 + size * chunk,
                             0xFFFFFF00)
    return damage


def chunk_tail_claims(first, last, claimed):
    def damage(t):
        stsz = body(t.data, t.box(STBL + [b'stsz']))
        fixed, count = struct.unpack('>II', t.data[stsz:stsz + 8])
        assert fixed == 0, 'stsz without a table of sizes'
        try:
            stco = body(t.data, t.box(STBL + [b'stco']))
        except StopIteration:
            stco = body(t.data, t.box(STBL + [b'co64']))
        chunks = struct.unpack('>I', t.data[stco:stco + 4])[0]
        assert first <= last < chunks, 'the track has %d chunks' % chunks
        stsc = body(t.data, t.box(STBL + [b'stsc']))
        runs = [struct.unpack_from('>III', t.data, stsc + 4 + 12 * i)
                for i in range(struct.unpack('>I', t.data[stsc:stsc + 4])[0])]
        sample = 0
        for chunk in range(last + 1):
            sample += [n for start, n, _ in runs if start <= chunk + 1][-1]
            # Each chunk has an offset of its own: the last sample's size moves nothing.
            if chunk >= first and sample <= count:
                struct.pack_into('>I', t.data, stsz + 8 + 4 * (sample - 1), claimed)
    return damage


def set_width(width):
    def damage(t):
        tkhd = body(t.data, t.box([b'tkhd']))
        # After creation, modification, track id, reserved, duration, reserved[2], layer,
        # alternate group, volume, reserved and the matrix: width and height in 16.16.
        struct.pack_into('>I', t.data, tkhd + 72, width << 16)
        stsd = body(t.data, t.box(STBL + [b'stsd']))
        # The first entry follows the entry count: its box header, six reserved bytes, the data
        # reference index, 16 bytes of pre-defined and reserved fields, then width and height.
        struct.pack_into('>H', t.data, stsd + 4 + 32, width)
    return damage


def sample_ranges(t):
    """(offset, size) of every sample of the track, from its stsz, stsc and stco or co64."""
    stsz = body(t.data, t.box(STBL + [b'stsz']))
    fixed, count = struct.unpack('>II', t.data[stsz:stsz + 8])
    sizes = [fixed] * count if fixed else \
        list(struct.unpack('>%dI' % count, t.data[stsz + 8:stsz + 8 + 4 * count]))
    try:
        stco, wide = body(t.data, t.box(STBL + [b'stco'])), False
    except StopIteration:
        stco, wide = body(t.data, t.box(STBL + [b'co64'])), True
    chunks = struct.unpack('>I', t.data[stco:stco + 4])[0]
    fmt = '>%d%s' % (chunks, 'Q' if wide else 'I')
    offsets = struct.unpack_from(fmt, t.data, stco + 4)
    stsc = body(t.data, t.box(STBL + [b'stsc']))
    runs = [struct.unpack_from('>III', t.data, stsc + 4 + 12 * i)
            for i in range(struct.unpack('>I', t.data[stsc:stsc + 4])[0])]
    ranges, sample = [], 0
    for chunk in range(chunks):
        per = [n for first, n, _ in runs if first <= chunk + 1][-1]
        at = offsets[chunk]
        for _ in range(per):
            if sample == count:
                break
            ranges.append((at, sizes[sample]))
            at += sizes[sample]
            sample += 1
    return ranges


def huge_sound(mib):
    """Returns the file's new length: the caller extends the written file to it (with zeros)."""
    def damage(t):
        first_at, first_size = sample_ranges(t)[0]
        frame = bytes(t.data[first_at:first_at + first_size])
        size = mib << 20
        stsz = body(t.data, t.box(STBL + [b'stsz']))
        fixed, count = struct.unpack('>II', t.data[stsz:stsz + 8])
        if fixed:
            struct.pack_into('>I', t.data, stsz, size)
        else:
            struct.pack_into('>%dI' % count, t.data, stsz + 8, *([size] * count))
        # Every sample its own chunk, every chunk at the region: the tables change length.
        t.replace(STBL + [b'stsc'], 0, struct.pack('>IIII', 1, 1, 1, 1))
        try:
            t.box(STBL + [b'co64'])
            table, fmt = b'co64', 'Q'
        except StopIteration:
            table, fmt = b'stco', 'I'
        t.replace(STBL + [table], 0, struct.pack('>I', count) + bytes(count * struct.calcsize(fmt)))
        region = len(t.data)
        stco = body(t.data, t.box(STBL + [table]))
        struct.pack_into('>%d%s' % (count, fmt), t.data, stco + 4, *([region] * count))
        t.data += frame
        return region + size
    return damage


# Boxes of a sample table that a copy made by sound_tracks leaves out: its own tables take their
# place, and the sample groups would name samples the copy does not have.
COPY_LEAVES_OUT = {b'edts', b'stts', b'ctts', b'stsc', b'stsz', b'stz2', b'stco', b'co64',
                   b'stss', b'sbgp', b'sgpd'}


def track_copy(t, start, end, track_id, tables):
    """The boxes between start and end of the track, copied with the track header naming
    track_id, the tables `tables` (bytes of whole boxes) at the end of stbl and the boxes of
    COPY_LEAVES_OUT left out."""
    out = b''
    for off, header, size, kind in boxes(t.data, start, end):
        content = bytes(t.data[off + header:off + size])
        if kind in COPY_LEAVES_OUT:
            continue
        if kind in (b'mdia', b'minf', b'stbl'):
            content = track_copy(t, off + header, off + size, track_id, tables)
            if kind == b'stbl':
                content += tables
        elif kind == b'tkhd':
            # After version and flags, creation and modification times (8 bytes each in
            # version 1): the track id.
            at = 4 + (16 if content[0] == 1 else 8)
            content = content[:at] + struct.pack('>I', track_id) + content[at + 4:]
        out += struct.pack('>I4s', 8 + len(content), kind) + content
    return out


def full_box(kind, fields):
    return struct.pack('>I4sI', 12 + len(fields), kind, 0) + fields


def track_ids(data):
    """The track id of every trak in the file."""
    ids = []
    for chain in find(data, 0, len(data), [b'moov', b'trak']):
        off, header = Track(data, chain).box([b'tkhd'])[-1]
        at = off + header + 4 + (16 if data[off + header] == 1 else 8)
        ids.append(struct.unpack('>I', data[at:at + 4])[0])
    return ids


def sound_tracks(spec):
    """Returns the file's new length: the caller extends the written file to it (with zeros)."""
    count, _, samples = spec.partition(':')
    count, samples = int(count), int(samples or 18144000)

    def damage(t):
        data = t.data
        moov_end = movie_end(t)
        delta = t.entries(STBL + [b'stts'])[0][1]
        first_id = max(track_ids(data)) + 1

        def copies(region):
            tables = (full_box(b'stts', struct.pack('>III', 1, samples, delta)) +
                      full_box(b'stsc', struct.pack('>IIII', 1, 1, samples, 1)) +
                      full_box(b'stsz', struct.pack('>II', 1, samples)) +
                      full_box(b'co64', struct.pack('>IQ', 1, region)))
            out = b''
            for i in range(count):
                copy = track_copy(t, t.start, t.end, first_id + i, tables)
                out += struct.pack('>I4s', 8 + len(copy), b'trak') + copy
            return out
        # The region follows the copies, after its media data box's 8-byte header.
        region = moov_end + len(copies(0)) + 8
        append_tracks(t, copies(region), first_id + count)
        data += struct.pack('>I4s', 8 + samples, b'mdat')
        return region + samples
    return damage


def set_sample_count(count):
    def damage(t):
        stsz = body(t.data, t.box(STBL + [b'stsz']))
        struct.pack_into('>I', t.data, stsz + 4, count)  # after the constant size
    return damage


def append_tracks(t, traks, next_id):
    """Appends the trak boxes to the movie header, which ends the file, and sets the movie's
    next track id."""
    data, moov = t.data, t.chain[0][0]
    end = movie_end(t)
    mvhd = next(find(data, moov + 8, end, [b'mvhd']))[-1]
    struct.pack_into('>I', data, mvhd[0] + box_size(data, *mvhd) - 4, next_id)  # next_track_ID
    struct.pack_into('>I', data, moov, end - moov + len(traks))
    data += traks


def movie_end(t):
    """Where the movie header ends, which must be the end of the file: boxes added to it then
    move no media data."""
    moov, moov_header = t.chain[0]
    end = moov + box_size(t.data, moov, moov_header)
    assert moov_header == 8 and end == len(t.data), 'the movie header must end the file'
    return end


def side_tracks(spec):
    count, _, group = spec.partition(':')
    count, group = int(count), int(group or 0)

    def damage(t):
        first_id = max(track_ids(t.data)) + 1
        # A handler box: pre_defined, the handler type, three reserved words and an empty name.
        hdlr = full_box(b'hdlr', bytes(4) + t.handler() + bytes(12) + b'\0')
        mdia = struct.pack('>I4s', 8 + len(hdlr), b'mdia') + hdlr
        identity = struct.pack('>9I', 0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x40000000)
        traks = []
        for i in range(count):
            # Version 0, flags enabled and in the movie; times and duration 0; layer 0, the
            # group, volume 0; the identity matrix; no size.
            tkhd = (struct.pack('>I4sI5I8xhHhh', 92, b'tkhd', 3, 0, 0, first_id + i, 0, 0, 0,
                                group, 0, 0) + identity + bytes(8))
            traks.append(struct.pack('>I4s', 8 + len(tkhd) + len(mdia), b'trak') + tkhd + mdia)
        append_tracks(t, b''.join(traks), first_id + count)
    return damage


def set_descriptions(count):
    def damage(t):
        chain = t.box(STBL + [b'stsd'])
        off, header = chain[-1]
        stsd = body(t.data, chain)
        entries = struct.unpack('>I', t.data[stsd:stsd + 4])[0]
        assert count >= entries, 'the table lists %d entries already' % entries
        own = bytes(t.data[stsd + 4:off + box_size(t.data, off, header)])
        # The fields of a sample entry after its header: six reserved bytes and a data reference
        # index of 1, then the visual or audio fields.
        fields = bytes(6) + b'\0\1' + bytes(70 if t.handler() == b'vide' else 20)
        extra = struct.pack('>I', 8 + len(fields)) + bytes(t.data[stsd + 8:stsd + 12]) + fields
        t.replace_chain(chain, struct.pack('>II', 0, count) + own + extra * (count - entries))
    return damage


def video_rows(rows):
    def damage(t):
        data = t.data
        stsz = body(data, t.box(STBL + [b'stsz']))
        fixed, count = struct.unpack('>II', data[stsz:stsz + 8])
        assert fixed == 0 and rows > count, 'stsz with a table of fewer sizes expected'
        extra = rows - count
        sizes = bytes(data[stsz + 8:stsz + 8 + 4 * count])
        t.replace(STBL + [b'stsz'], 0, struct.pack('>II', 0, rows) + sizes + bytes(4 * extra))
        stts = t.entries(STBL + [b'stts'])
        t.replace(STBL + [b'stts'], 0, pack_entries(stts + [(extra, stts[0][1])]))
        stsc = body(data, t.box(STBL + [b'stsc']))
        runs = [struct.unpack_from('>III', data, stsc + 4 + 12 * i)
                for i in range(struct.unpack('>I', data[stsc:stsc + 4])[0])]
        stco = body(data, t.box(STBL + [b'stco']))
        chunks = struct.unpack('>I', data[stco:stco + 4])[0]
        offsets = bytes(data[stco + 4:stco + 4 + 4 * chunks])
        runs.append((chunks + 1, extra, runs[-1][2]))
        t.replace(STBL + [b'stsc'], 0, struct.pack('>I', len(runs)) +
                  b''.join(struct.pack('>III', *r) for r in runs))
        t.replace(STBL + [b'stco'], 0, struct.pack('>I', chunks + 1) + offsets + offsets[:4])
    return damage


def sample_aud(t):
    noise = b'\x00\x00\x00\x01\x09\x10'
    for at, size in sample_ranges(t):
        t.data[at:at + size] = (noise + b'\x5a' * size)[:size]


def start_codes(t):
    for at, size in sample_ranges(t):
        end = at + size
        while at + 4 <= end:
            length = struct.unpack('>I', t.data[at:at + 4])[0]
            assert at + 4 + length <= end, 'NAL unit lengths of 4 bytes expected'
            t.data[at:at + 4] = b'\x00\x00\x00\x01'
            at += 4 + length


def avcc_empty(t):
    """start_codes, and the avcC keeps its header only: the parameter sets must come in band."""
    start_codes(t)
    chain = t.box(STBL + [b'stsd'])
    stsd = body(t.data, chain)
    chain += next(find(t.data, stsd + 4, t.end, [b'avc1']))
    entry, header = chain[-1]
    # The visual sample entry's fixed fields take 78 bytes before its boxes.
    chain += next(find(t.data, entry + header + 78, entry + box_size(t.data, entry, header),
                       [b'avcC']))
    t.replace_chain(chain, b'')


# Samples that hold no picture, in the 4-byte length form: an access unit delimiter (primary
# picture type I); the same and an SEI message of unregistered user data (a 16-byte UUID and
# one byte); one NAL unit of length 0.
LEAD_SAMPLES = {
    'aud': bytes.fromhex('00000002' '0910'),
    'aud_sei': bytes.fromhex('00000002' '0910' '00000015' '060511' + '5a' * 17 + '80'),
    'empty': bytes(4),
}


def lead_sample(kind):
    """A sync sample of LEAD_SAMPLES[kind] goes before the first, in a chunk of its own at the end
    of the media data, with the first sample's delta and composition offset: it takes the
    first picture's time, every picture comes one sample later, and every duration grows by
    one sample."""
    payload = LEAD_SAMPLES[kind]

    def damage(t):
        data = t.data
        moov = t.chain[0][0]
        mdat = [(off, header) for off, header, _, kind in boxes(data, 0, moov) if kind == b'mdat']
        assert mdat, 'the media data must come before the movie header'
        mdat_off, mdat_header = mdat[-1]
        at = mdat_off + box_size(data, mdat_off, mdat_header)  # where the new chunk goes
        stts = t.entries(STBL + [b'stts'])
        delta = stts[0][1]
        t.replace(STBL + [b'stts'], 0, pack_entries([(stts[0][0] + 1, delta)] + stts[1:]))
        try:
            ctts_box = t.box(STBL + [b'ctts'])[-1]
        except StopIteration:
            ctts_box = None
        if ctts_box:
            version = data[ctts_box[0] + ctts_box[1]]
            ctts = t.entries(STBL + [b'ctts'])
            t.replace(STBL + [b'ctts'], version, pack_entries([(1, ctts[0][1])] + ctts))
        try:
            stss = t.box(STBL + [b'stss'])
        except StopIteration:
            stss = None
        if stss:
            stss = body(data, stss)
            count = struct.unpack('>I', data[stss:stss + 4])[0]
            numbers = struct.unpack('>%dI' % count, data[stss + 4:stss + 4 + 4 * count])
            t.replace(STBL + [b'stss'], 0, struct.pack('>%dI' % (count + 2), count + 1, 1,
                                                       *[n + 1 for n in numbers]))
        stsz = body(data, t.box(STBL + [b'stsz']))
        fixed, count = struct.unpack('>II', data[stsz:stsz + 8])
        assert fixed == 0, 'stsz without a table of sizes'
        sizes = bytes(data[stsz + 8:stsz + 8 + 4 * count])
        t.replace(STBL + [b'stsz'], 0,
                  struct.pack('>III', 0, count + 1, len(payload)) + sizes)
        stsc = body(data, t.box(STBL + [b'stsc']))
        runs = [struct.unpack_from('>III', data, stsc + 4 + 12 * i)
                for i in range(struct.unpack('>I', data[stsc:stsc + 4])[0])]
        runs = [(1, 1, runs[0][2])] + [(first + 1, n, d) for first, n, d in runs]
        t.replace(STBL + [b'stsc'], 0, struct.pack('>I', len(runs)) +
                  b''.join(struct.pack('>III', *r) for r in runs))
        stco = body(data, t.box(STBL + [b'stco']))
        chunks = struct.unpack('>I', data[stco:stco + 4])[0]
        offsets = bytes(data[stco + 4:stco + 4 + 4 * chunks])
        t.replace(STBL + [b'stco'], 0, struct.pack('>II', chunks + 1, at) + offsets)
        # Every duration grows by the sample's delta: the last edit with media, the track's,
        # the media's and the movie's.
        mdhd = body(data, t.box([b'mdia', b'mdhd']))
        track_scale = struct.unpack('>I', data[mdhd + 8:mdhd + 12])[0]
        longer = round(delta * movie_timescale(data) / track_scale)
        elst = body(data, t.box([b'edts', b'elst']))
        edits = struct.unpack('>I', data[elst:elst + 4])[0]
        last = max(i for i in range(edits)
                   if struct.unpack('>i', data[elst + 8 + 12 * i:elst + 12 + 12 * i])[0] >= 0)
        for at_field, more in ((elst + 4 + 12 * last, longer), (mdhd + 12, delta),
                               (body(data, t.box([b'tkhd'])) + 16, longer),
                               (body(data, next(find(data, 0, len(data), [b'moov', b'mvhd']))) + 12,
                                longer)):
            struct.pack_into('>I', data, at_field, struct.unpack('>I', data[at_field:at_field + 4])[0] + more)
        # The movie header moves by the payload's length; nothing points into it.
        data[at:at] = payload
        size = box_size(data, mdat_off, mdat_header) + len(payload)
        if mdat_header == 16:
            struct.pack_into('>Q', data, mdat_off + 8, size)
        else:
            struct.pack_into('>I', data, mdat_off, size)
    return damage


DAMAGES = {
    'far_edit': (b'vide', far_edit),
    'zero_delta': (b'vide', zero_delta),
    'zero_delta_nolength': (b'vide', lambda t: zero_delta(t, nolength=True)),
    'stts_pairs': (b'vide', stts_pairs),
    'stts_zero_tail': (b'vide', stts_zero_tail),
    'ctts_far': (b'vide', ctts_one_entry(-10 ** 9)),
    'ctts_min': (b'vide', ctts_one_entry(-2 ** 31)),
    'ctts_max': (b'vide', ctts_max),
    'ctts_cancel': (b'vide', ctts_cancel),
    'stts_groups4': (b'vide', stts_groups4),
    'sample_aud': (b'vide', sample_aud),
    'start_codes': (b'vide', start_codes),
    'avcc_empty': (b'vide', avcc_empty),
    'stts': (b'soun', stts_count_zero),
    'stsz': (b'soun', stsz_far),
    'no_samples': (b'soun', no_samples),
    'timescale0': (b'soun', timescale0),
    'stts_past_box': (b'soun', stts_past_box),
    'aac_main': (b'soun', aac_main),
    'empty_meta': (b'meta', empty_meta()),
    'empty_meta_but_first': (b'meta', empty_meta(first=1)),
    'empty_meta_odd': (b'meta', empty_meta(first=1, step=2)),
}


def damage_named(what):
    """(default handler, damage) for a DAMAGE argument, None when it names none."""
    name, _, value = what.partition('=')
    if name == 'width' and value.isdigit():
        return b'vide', set_width(int(value))
    numbered = {'deltas': set_deltas, 'last_delta': set_last_delta, 'timescale': set_timescale,
                'asc_rate': set_asc_rate, 'entry_rate': set_entry_rate}
    if name in numbered and value.isdigit():
        return b'soun', numbered[name](int(value))
    if name == 'edit' and value.isdigit():
        return b'vide', set_edit(int(value))
    if name == 'trim' and all(v.isdigit() for v in value.split(':')) and value.count(':') == 1:
        return b'vide', set_trim(*(int(v) for v in value.split(':')))
    if name in ('chunk_past_end', 'chunks_past_end') and value.isdigit():
        return b'soun', chunks_past_end(int(value), name == 'chunks_past_end')
    if name == 'chunk_past_end' and value.count(':') == 1 and \
            all(v.isdigit() for v in value.split(':')):
        first, last = (int(v) for v in value.split(':'))
        return b'soun', chunks_past_end(first, False, last)
    if name == 'claims' and value.count(':') == 2 and all(v.isdigit() for v in value.split(':')):
        return b'soun', chunk_tail_claims(*(int(v) for v in value.split(':')))
    if name == 'huge_sound' and value.isdigit():
        return b'soun', huge_sound(int(value))
    if name == 'sound_tracks' and all(v.isdigit() for v in value.split(':')) and \
            value.count(':') <= 1:
        return b'soun', sound_tracks(value)
    if name == 'sample_count' and value.isdigit():
        return b'soun', set_sample_count(int(value))
    if name == 'side_tracks' and all(v.isdigit() for v in value.split(':')) and \
            value.count(':') <= 1:
        return b'soun', side_tracks(value)
    if name == 'descriptions' and value.isdigit():
        return b'soun', set_descriptions(int(value))
    if name == 'video_rows' and value.isdigit():
        return b'vide', video_rows(int(value))
    if name == 'delay':
        return b'soun', add_delay(float(value))
    if name == 'lead_sample' and value in LEAD_SAMPLES:
        return b'vide', lead_sample(value)
    if name == 'video_delay':
        return b'vide', add_delay(float(value))
    return DAMAGES.get(what)


def main():
    named = damage_named(sys.argv[3]) if len(sys.argv) in (4, 5) else None
    if named is None:
        raise SystemExit(__doc__)
    source, dest = sys.argv[1:3]
    handler, damage = named
    if len(sys.argv) == 5:
        handler = sys.argv[4].encode()
    data = bytearray(open(source, 'rb').read())
    for chain in find(data, 0, len(data), [b'moov', b'trak']):
        track = Track(data, chain)
        if track.handler() != handler:
            continue
        length = damage(track)
        with open(dest, 'wb') as out:
            out.write(data)
            if length:  # a damage that needs the file longer: zeros, sparse where it can
                out.truncate(length)
        return
    raise SystemExit('no %s track in %s' % (handler.decode(), source))


if __name__ == '__main__':
    main()
