#!/usr/bin/env python3
"""Cuts an MP4 file in the middle of its media data, as an interrupted download or copy leaves
it: with the movie header first, the tables still name every sample, and the later half of them
points past the end of the file.

    mp4_cut_media.py SOURCE DEST [FRACTION]

FRACTION (0.5 unless given) is the part of the media data that is kept.
"""
import struct
import sys


def main():
    if len(sys.argv) not in (3, 4):
        raise SystemExit(__doc__)
    fraction = float(sys.argv[3]) if len(sys.argv) == 4 else 0.5
    data = open(sys.argv[1], 'rb').read()
    at = 0
    while at + 8 <= len(data):
        size, kind = struct.unpack('>I4s', data[at:at + 8])
        if kind == b'mdat':
            open(sys.argv[2], 'wb').write(data[:at + 8 + int((size - 8) * fraction)])
            return
        if size < 8:
            break
        at += size
    raise SystemExit('no media data box in %s' % sys.argv[1])


if __name__ == '__main__':
    main()
