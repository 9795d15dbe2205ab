#!/usr/bin/env bash
# Seeds for trace_wav_reader: WAVE traces as the trace writer makes them (int16, int32, float;
# one and two channels) behind each path byte, a raw trace, and a header with an extra chunk.
set -euo pipefail
out=$1
mkdir -p "$out"
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
def wave(tag, bits, channels, values, blocks, extra=b''):
    data = b''.join(struct.pack('<' + ('h' if bits == 16 else ('f' if tag == 3 else 'i')),
                                (i * 37) % 1000 - 500) for i in range(channels * values * blocks))
    rate = 94 * values
    fmt = struct.pack('<HHIIHH', tag, channels, rate, rate * channels * bits // 8,
                      channels * bits // 8, bits)
    body = b'WAVE' + extra + b'fmt ' + struct.pack('<I', 16) + fmt + b'data' + \
        struct.pack('<I', len(data)) + data
    return b'RIFF' + struct.pack('<I', len(body)) + body
cases = {
    'int32_1ch': (0x05, wave(1, 32, 1, 2, 4)),
    'int16_1ch': (0x04, wave(1, 16, 1, 2, 4)),
    'float_1ch': (0x06, wave(3, 32, 1, 2, 4)),
    'record_int32': (0x25, wave(1, 32, 1, 2, 4)),
    'record_two': (0x65, wave(1, 32, 2, 2, 4)),
    'record_raw': (0xA5, bytes(range(64))),
    'list_chunk': (0x01, wave(1, 32, 1, 1, 3, b'LIST' + struct.pack('<I', 5) + b'abcde\0')),
}
for name, (pick, body) in cases.items():
    open(f'{out}/{name}', 'wb').write(bytes([pick]) + body)
PY
