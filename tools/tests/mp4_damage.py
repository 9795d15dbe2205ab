#!/usr/bin/env python3
"""Damages one table of an MP4 file's video or sound track, in place of a tester's hex editor;
every other byte stays as it is.

    mp4_damage.py SOURCE DEST DAMAGE

DAMAGE is one of:
  far_edit             video: the first edit's media time becomes 0x7FFFFFFF, past the media
  zero_delta           video: the first stts entry's delta becomes 0 (every picture at one time)
  zero_delta_nolength  video: the same, and the media header's duration becomes 0 as well
  stts                 sound: the count of the first stts entry becomes 0
  stsz                 sound: the size of sample 36 (counted from 0) becomes 2^31, far past the
                       end of the file
  aac_main             sound: the AudioSpecificConfig's object type becomes 1 (AAC Main), which
                       the player's AAC-LC decoder does not take; the frames stay LC
The source must be an ffmpeg-made file (version 0 elst and mdhd; for the video, one stts entry).
"""
import struct
import sys

HANDLER = {'far_edit': b'vide', 'zero_delta': b'vide', 'zero_delta_nolength': b'vide',
           'stts': b'soun', 'stsz': b'soun', 'aac_main': b'soun'}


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


def find(data, start, end, path):
    """(offset, header size, size) of every box at that path below start..end."""
    for off, header, size, kind in boxes(data, start, end):
        if kind != path[0]:
            continue
        if len(path) == 1:
            yield off, header, size
        else:
            yield from find(data, off + header, off + size, path[1:])


def body(data, start, end, path):
    """Where the full box's fields start (past version and flags), of the first at the path."""
    off, header, _ = next(find(data, start, end, path))
    assert data[off + header] == 0, '%s: version 0 expected' % path[-1]
    return off + header + 4


def damage_track(data, start, end, what):
    stbl = [b'mdia', b'minf', b'stbl']
    if what == 'far_edit':
        elst = body(data, start, end, [b'edts', b'elst'])
        struct.pack_into('>I', data, elst + 8, 0x7FFFFFFF)  # after the count and duration
    elif what in ('zero_delta', 'zero_delta_nolength'):
        stts = body(data, start, end, stbl + [b'stts'])
        assert struct.unpack('>I', data[stts:stts + 4])[0] == 1, 'one stts entry expected'
        struct.pack_into('>I', data, stts + 8, 0)
        if what == 'zero_delta_nolength':
            mdhd = body(data, start, end, [b'mdia', b'mdhd'])
            struct.pack_into('>I', data, mdhd + 12, 0)  # after creation, modification, scale
    elif what == 'stts':
        stts = body(data, start, end, stbl + [b'stts'])
        assert struct.unpack('>I', data[stts:stts + 4])[0] >= 1, 'no stts entry'
        struct.pack_into('>I', data, stts + 4, 0)
    elif what == 'stsz':
        stsz = body(data, start, end, stbl + [b'stsz'])
        sample_size, count = struct.unpack('>II', data[stsz:stsz + 8])
        assert sample_size == 0 and count > 36, 'stsz without a table of 37 sizes'
        struct.pack_into('>I', data, stsz + 8 + 4 * 36, 1 << 31)
    elif what == 'aac_main':
        asc = audio_specific_config(data, start, end)
        data[asc] = (data[asc] & 0x07) | (1 << 3)  # the top five bits: the object type


def descriptor(data, off):
    """(tag, where its payload starts, its length) of the MPEG-4 descriptor at off."""
    tag, length, off = data[off], 0, off + 1
    while True:
        byte = data[off]
        off += 1
        length = length << 7 | byte & 0x7F
        if not byte & 0x80:
            return tag, off, length


def audio_specific_config(data, start, end):
    """Where the first sample entry's AudioSpecificConfig starts (its first byte)."""
    stsd = body(data, start, end, [b'mdia', b'minf', b'stbl', b'stsd'])
    entry, header, size = next(find(data, stsd + 4, end, [b'mp4a']))
    esds = body(data, entry + header + 28, entry + size, [b'esds'])
    tag, es, _ = descriptor(data, esds)
    assert tag == 3, 'ES_Descriptor expected'
    flags = data[es + 2]  # after the ES id
    es += 3
    es += 2 if flags & 0x80 else 0  # the stream it depends on
    es += 1 + data[es] if flags & 0x40 else 0  # a URL
    es += 2 if flags & 0x20 else 0  # the OCR stream
    tag, config, _ = descriptor(data, es)
    assert tag == 4, 'DecoderConfigDescriptor expected'
    tag, info, _ = descriptor(data, config + 13)
    assert tag == 5, 'DecoderSpecificInfo expected'
    return info


def main():
    if len(sys.argv) != 4 or sys.argv[3] not in HANDLER:
        raise SystemExit(__doc__)
    source, dest, what = sys.argv[1:4]
    data = bytearray(open(source, 'rb').read())
    for trak, header, size in find(data, 0, len(data), [b'moov', b'trak']):
        start, end = trak + header, trak + size
        hdlr = body(data, start, end, [b'mdia', b'hdlr'])
        if data[hdlr + 4:hdlr + 8] != HANDLER[what]:  # after pre_defined
            continue
        damage_track(data, start, end, what)
        open(dest, 'wb').write(data)
        return
    raise SystemExit('no %s track in %s' % (HANDLER[what].decode(), source))


if __name__ == '__main__':
    main()
