#!/usr/bin/env bash
# Seeds for spac_metadata_fuzz: a valid configuration (32 bands, one group of 8 channels, blocks of
# 512 frames, one time slot) with valid blocks, for "spac-raw" in each format pair and output,
# and for "spac" with 512- and 1024-frame coded frames.
set -euo pipefail
out=$1
mkdir -p "$out"
python3 - "$out" <<'PY'
import math, struct, sys
out = sys.argv[1]
bands, channels, slots = 32, 8, 1
config = struct.pack(">HBHH", 512, 0, slots, bands)
for b in range(bands):
    config += struct.pack(">fff", 47.0 * (b + 1), 1.2, 0.9)
config += bytes([1, channels])
for c in range(channels):
    config += struct.pack(">fff", math.radians(45 + 90 * (c % 4)), math.radians(35 if c < 4 else -35), 1.0)
def block(seed):
    bits = 0
    for i in range(slots * bands):
        az, el, ratio = (seed * 37 + i * 11) % 512, (seed * 5 + i) % 128, (seed * 13 + i * 7) % 256
        bits = bits << 24 | az << 15 | el << 8 | ratio
    return bits.to_bytes(3 * slots * bands, "big")
header = bytes([0x00, 0x00, 0xBB, 0x80, 0x00, 0x08])
def case(flags, blocks):
    body = bytes([flags, len(header)]) + header + struct.pack(">H", len(config)) + config
    for i, b in enumerate(blocks):
        body += struct.pack(">H", len(b)) + b + bytes([0])
    return body
seeds = {
    "raw_int16": case(0b00000010 * 0, [block(i) for i in range(3)]),
    "raw_float_int24": case(0b00010100, [block(i) for i in range(2)]),
    "raw_loudspeakers": case(0b00000001, [block(i) for i in range(2)]),
    "raw_turned": case(0b10000000, [block(1), block(2)[:-1]]),
    "coded_512": case(0b00100000, [block(i) for i in range(2)]),
    "coded_1024": case(0b01100000, [block(i) for i in range(4)]),
}
# Built-in configurations (cube, two square rings, two microphones), intact and with one patch:
# direct gain of band 22 set to 0.5.
def built_in(which, flags, blocks, patches=()):
    body = bytes([flags, 0x80 | which, len(patches)])
    for at, value in patches:
        body += struct.pack(">H", at) + struct.pack(">f", value)
    for b in blocks:
        body += struct.pack(">H", len(b)) + b + bytes([0])
    return body
for which in range(3):
    seeds[f"built_in_{which}"] = built_in(which, 0b00011000, [block(i) for i in range(4)])
    seeds[f"built_in_{which}_coded"] = built_in(which, 0b01100000, [block(i) for i in range(4)])
    seeds[f"built_in_{which}_patched"] = built_in(
        which, 0b00000001, [block(i) for i in range(3)], [(7 + 12 * 22 + 8, 0.5)])
for name, body in seeds.items():
    open(f"{out}/{name}", "wb").write(body)
PY
