#!/usr/bin/env python3
"""Rewrites the H.264 video track of an ffmpeg-made MP4 file (movie header after the media data)
into what other cameras and muxers write, keeping every sample as it is unless the edit says
otherwise.

    h264_clip_edit.py SOURCE DEST EDIT

EDIT is one of:
  spare_sps14      a 14-bit sequence parameter set of id 1, which no picture parameter set names,
                   goes in front of the avcC's own: the stream's pictures stay 8-bit
  no_reorder       the avcC's sequence parameter set loses its VUI, so that it states no reorder
                   depth (as some phones write it); only the composition offsets show the depth
  entry_size0=WxH  the sample entry's width and height become 0 and the track header's W x H
  sps_id=N         the avcC's sequence parameter set takes id N, and its picture parameter set
                   (still id 0, which the slices name) names it: a picture parameter set whose
                   id differs from that of the sequence parameter set it uses
  filler=N:S[xC]   sample N (0-based, decoding order; "all": every sample) gets C filler-data NAL
                   units (type 12) of S bytes each (C = 1 when not given), in the track's length
                   form, in front of its own units; S = 1 is the unit's header byte alone
  fill=N:S:HH      sample N ("all": every sample) gets one filler-data unit (type 12) of S bytes
                   after its own units: the header byte, then bytes of value HH (hex), with no
                   stop bit (01 bytes meet a start-code search at every other byte, FF bytes
                   never)
  grow=N:BYTES     sample N's size grows by BYTES zero bytes after its own units, written as a
                   hole: a sample far larger than the file's disk use (the file system must keep
                   sparse files)
  sei=N:S[xC]      sample N ("all": every sample) gets C SEI NAL units (type 6) of S bytes each
                   after its own units: the header byte, then zero bytes (holes from 4096 bytes)
  sei=N:=TOTAL     sample N gets one SEI unit after its own units that makes it TOTAL bytes
  userdata=N:S[xC] sample N ("all": every sample) gets C user-data SEI NAL units (payload type
                   5, unregistered) of S bytes each in front of its own units: the header bytes,
                   a UUID, zero bytes (a hole when large) and the stop bit
  slices=N:C       sample N ("all": every sample) gets C slice NAL units of one byte (their
                   header alone, type 1) after its own units
  extra_sps=ID:WxH a sequence parameter set of id ID, which no picture parameter set names,
                   goes in the avcC after its own: W x H macroblocks (H above 65536 is coded as
                   H / 2 rows of field pairs, frame_mbs_only_flag 0, as a stream of fields may)
  inband_sps=N:ID:WxH  the same set in front of sample N's own units, in the track's length form
  tail=N:HEX       the bytes HEX after sample N's own units ("all", "keys": every sample, every
                   key frame): a length that runs past the sample, or bytes a writer padded with
  sets=N:PLACE[:FORM][:sps]
                   the avcC's sequence and picture parameter sets in band, in the track's length
                   form, before or after (PLACE) sample N's own units ("all", "keys" as above);
                   FORM "10" rewrites the sequence parameter set to 10 bits a sample (High 10),
                   "444" to 4:4:4 chroma (High 4:4:4), the slices staying as they were coded;
                   "sps": the sequence parameter set alone
  cavlc_pps        the avcC's picture parameter set says CAVLC where the slices are CABAC: a
                   stale configuration, as a joined or re-muxed file may hold
  pad_sets=S:P     the avcC's sequence parameter sets are followed by zero bytes up to S bytes each,
                   its picture parameter sets up to P bytes (0: as they are), as some writers pad
                   them: the zeros are no part of a set's syntax
  pps_filler=C:S   C filler-data units of S bytes join the avcC's picture parameter set list
  slice_pairs=N:C  sample N ("all") gets C pairs of one-byte slice units after its own units, a
                   non-IDR slice then an IDR slice
  second_entry=K:L from sample K on (its chunk split there), the samples use a second sample
                   entry, the first's copy whose avcC states L-byte lengths (1, 2 or 3), and are
                   stored with them: a length size that changes midway; L = 4 (the first's own),
                   the first's copy byte for byte, the samples as they are
  split_sets=N     sample N's leading parameter sets become a sample of their own in front of
                   it, one tick long (taken from the sample before), a sync sample as N is: the
                   bytes stay where they are, only the tables change
  annexb           every sample's 4-byte lengths become start codes, the avcC's parameter sets go
                   in front of sample 0 in that form, and the avcC is left empty: the stream in
                   start-code form with its parameter sets in band, as some muxers write it
  annexb=inband    the same without the sets in front of sample 0 (the samples carry their own)
  size=N:BYTES     the same, to BYTES in all (up to 4294967295, the largest size a sample table
                   states); a media data box that outgrows 32 bits takes its 64-bit size in the
                   8-byte free box ffmpeg writes in front of it for that
  length_size=N    every NAL unit's 4-byte length becomes an N-byte one (1, 2 or 3) and the avcC
                   says so (lengthSizeMinusOne N - 1): the samples shrink, as an encoder that
                   writes short lengths stores them; a unit too long for N bytes is refused
Edits that change a sample's size move the media data after it and the chunk offsets of every
track that point there.
"""
import bisect
import struct
import sys

CONTAINERS = {b'moov': 8, b'trak': 8, b'mdia': 8, b'minf': 8, b'stbl': 8, b'stsd': 16,
              b'avc1': 86}


def boxes(data, start, end):
    off = start
    while off + 8 <= end:
        size, kind = struct.unpack('>I4s', data[off:off + 8])
        if size < 8 or off + size > end:
            raise ValueError('box %r at %d runs past its parent' % (kind, off))
        yield off, size, kind
        off += size


def find(data, path, start=0, end=None, chain=()):
    """The chain of box offsets from the first of path down to each box at that path."""
    end = len(data) if end is None else end
    for off, size, kind in boxes(data, start, end):
        if kind != path[0]:
            continue
        if len(path) == 1:
            yield chain + (off,)
        elif kind in CONTAINERS:
            yield from find(data, path[1:], off + CONTAINERS[kind], off + size, chain + (off,))


def video_chain(data, leaf):
    for chain in find(data, [b'moov', b'trak', b'mdia', b'hdlr']):
        hdlr = chain[-1]
        if data[hdlr + 16:hdlr + 20] != b'vide':
            continue
        trak = chain[1]
        size = struct.unpack('>I', data[trak:trak + 4])[0]
        for sub in find(data, leaf, trak + 8, trak + size):
            return chain[:2] + sub
    raise ValueError('no video track with %s' % b'/'.join(leaf))


def replace_body(data, chain, body):
    """The last box of chain gets a new body; every box above it grows or shrinks with it."""
    leaf = chain[-1]
    size = struct.unpack('>I', data[leaf:leaf + 4])[0]
    delta = len(body) + 8 - size
    moov = chain[0]
    if delta and any(k == b'mdat' and off > moov for off, _, k in boxes(data, 0, len(data))):
        raise ValueError('the movie header must follow the media data')
    out = bytearray(data[:leaf + 8]) + body + data[leaf + size:]
    for off in chain:
        old = struct.unpack('>I', out[off:off + 4])[0]
        out[off:off + 4] = struct.pack('>I', old + delta)
    return bytes(out)


class Bits:
    def __init__(self, rbsp):
        self.bits = ''.join(format(b, '08b') for b in rbsp)
        self.pos = 0

    def u(self, n):
        v = int(self.bits[self.pos:self.pos + n], 2) if n else 0
        self.pos += n
        return v

    def ue(self):
        zeros = 0
        while self.bits[self.pos] == '0':
            zeros += 1
            self.pos += 1
        self.pos += 1
        return (1 << zeros) - 1 + self.u(zeros)


def ue_bits(v):
    code = format(v + 1, 'b')
    return '0' * (len(code) - 1) + code


def unescape(nal):
    out, zeros = bytearray(), 0
    for b in nal:
        if zeros >= 2 and b == 3:
            zeros = 0
            continue
        zeros = zeros + 1 if b == 0 else 0
        out.append(b)
    return bytes(out)


def escape(rbsp):
    out, zeros = bytearray(), 0
    for b in rbsp:
        if zeros >= 2 and b <= 3:
            out.append(3)
            zeros = 0
        out.append(b)
        zeros = zeros + 1 if b == 0 else 0
    return bytes(out)


def nal_from_bits(header, bits):
    bits += '1'
    bits += '0' * (-len(bits) % 8)
    rbsp = bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return bytes([header]) + escape(rbsp)


HIGH_PROFILES = (100, 110, 122, 244, 44, 83, 86, 118, 128, 138, 139, 134, 135)


def read_sps_head(sps):
    """A reader of the sequence parameter set past its chroma and bit-depth fields, and where
    those begin (after the set's id)."""
    r = Bits(unescape(sps[1:]))
    profile = r.u(8)
    r.u(16)
    r.ue()
    head = r.pos
    if profile in HIGH_PROFILES:
        if r.ue() == 3:
            r.u(1)
        r.ue()
        r.ue()
        r.u(1)
        if r.u(1):
            raise ValueError('scaling matrices are not rewritten')
    return r, head


def sps_without_vui(sps):
    r, _ = read_sps_head(sps)
    r.ue()
    poc = r.ue()
    if poc == 0:
        r.ue()
    elif poc == 1:
        raise ValueError('picture order count type 1 is not rewritten')
    r.ue()
    r.u(1)
    r.ue()
    r.ue()
    if not r.u(1):
        r.u(1)
    r.u(1)
    if r.u(1):
        for _ in range(4):
            r.ue()
    return nal_from_bits(sps[0], r.bits[:r.pos] + '0')


def rbsp_bits(nal):
    """The bits of a NAL unit's payload before its stop bit."""
    bits = ''.join(format(b, '08b') for b in unescape(nal[1:]))
    return bits[:bits.rindex('1')]


def sps_with_id(sps, new_id):
    r = Bits(unescape(sps[1:]))
    r.u(24)  # profile, constraint flags, level
    head = r.pos
    r.ue()
    bits = rbsp_bits(sps)
    return nal_from_bits(sps[0], bits[:head] + ue_bits(new_id) + bits[r.pos:])


def pps_naming(pps, sps_id):
    r = Bits(unescape(pps[1:]))
    r.ue()  # its own id
    head = r.pos
    r.ue()
    bits = rbsp_bits(pps)
    return nal_from_bits(pps[0], bits[:head] + ue_bits(sps_id) + bits[r.pos:])


def spare_sps14():
    """High 4:4:4 profile, id 1, 4:2:0 at 14 bits, 320 x 160."""
    bits = format(244, '08b') + '00000000' + format(30, '08b') + ue_bits(1)
    bits += ue_bits(1) + ue_bits(6) + ue_bits(6) + '0' + '0'
    bits += ue_bits(0) + ue_bits(2) + ue_bits(1) + '0' + ue_bits(19) + ue_bits(9)
    bits += '1' + '1' + '0' + '0'
    return nal_from_bits(0x67, bits)


def sps_picture(sps_id, width, height):
    """Baseline profile, level 6.2, 8-bit 4:2:0, width x height macroblocks."""
    frames_only = height <= 65536
    rows = height if frames_only else height // 2
    bits = format(66, '08b') + '00000000' + format(62, '08b') + ue_bits(sps_id)
    bits += ue_bits(0) + ue_bits(2) + ue_bits(1) + '0' + ue_bits(width - 1) + ue_bits(rows - 1)
    bits += '1' if frames_only else '00'
    bits += '1' + '0' + '0'  # direct_8x8_inference, no cropping, no VUI
    return nal_from_bits(0x67, bits)


def sps_in_form(sps, depth, chroma):
    """The sequence parameter set declaring `depth` bits a sample and chroma format `chroma` (1
    4:2:0, 3 4:4:4), in the profile that allows them; everything after those fields as it was."""
    r, head = read_sps_head(sps)
    bits = rbsp_bits(sps)
    new_profile = 244 if chroma == 3 else 110 if depth > 8 else 100
    fields = ue_bits(chroma) + ('0' if chroma == 3 else '') + ue_bits(depth - 8) * 2 + '00'
    return nal_from_bits(sps[0], format(new_profile, '08b') + '00000000' + bits[16:head] +
                         fields + bits[r.pos:])


def pps_cavlc(pps):
    """The picture parameter set with entropy_coding_mode_flag 0."""
    r = Bits(unescape(pps[1:]))
    r.ue()
    r.ue()
    bits = rbsp_bits(pps)
    return nal_from_bits(pps[0], bits[:r.pos] + '0' + bits[r.pos + 1:])


def parse_sps_spec(spec):
    sps_id, size = spec.split(':')
    width, height = (int(v) for v in size.split('x'))
    return sps_picture(int(sps_id), width, height)


def avcc_sets(avcc):
    """The avcC's header bytes, and its SPS and PPS NAL units."""
    pos, lists = 5, []
    for kind in range(2):
        count = avcc[pos] & (0x1f if kind == 0 else 0xff)
        pos += 1
        units = []
        for _ in range(count):
            n = struct.unpack('>H', avcc[pos:pos + 2])[0]
            units.append(avcc[pos + 2:pos + 2 + n])
            pos += 2 + n
        lists.append(units)
    return avcc[:5], lists[0], lists[1], avcc[pos:]


def avcc_from(head, sps, pps, tail):
    out = bytearray(head) + bytes([0xe0 | len(sps)])
    for u in sps:
        out += struct.pack('>H', len(u)) + u
    out.append(len(pps))
    for u in pps:
        out += struct.pack('>H', len(u)) + u
    return bytes(out) + tail


def avcc_chain(data):
    return video_chain(data, [b'mdia', b'minf', b'stbl', b'stsd', b'avc1', b'avcC'])


def avcc_body(data):
    leaf = avcc_chain(data)[-1]
    return data[leaf + 8:leaf + struct.unpack('>I', data[leaf:leaf + 4])[0]]


def edit_avcc(data, change, change_pps=lambda pps: pps):
    head, sps, pps, tail = avcc_sets(avcc_body(data))
    return replace_body(data, avcc_chain(data), avcc_from(head, change(sps), change_pps(pps), tail))


def entry_size0(data, width, height):
    out = bytearray(data)
    avc1 = video_chain(data, [b'mdia', b'minf', b'stbl', b'stsd', b'avc1'])[-1]
    out[avc1 + 32:avc1 + 36] = struct.pack('>HH', 0, 0)
    tkhd = video_chain(data, [b'tkhd'])[-1]
    end = tkhd + struct.unpack('>I', data[tkhd:tkhd + 4])[0]
    out[end - 8:end] = struct.pack('>II', width << 16, height << 16)
    return bytes(out)


def table(data, chain, head, width, fields=1):
    """The entries of the full box a chain ends in, after `head` bytes of its own fields: the
    offset of its first entry, and the entries' fields (`fields` a entry, each `width` bytes,
    big-endian) in one list."""
    box = chain[-1]
    count = struct.unpack('>I', data[box + 12 + head:box + 16 + head])[0] * fields
    first = box + 16 + head
    fmt = '>%d%s' % (count, 'I' if width == 4 else 'Q')
    return first, list(struct.unpack(fmt, data[first:first + width * count]))


def chunk_tables(data):
    """(offset of the first entry, entry width, offsets) of every track's stco or co64."""
    out = []
    for kind, width in ((b'stco', 4), (b'co64', 8)):
        for chain in find(data, [b'moov', b'trak', b'mdia', b'minf', b'stbl', kind]):
            first, offsets = table(data, chain, 0, width)
            out.append((first, width, offsets))
    return out


def video_table(data, kind):
    try:
        return video_chain(data, [b'mdia', b'minf', b'stbl', kind])
    except ValueError:
        return None


def sample_layout(data):
    """The video track's sample offsets and sizes, and where its stsz entries lie."""
    stsz = video_chain(data, [b'mdia', b'minf', b'stbl', b'stsz'])[-1]
    if struct.unpack('>I', data[stsz + 12:stsz + 16])[0] != 0:
        raise ValueError('a stsz with one size for every sample is not rewritten')
    sizes_at, sizes = table(data, [stsz], 4, 4)
    stsc = table(data, video_chain(data, [b'mdia', b'minf', b'stbl', b'stsc']), 0, 4, 3)[1]
    runs = [stsc[i:i + 3] for i in range(0, len(stsc), 3)]
    chain = video_table(data, b'stco') or video_table(data, b'co64')
    chunks = table(data, chain, 0, 4 if data[chain[-1] + 4:chain[-1] + 8] == b'stco' else 8)[1]
    offsets = []
    for i, (first, per_chunk, _) in enumerate(runs):
        last = runs[i + 1][0] - 1 if i + 1 < len(runs) else len(chunks)
        for chunk in range(first, last + 1):
            at = chunks[chunk - 1]
            for _ in range(per_chunk):
                if len(offsets) == len(sizes):
                    break
                offsets.append(at)
                at += sizes[len(offsets) - 1]
    return offsets, sizes, sizes_at


def length_size(data):
    avcc = video_chain(data, [b'mdia', b'minf', b'stbl', b'stsd', b'avc1', b'avcC'])[-1]
    return (data[avcc + 12] & 3) + 1


def grow_samples(data, fronts, holes, backs=None):
    """Puts fronts[n] in front of sample n, and backs[n] and holes[n] zero bytes after it;
    fronts and backs are lists of bytes and int pieces (fronts may be bytes). Answers the new
    file as a list of bytes and int pieces, an int being a hole of that many zero bytes."""
    backs = backs or {}
    fronts = {n: [f] if isinstance(f, bytes) else f for n, f in fronts.items()}
    offsets, sizes, sizes_at = sample_layout(data)
    out = bytearray(data)
    # (position, after the sample before it (0) or in front of the next (1), shifts chunk
    # offsets above, bytes or hole length)
    inserts = []
    for n, pieces in fronts.items():
        inserts += [(offsets[n], 1, offsets[n], piece) for piece in pieces]
    length = lambda piece: piece if isinstance(piece, int) else len(piece)
    for n, pieces in backs.items():
        end = offsets[n] + sizes[n]
        inserts += [(end, 0, end - 1, piece) for piece in pieces]
    for n, h in holes.items():
        end = offsets[n] + sizes[n]
        inserts.append((end, 0, end - 1, h))
    for n in set(fronts) | set(holes) | set(backs):
        grown = sizes[n] + holes.get(n, 0)
        grown += sum(length(p) for p in fronts.get(n, []) + backs.get(n, []))
        struct.pack_into('>I', out, sizes_at + 4 * n, grown)
    # Stable: the pieces at one place stay in order, those after a sample before those in front
    # of the next.
    inserts.sort(key=lambda i: i[:2])
    inserts = [(position, above, piece) for position, _, above, piece in inserts]
    # The bytes inserted below each place: `above` grows with the position.
    aboves, grown_by, total = [], [], 0
    for _, above, piece in inserts:
        aboves.append(above)
        total += length(piece)
        grown_by.append(total)
    for first, width, chunks in chunk_tables(data):
        for i, at in enumerate(chunks):
            below = bisect.bisect_left(aboves, at)
            moved = at + (grown_by[below - 1] if below else 0)
            if moved >= 1 << (8 * width):
                raise ValueError('a chunk offset no longer fits its table')
            struct.pack_into('>I' if width == 4 else '>Q', out, first + width * i, moved)
    before = None  # the box in front of the media data: (offset, size, kind)
    for off, size, kind in boxes(data, 0, len(data)):
        if kind == b'mdat' and off <= inserts[0][0] < off + size:
            if size == 1:
                big = struct.unpack('>Q', data[off + 8:off + 16])[0]
                struct.pack_into('>Q', out, off + 8, big + total)
            elif size + total < 1 << 32:
                struct.pack_into('>I', out, off, size + total)
            elif before and before[1:] == (8, b'free') and before[0] + 8 == off:
                # The free box and the media data's header become one header with a 64-bit
                # size, where the media data stays.
                struct.pack_into('>I4sQ', out, before[0], 1, b'mdat', size + total + 8)
            else:
                raise ValueError('the media data box no longer fits a 32-bit size')
        before = (off, size, kind)
    pieces, at = [], 0
    for position, _, piece in inserts:
        pieces += [bytes(out[at:position]), piece]
        at = position
    return pieces + [bytes(out[at:])]


def filler_units(data, spec):
    which, unit = spec.split(':')
    size, _, count = unit.partition('x')
    size, count = int(size), int(count or 1)
    nal = b'\x0c' if size == 1 else b'\x0c' + b'\xff' * (size - 2) + b'\x80'
    ls = length_size(data)
    units = (len(nal).to_bytes(ls, 'big') + nal) * count
    samples = range(len(sample_layout(data)[1])) if which == 'all' else [int(which)]
    return grow_samples(data, {n: units for n in samples}, {})


def fill_units(data, spec):
    which, size, value = spec.split(':')
    size = int(size)
    ls = length_size(data)
    unit = size.to_bytes(ls, 'big') + b'\x0c' + bytes([int(value, 16)]) * (size - 1)
    return grow_samples(data, {}, {}, {n: [unit] for n in sample_numbers(data, which)})


def padded(units, size):
    return [u + bytes(max(0, size - len(u))) for u in units] if size else units


def sync_samples(data):
    """The video track's key frames (0-based), every sample when it lists none."""
    chain = video_table(data, b'stss')
    if chain is None:
        return list(range(len(sample_layout(data)[1])))
    return [n - 1 for n in table(data, chain, 0, 4)[1]]


def sample_numbers(data, which):
    if which == 'all':
        return range(len(sample_layout(data)[1]))
    return sync_samples(data) if which == 'keys' else [int(which)]


def sei_units(data, spec):
    which, unit = spec.split(':')
    ls = length_size(data)
    if unit.startswith('='):
        n = int(which)
        body = int(unit[1:]) - sample_layout(data)[1][n] - ls - 1
        return grow_samples(data, {}, {}, {n: [(body + 1).to_bytes(ls, 'big') + b'\x06', body]})
    size, _, count = unit.partition('x')
    size, count = int(size), int(count or 1)
    head = size.to_bytes(ls, 'big') + b'\x06'
    # Units of a block and more are written as holes: hundreds of megabytes of them take little
    # disk.
    pieces = [(head + bytes(size - 1)) * count] if size < 4096 else [head, size - 1] * count
    return grow_samples(data, {}, {}, {n: pieces for n in sample_numbers(data, which)})


def sei_payload_size(total):
    """The payload size whose coding (bytes of 255, then the rest) and bytes take `total` bytes,
    or None where the coding skips that total."""
    start = max(0, total - total // 255 - 2)
    return next((b for b in range(start, total + 1) if b + b // 255 + 1 == total), None)


def userdata_units(data, spec):
    which, unit = spec.split(':')
    size, _, count = unit.partition('x')
    size, count = int(size), int(count or 1)
    ls = length_size(data)
    # The header byte, payload type 5 and the stop bit take three bytes; a zero byte after the
    # stop bit (trailing zeros) makes up a total the size coding skips.
    pad = b''
    body = sei_payload_size(size - 3)
    if body is None:
        body, pad = sei_payload_size(size - 4), b'\x00'
    if body is None or body < 16:
        raise ValueError('a user-data unit takes at least 20 bytes')
    head = b'\x06\x05' + b'\xff' * (body // 255) + bytes([body % 255]) + bytes(range(0x10, 0x20))
    zeros = body - 16  # after the UUID
    start = size.to_bytes(ls, 'big') + head
    end = b'\x80' + pad
    # Zeros of a file system block or more are a hole.
    pieces = [start, zeros, end] if zeros >= 4096 else [start + bytes(zeros) + end]
    fronts = {n: pieces * count for n in sample_numbers(data, which)}
    return grow_samples(data, fronts, {})


def slice_units(data, spec):
    which, count = spec.split(':')
    ls = length_size(data)
    units = ((1).to_bytes(ls, 'big') + b'\x41') * int(count)
    return grow_samples(data, {}, {}, {n: [units] for n in sample_numbers(data, which)})


def slice_pairs(data, arg):
    which, count = arg.split(':')
    one = (1).to_bytes(length_size(data), 'big')
    units = (one + b'\x41' + one + b'\x65') * int(count)
    return grow_samples(data, {}, {}, {n: [units] for n in sample_numbers(data, which)})


def inband_sets(data, arg):
    which, place, *options = arg.split(':')
    _, sps, pps, _ = avcc_sets(avcc_body(data))
    if '10' in options:
        sps = [sps_in_form(u, 10, 1) for u in sps]
    elif '444' in options:
        sps = [sps_in_form(u, 8, 3) for u in sps]
    ls = length_size(data)
    units = b''.join(len(u).to_bytes(ls, 'big') + u for u in sps + ([] if 'sps' in options else pps))
    samples = sample_numbers(data, which)
    if place == 'before':
        return grow_samples(data, {n: units for n in samples}, {})
    if place != 'after':
        raise ValueError('sets go before or after a sample\'s own units')
    return grow_samples(data, {}, {}, {n: [units] for n in samples})


def inband_sps(data, spec):
    n, rest = spec.split(':', 1)
    sps = parse_sps_spec(rest)
    return grow_samples(data, {int(n): len(sps).to_bytes(length_size(data), 'big') + sps}, {})


def expand_runs(fields):
    """[count, value, count, value, ...] to one value a sample."""
    out = []
    for i in range(0, len(fields), 2):
        out += [fields[i + 1]] * fields[i]
    return out


def runs_of(values):
    """One value a sample to [count, value, count, value, ...]."""
    out = []
    for v in values:
        if out and out[-1] == v:
            out[-2] += 1
        else:
            out += [1, v]
    return out


def with_entries(data, kind, head, entries):
    """The video track's full box `kind` with new 32-bit entries after `head` bytes of its own
    fields (which stay) and its entry count."""
    chain = video_table(data, kind)
    box = chain[-1]
    count = len(entries) // {b'stts': 2, b'ctts': 2, b'stsc': 3}.get(kind, 1)
    body = (data[box + 8:box + 12 + head] + struct.pack('>I', count) +
            struct.pack('>%dI' % len(entries), *entries))
    return replace_body(data, chain, body)


def split_sets(data, n):
    offsets, sizes, _ = sample_layout(data)
    ls = length_size(data)
    pos, end = offsets[n], offsets[n] + sizes[n]
    while pos + ls < end:
        unit = int.from_bytes(data[pos:pos + ls], 'big')
        if unit == 0 or data[pos + ls] & 0x1f not in (7, 8):
            break
        pos += ls + unit
    head = pos - offsets[n]
    if n < 1 or head == 0 or head == sizes[n]:
        raise ValueError('sample %d has no sample before it, or no sets before its slices' % n)
    data = with_entries(data, b'stsz', 4, sizes[:n] + [head, sizes[n] - head] + sizes[n + 1:])
    deltas = expand_runs(table(data, video_table(data, b'stts'), 0, 4, 2)[1])
    if deltas[n - 1] < 2:
        raise ValueError('sample %d is one tick long already' % (n - 1))
    deltas[n - 1] -= 1
    data = with_entries(data, b'stts', 0, runs_of(deltas[:n] + [1] + deltas[n:]))
    if video_table(data, b'ctts'):
        shifts = expand_runs(table(data, video_table(data, b'ctts'), 0, 4, 2)[1])
        data = with_entries(data, b'ctts', 0, runs_of(shifts[:n + 1] + shifts[n:]))
    if video_table(data, b'stss'):
        keys = [k + (k > n) for k in table(data, video_table(data, b'stss'), 0, 4)[1]]
        data = with_entries(data, b'stss', 0, sorted(keys + [n + 1] * ((n + 2) in keys)))
    # One more sample in the chunk that holds sample n.
    per_chunk, seen = chunk_runs(data), 0
    for chunk in per_chunk:
        seen += chunk[0]
        if seen > n:
            chunk[0] += 1
            break
    data = with_chunk_runs(data, per_chunk)
    if video_table(data, b'sdtp'):
        raise ValueError('a sample dependency table is not rewritten')
    return data


def annexb(data, sets_in_front=True):
    if length_size(data) != 4:
        raise ValueError('only 4-byte lengths become start codes in place')
    avcc = video_chain(data, [b'mdia', b'minf', b'stbl', b'stsd', b'avc1', b'avcC'])[-1]
    size = struct.unpack('>I', data[avcc:avcc + 4])[0]
    _, sps, pps, _ = avcc_sets(data[avcc + 8:avcc + size])
    out = bytearray(data)
    offsets, sizes, _ = sample_layout(data)
    for at, n in zip(offsets, sizes):
        end = at + n
        while at + 4 <= end:
            unit = struct.unpack('>I', out[at:at + 4])[0]
            out[at:at + 4] = b'\x00\x00\x00\x01'
            at += 4 + unit
    sets = b''.join(b'\x00\x00\x00\x01' + u for u in sps + pps)
    out = replace_body(bytes(out), video_chain(out, [b'mdia', b'minf', b'stbl', b'stsd', b'avc1',
                                                    b'avcC']), b'')
    return grow_samples(out, {0: sets}, {}) if sets_in_front else out


def short_lengths(data, ls, first=0):
    """Every video sample from `first` on with ls-byte NAL unit lengths in place of its 4-byte
    ones (the avcC saying so when `first` is 0); the media data after each sample moves up."""
    if length_size(data) != 4 or ls not in (1, 2, 3):
        raise ValueError('4-byte lengths become 1, 2 or 3-byte ones')
    offsets, sizes, sizes_at = sample_layout(data)
    out = bytearray(data)
    if first == 0:
        out[avcc_chain(data)[-1] + 12] = 0xfc | (ls - 1)
    samples = []  # (offset, stored size, rewritten bytes)
    for n, (at, size) in list(enumerate(zip(offsets, sizes)))[first:]:
        sample, pos, end = bytearray(), at, at + size
        while pos < end:
            unit = struct.unpack('>I', data[pos:pos + 4])[0]
            if unit >> (8 * ls):
                raise ValueError('a unit of %d bytes in sample %d does not fit %d-byte lengths'
                                 % (unit, n, ls))
            sample += unit.to_bytes(ls, 'big') + data[pos + 4:pos + 4 + unit]
            pos += 4 + unit
        struct.pack_into('>I', out, sizes_at + 4 * n, len(sample))
        samples.append((at, size, bytes(sample)))
    # A chunk moves up by what the samples before it lost.
    for first_entry, width, chunks in chunk_tables(data):
        for i, at in enumerate(chunks):
            moved = at - sum(size - len(b) for start, size, b in samples if start < at)
            struct.pack_into('>I' if width == 4 else '>Q', out, first_entry + width * i, moved)
    lost = sum(size - len(b) for _, size, b in samples)
    for off, size, kind in boxes(data, 0, len(data)):
        if kind == b'mdat' and off <= offsets[0] < off + size:
            struct.pack_into('>I', out, off, size - lost)
    pieces, at = [], 0
    for start, size, b in sorted(samples):
        pieces += [bytes(out[at:start]), b]
        at = start + size
    return b''.join(pieces + [bytes(out[at:])])


def chunk_runs(data):
    """The video track's chunks as [samples, description index] each."""
    runs = table(data, video_table(data, b'stsc'), 0, 4, 3)[1]
    chain = video_table(data, b'stco') or video_table(data, b'co64')
    chunks = struct.unpack('>I', data[chain[-1] + 12:chain[-1] + 16])[0]
    per_chunk = []
    for i in range(0, len(runs), 3):
        last = runs[i + 3] - 1 if i + 3 < len(runs) else chunks
        per_chunk += [[runs[i + 1], runs[i + 2]] for _ in range(runs[i], last + 1)]
    return per_chunk


def with_chunk_runs(data, per_chunk):
    entries = []
    for i, chunk in enumerate(per_chunk):
        if not entries or entries[-2:] != chunk:
            entries += [i + 1] + chunk
    return with_entries(data, b'stsc', 0, entries)


def split_chunk(data, k):
    """The video track's chunk that holds sample k split in two, the second starting at k."""
    offsets = sample_layout(data)[0]
    per_chunk, start = chunk_runs(data), 0
    for c, chunk in enumerate(per_chunk):
        if start + chunk[0] > k:
            break
        start += chunk[0]
    if start == k:
        return data
    chain = video_table(data, b'stco')
    if chain is None:
        raise ValueError('only a stco table takes a chunk split')
    chunks = table(data, chain, 0, 4)[1]
    chunks.insert(c + 1, offsets[k])
    data = with_entries(data, b'stco', 0, chunks)
    count, index = per_chunk[c]
    per_chunk[c:c + 1] = [[k - start, index], [start + count - k, index]]
    return with_chunk_runs(data, per_chunk)


def second_entry(data, k, ls):
    """From sample k on, the samples use a second sample entry, a copy of the first whose avcC
    states ls-byte lengths, and are stored so (ls 4: the first's copy byte for byte)."""
    if ls == 4:
        if length_size(data) != 4:
            raise ValueError('a copy byte for byte takes an entry of 4-byte lengths')
        data = split_chunk(data, k)
    else:
        data = short_lengths(split_chunk(data, k), ls, k)
    per_chunk, start = chunk_runs(data), 0
    for chunk in per_chunk:
        if start >= k:
            chunk[1] = 2
        start += chunk[0]
    data = with_chunk_runs(data, per_chunk)
    stsd = video_chain(data, [b'mdia', b'minf', b'stbl', b'stsd'])
    box = stsd[-1]
    avc1 = avcc_chain(data)[-2]
    entry = bytearray(data[avc1:avc1 + struct.unpack('>I', data[avc1:avc1 + 4])[0]])
    entry[avcc_chain(data)[-1] - avc1 + 12] = 0xfc | (ls - 1)
    body = data[box + 8:box + 12] + struct.pack('>I', 2) + data[box + 16:avc1 + len(entry)]
    return replace_body(data, stsd, body + bytes(entry))


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    data = open(sys.argv[1], 'rb').read()
    what = sys.argv[3]
    if what == 'spare_sps14':
        data = edit_avcc(data, lambda sps: [spare_sps14()] + sps)
    elif what == 'no_reorder':
        data = edit_avcc(data, lambda sps: [sps_without_vui(u) for u in sps])
    elif what.startswith('sps_id='):
        n = int(what.split('=', 1)[1])
        data = edit_avcc(data, lambda sps: [sps_with_id(u, n) for u in sps],
                         lambda pps: [pps_naming(u, n) for u in pps])
    elif what.startswith('entry_size0='):
        w, h = what.split('=', 1)[1].split('x')
        data = entry_size0(data, int(w), int(h))
    elif what.startswith('filler='):
        data = filler_units(data, what.split('=', 1)[1])
    elif what.startswith('fill='):
        data = fill_units(data, what.split('=', 1)[1])
    elif what.startswith('pad_sets='):
        sps_size, pps_size = (int(v) for v in what.split('=', 1)[1].split(':'))
        data = edit_avcc(data, lambda sps: padded(sps, sps_size),
                         lambda pps: padded(pps, pps_size))
    elif what.startswith('sei='):
        data = sei_units(data, what.split('=', 1)[1])
    elif what.startswith('tail='):
        which, raw = what.split('=', 1)[1].split(':')
        tail = bytes.fromhex(raw)
        data = grow_samples(data, {}, {}, {n: [tail] for n in sample_numbers(data, which)})
    elif what.startswith('sets='):
        data = inband_sets(data, what.split('=', 1)[1])
    elif what == 'cavlc_pps':
        data = edit_avcc(data, lambda sps: sps, lambda pps: [pps_cavlc(u) for u in pps])
    elif what.startswith('pps_filler='):
        count, size = (int(v) for v in what.split('=', 1)[1].split(':'))
        filler = b'\x0c' + b'\xff' * (size - 2) + b'\x80'
        data = edit_avcc(data, lambda sps: sps, lambda pps: pps + [filler] * count)
    elif what.startswith('slice_pairs='):
        data = slice_pairs(data, what.split('=', 1)[1])
    elif what.startswith('second_entry='):
        k, ls = (int(v) for v in what.split('=', 1)[1].split(':'))
        data = second_entry(data, k, ls)
    elif what.startswith('split_sets='):
        data = split_sets(data, int(what.split('=', 1)[1]))
    elif what.startswith('userdata='):
        data = userdata_units(data, what.split('=', 1)[1])
    elif what.startswith('slices='):
        data = slice_units(data, what.split('=', 1)[1])
    elif what.startswith('extra_sps='):
        sps = parse_sps_spec(what.split('=', 1)[1])
        data = edit_avcc(data, lambda units: units + [sps])
    elif what.startswith('inband_sps='):
        data = inband_sps(data, what.split('=', 1)[1])
    elif what == 'annexb':
        data = annexb(data)
    elif what == 'annexb=inband':
        data = annexb(data, sets_in_front=False)
    elif what.startswith('length_size='):
        data = short_lengths(data, int(what.split('=', 1)[1]))
    elif what.startswith('grow='):
        n, size = what.split('=', 1)[1].split(':')
        data = grow_samples(data, {}, {int(n): int(size)})
    elif what.startswith('size='):
        n, size = (int(v) for v in what.split('=', 1)[1].split(':'))
        data = grow_samples(data, {}, {n: size - sample_layout(data)[1][n]})
    else:
        sys.exit(__doc__)
    with open(sys.argv[2], 'wb') as out:
        for piece in data if isinstance(data, list) else [data]:
            if isinstance(piece, int):
                out.seek(piece, 1)  # a hole: the file system keeps no blocks for it
            else:
                out.write(piece)
        out.truncate()


if __name__ == '__main__':
    main()
