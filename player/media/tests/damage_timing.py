#!/usr/bin/env python3
"""Damages the timing of an MP4 file's video track in place of a tester's hex editor.

    damage_timing.py SOURCE DEST DAMAGE

DAMAGE is one of:
  far_edit             the first edit's media time becomes 0x7FFFFFFF, past the track's media
  zero_delta           the only stts entry's delta becomes 0: every picture at one decoding time
  zero_delta_nolength  the same, and the media header's duration becomes 0 as well
The source must be an ffmpeg-made file (version 0 elst and mdhd, one stts entry for the video).
"""
import struct
import sys

source, dest, damage = sys.argv[1:4]
data = bytearray(open(source, 'rb').read())


def children(start, end):
    while start + 8 <= end:
        size, kind = struct.unpack('>I4s', data[start:start + 8])
        yield start, size, kind
        start += size


def find(start, end, path):
    for pos, size, kind in children(start, end):
        if kind == path[0]:
            return pos if len(path) == 1 else find(pos + 8, pos + size, path[1:])
    return None


moov = next(p for p, s, k in children(0, len(data)) if k == b'moov')
done = False
for trak, size, kind in children(moov + 8, moov + struct.unpack('>I', data[moov:moov + 4])[0]):
    hdlr = kind == b'trak' and find(trak + 8, trak + size, [b'mdia', b'hdlr'])
    if not hdlr or data[hdlr + 16:hdlr + 20] != b'vide':
        continue
    done = True
    if damage == 'far_edit':
        elst = find(trak + 8, trak + size, [b'edts', b'elst'])
        assert data[elst + 8] == 0  # version 0: 32-bit duration and media time
        data[elst + 20:elst + 24] = struct.pack('>I', 0x7FFFFFFF)
        continue
    stts = find(trak + 8, trak + size, [b'mdia', b'minf', b'stbl', b'stts'])
    assert struct.unpack('>I', data[stts + 12:stts + 16])[0] == 1  # one entry
    data[stts + 20:stts + 24] = struct.pack('>I', 0)
    if damage == 'zero_delta_nolength':
        mdhd = find(trak + 8, trak + size, [b'mdia', b'mdhd'])
        assert data[mdhd + 8] == 0  # version 0: 32-bit times
        data[mdhd + 24:mdhd + 28] = struct.pack('>I', 0)  # after creation, modification, scale
assert done, 'no video track'
open(dest, 'wb').write(data)
