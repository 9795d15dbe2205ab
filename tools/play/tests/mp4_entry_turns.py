#!/usr/bin/env python3
"""Gives a track of an MP4 file two sample entries with large configurations, its samples taking
turns between them, as a writer that repeats an entry and starts a new one at every sample
writes it; every sample's bytes stay where they are.

    mp4_entry_turns.py SOURCE DEST BYTES [TRACK]

The first sample entry of the track (TRACK: vide, the default, or soun) grows by BYTES bytes of
configuration and is listed twice, and its samples take turns between the two, each in a chunk
of its own: sample 1 with entry 1, sample 2 with entry 2, sample 3 with entry 1, and so on:
  vide  the avcC lists filler NAL units of 65,535 bytes (at most 254, with a shorter last one)
        after its picture parameter set, as further picture parameter sets; what they do not
        hold follows the record's lists as bytes of its own
  soun  the DecoderSpecificInfo holds BYTES zero bytes after the AudioSpecificConfig
The source must be an ffmpeg-made file (stco chunk offsets) with its movie header after its
media data.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tests'))
import mp4_damage as mp4  # noqa: E402

FILLER_UNIT = 65535
FILLER_UNITS = 254  # the record counts its picture parameter sets in 8 bits


def filler(size):
    """A filler NAL unit of `size` bytes: its header, 0xFF bytes and the stop bit."""
    return b'\x0c' + b'\xff' * (size - 2) + b'\x80'


def grown_avcc(record, extra):
    """The avcC record with `extra` bytes more (see the module's text)."""
    at = 6
    for _ in range(record[5] & 0x1F):  # sequence parameter sets
        at += 2 + struct.unpack('>H', record[at:at + 2])[0]
    count_at = at
    count = record[at]
    at += 1
    for _ in range(count):
        at += 2 + struct.unpack('>H', record[at:at + 2])[0]
    units = b''
    while extra - len(units) >= 2 + 2 and count < 1 + FILLER_UNITS:
        size = min(FILLER_UNIT, extra - len(units) - 2)
        units += struct.pack('>H', size) + filler(size)
        count += 1
    return (record[:count_at] + bytes([count]) + record[count_at + 1:at] + units + record[at:] +
            bytes(extra - len(units)))


def grow_video(t, extra):
    chain = t.box(mp4.STBL + [b'stsd'])
    stsd = mp4.body(t.data, chain)
    chain += next(mp4.find(t.data, stsd + 4, t.end, [b'avc1']))
    entry, header = chain[-1]
    # The visual sample entry's fixed fields take 78 bytes before its boxes.
    chain += next(mp4.find(t.data, entry + header + 78,
                           entry + mp4.box_size(t.data, entry, header), [b'avcC']))
    off, header = chain[-1]
    record = bytes(t.data[off + header:off + mp4.box_size(t.data, off, header)])
    t.replace_chain(chain, grown_avcc(record, extra))


def grow_sound(t, extra):
    found = mp4.descriptors(t)
    _, info, info_end = found[-1]
    payload = bytes(t.data[info:info_end]) + bytes(extra)
    built = None
    child = None
    for (tag_at, start, end), tag in reversed(list(zip(found, [3, 4, 5]))):
        if tag == 5:
            inner = payload
        else:
            child_at, child_end = child
            inner = bytes(t.data[start:child_at]) + built + bytes(t.data[child_end:end])
        built = mp4.encode_descriptor(tag, inner)
        child = (tag_at, end)
    chain = mp4.esds_chain(t)
    esds = mp4.body(t.data, chain)
    off, header = chain[-1]
    content = bytes(t.data[off + header:esds]) + built + \
        bytes(t.data[found[0][2]:off + mp4.box_size(t.data, off, header)])
    t.replace_chain(chain, content)


def twin_entry_in_turns(t, differ):
    """The first sample entry listed twice, the samples taking turns between the two: each
    sample in a chunk of its own (the chunk offsets name every sample where it lies). With
    `differ`, the second entry's first filler unit has one byte of its own."""
    ranges = mp4.sample_ranges(t)
    assert all(at < 1 << 32 for at, _ in ranges), 'a file of less than 4 GiB expected'
    chain = t.box(mp4.STBL + [b'stsd'])
    stsd = mp4.body(t.data, chain)
    first = stsd + 4
    size = struct.unpack('>I', t.data[first:first + 4])[0]
    entry = bytes(t.data[first:first + size])
    second = entry
    if differ:
        at = entry.index(b'\x0c\xff\xff') + 2
        second = entry[:at] + b'\xfe' + entry[at + 1:]
    t.replace_chain(chain, bytes(4) + struct.pack('>I', 2) + entry + second)
    runs = b''.join(struct.pack('>III', i + 1, 1, 1 + i % 2) for i in range(len(ranges)))
    t.replace(mp4.STBL + [b'stsc'], 0, struct.pack('>I', len(ranges)) + runs)
    t.replace(mp4.STBL + [b'stco'], 0, struct.pack('>I%dI' % len(ranges), len(ranges),
                                                   *(at for at, _ in ranges)))


def main():
    if len(sys.argv) not in (4, 5) or not sys.argv[3].isdigit():
        raise SystemExit(__doc__)
    source, dest, extra = sys.argv[1], sys.argv[2], int(sys.argv[3])
    kind = sys.argv[4] if len(sys.argv) == 5 else 'vide'
    differ = kind == 'vide-differ'
    handler = b'vide' if differ else kind.encode()
    data = bytearray(open(source, 'rb').read())
    for chain in mp4.find(data, 0, len(data), [b'moov', b'trak']):
        t = mp4.Track(data, chain)
        if t.handler() != handler:
            continue
        (grow_video if handler == b'vide' else grow_sound)(t, extra)
        twin_entry_in_turns(t, differ)
        with open(dest, 'wb') as out:
            out.write(data)
        return
    raise SystemExit('no %s track in %s' % (handler.decode(), source))


if __name__ == '__main__':
    main()
