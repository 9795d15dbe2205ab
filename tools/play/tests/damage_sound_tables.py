#!/usr/bin/env python3
"""Damages the sample tables of a clip's sound track (the trak whose handler is "soun").

    damage_sound_tables.py IN OUT stts|stsz

stts: the count of the first time-to-sample entry becomes 0.
stsz: the size of sample 36 (counted from 0) becomes 2^31, far past the end of the file.
Every other byte stays as it is.
"""
import struct
import sys

CONTAINERS = (b'moov', b'trak', b'mdia', b'minf', b'stbl')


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
    for off, header, size, kind in boxes(data, start, end):
        if kind != path[0]:
            continue
        if len(path) == 1:
            yield off, header, size
        else:
            yield from find(data, off + header, off + size, path[1:])


def main():
    source, target, what = sys.argv[1:4]
    data = bytearray(open(source, 'rb').read())
    damaged = False
    for trak, header, size in find(data, 0, len(data), [b'moov', b'trak']):
        body = (trak + header, trak + size)
        hdlr = next(find(data, body[0], body[1], [b'mdia', b'hdlr']))
        handler_at = hdlr[0] + hdlr[1] + 8  # version and flags, pre_defined
        if data[handler_at:handler_at + 4] != b'soun':
            continue
        stbl = next(find(data, body[0], body[1], [b'mdia', b'minf', b'stbl']))
        inner = (stbl[0] + stbl[1], stbl[0] + stbl[2])
        if what == 'stts':
            off, header, _ = next(find(data, inner[0], inner[1], [b'stts']))
            entries = off + header + 4
            count = struct.unpack('>I', data[entries:entries + 4])[0]
            assert count >= 1, 'no stts entry'
            struct.pack_into('>I', data, entries + 4, 0)
        elif what == 'stsz':
            off, header, _ = next(find(data, inner[0], inner[1], [b'stsz']))
            fields = off + header + 4
            sample_size, count = struct.unpack('>II', data[fields:fields + 8])
            assert sample_size == 0 and count > 36, 'stsz without a table of 37 sizes'
            struct.pack_into('>I', data, fields + 8 + 4 * 36, 1 << 31)
        else:
            raise SystemExit('unknown damage ' + what)
        damaged = True
        break
    if not damaged:
        raise SystemExit('no sound track in ' + source)
    open(target, 'wb').write(data)


if __name__ == '__main__':
    main()
