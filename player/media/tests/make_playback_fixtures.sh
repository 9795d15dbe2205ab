#!/usr/bin/env bash
# Small H.264 clips and ffmpeg's NV12 frame sums for the playback tests.
#   bframes.mp4   160x96, 25 fps, 30 frames, B-frames, a key frame every 10 frames
#   tiny.mp4      64x32, 25 fps, 20 frames, no B-frames (decoding order = presentation order)
#   noaudio.mp4   160x96, 25 fps, 2 s: a plain video-only clip for whole-file playback
#   withaudio.mp4 160x96, 25 fps, 1 s, with a 48 kHz stereo AAC track
#   withaudio44k.mp4 the same with 44.1 kHz sound: the output is set up again at that rate
# and, below, files the player must refuse or survive. The second argument, the project's MP4
# fixture writer, makes the alternate-group file that ffmpeg cannot write.
set -euo pipefail
out=$1
mp4write=${2:-}
mkdir -p "$out"
make_clip() {  # name size frames x264-params [extra ffmpeg args...]
    local name=$1 size=$2 frames=$3 params=$4
    shift 4
    local f=$out/$name.mp4
    [[ -s $f && -s $out/$name.framecrc ]] && return
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=$size:rate=25" "$@" \
        -frames:v "$frames" -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params "$params" \
        "$f"
    ffmpeg -nostdin -loglevel error -i "$f" -map 0:v -pix_fmt nv12 -f framecrc - > "$out/$name.framecrc"
}
make_clip bframes 160x96 30 bframes=3:keyint=10
make_clip tiny 64x32 20 bframes=0:keyint=10
make_clip noaudio 160x96 50 bframes=2:keyint=25
if [[ ! -s $out/withaudio.mp4 || ! -s $out/withaudio.framecrc ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 1 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=25 -ac 2 -c:a aac "$out/withaudio.mp4"
    ffmpeg -nostdin -loglevel error -i "$out/withaudio.mp4" -map 0:v -pix_fmt nv12 -f framecrc - \
        > "$out/withaudio.framecrc"
fi

if [[ ! -s $out/withaudio44k.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=44100" -t 1 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=25 -ac 2 -c:a aac "$out/withaudio44k.mp4"
fi

# One track per eye ("_2LR."), 640x320, 25 fps, 2 s. Both pictures carry the frame number in the
# luma of their upper half (16 + 4 x N), so that a test can tell which moment each eye shows; the
# left is reddish without B-frames, the right bluish with noise in its lower half and three
# B-frames, so its decoder holds pictures back longer and runs behind the left one.
if [[ ! -s $out/stereo_2LR.mp4 ]]; then
    enc=(-c:v libx264 -pix_fmt yuv420p -preset veryfast -crf 8)
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=black:s=640x320:r=25:d=2,format=yuv420p,geq=lum='16+4*N':cb=100:cr=200" \
        "${enc[@]}" -x264-params bframes=0:keyint=25 "$out/stereo_left.mp4"
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=black:s=640x320:r=25:d=2,format=yuv420p,geq=lum='if(lt(Y,H/2),16+4*N,random(1)*255)':cb=200:cr=100" \
        "${enc[@]}" -x264-params bframes=3:b-pyramid=normal:keyint=25 "$out/stereo_right.mp4"
    ffmpeg -nostdin -loglevel error -y -i "$out/stereo_left.mp4" -i "$out/stereo_right.mp4" \
        -map 0 -map 1 -c copy "$out/stereo_2LR.tmp.mp4"
    mv "$out/stereo_2LR.tmp.mp4" "$out/stereo_2LR.mp4"
    rm -f "$out/stereo_left.mp4" "$out/stereo_right.mp4"
fi

# One track per eye, the right one starting 3 s after the left (an empty edit, as ffmpeg
# -itsoffset writes it): 160x96, 25 fps, 1 s each (lateeye_2LR.mp4).
if [[ ! -s $out/lateeye_2LR.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25:duration=1" \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=0:keyint=25 \
        "$out/lateeye.tmp.mp4"
    ffmpeg -nostdin -loglevel error -y -i "$out/lateeye.tmp.mp4" -itsoffset 3 \
        -i "$out/lateeye.tmp.mp4" -map 0 -map 1 -c copy "$out/lateeye_2LR.tmp.mp4"
    mv "$out/lateeye_2LR.tmp.mp4" "$out/lateeye_2LR.mp4"
    rm -f "$out/lateeye.tmp.mp4"
fi

# Clips whose first picture is not their first decoded one, or not at 0, each with ffmpeg's
# frame sums (NAME.framecrc):
#   trimstart_b.mp4    bframes.mp4 as `ffmpeg -ss 0.5 -c copy` trims it: the key frame at 0.4 s
#                      and the pictures after it kept, the edit starting at 0.5 s
#   trimstart_nob.mp4  tiny.mp4 (no B-frames) with its edit moved to start 0.5 s into its media,
#                      within the picture at 0.48 s, after the key frame at 0.4 s
#   noeditlist_av.mp4  withaudio.mp4 copied without an edit list: its first picture at 80 ms, its
#                      sound (with the encoder's priming) at 0
trim_clip() {  # name command...: the clip from the command, then its sums
    local name=$1
    shift
    [[ -s $out/$name.mp4 && -s $out/$name.framecrc ]] && return
    "$@"
    ffmpeg -nostdin -loglevel error -i "$out/$name.mp4" -map 0:v -pix_fmt nv12 -f framecrc - \
        > "$out/$name.framecrc"
}
trim_clip trimstart_b ffmpeg -nostdin -loglevel error -y -ss 0.5 -i "$out/bframes.mp4" -c copy \
    "$out/trimstart_b.mp4"
if [[ -x $mp4write ]]; then
    printf '{"tracks": [{"source": "%s", "edit": {"media_time": 6400}}]}' "$out/tiny.mp4" \
        > "$out/trimstart_nob.json"
    trim_clip trimstart_nob "$mp4write" "$out/trimstart_nob.json" "$out/trimstart_nob.mp4"
fi
trim_clip noeditlist_av ffmpeg -nostdin -loglevel error -y -i "$out/withaudio.mp4" -c copy \
    -use_editlist 0 "$out/noeditlist_av.mp4"

# Files the player must refuse or survive.
if [[ ! -s $out/qtbrand.mp4 ]]; then  # brands "qt  " only: no accepted ISO brand
    ffmpeg -nostdin -loglevel error -y -i "$out/tiny.mp4" -c copy -f mov "$out/qtbrand.mp4"
fi
if [[ ! -s $out/fragmented.mp4 ]]; then  # movie fragments, which the reader does not read yet
    ffmpeg -nostdin -loglevel error -y -i "$out/tiny.mp4" -c copy \
        -movflags +frag_keyframe+empty_moov "$out/fragmented.mp4"
fi
if [[ ! -s $out/mpeg4video.mp4 ]]; then  # video the H.264 decoder cannot take
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -frames:v 10 \
        -c:v mpeg4 "$out/mpeg4video.mp4"
fi
if [[ ! -s $out/tenbit.mp4 ]]; then  # H.264 High 10, as some cameras record: not played
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -frames:v 10 \
        -c:v libx264 -pix_fmt yuv420p10le -profile:v high10 -preset veryfast "$out/tenbit.mp4"
fi
for chroma in 444 422; do  # 8-bit with full or half-width chroma, as from RGB sources: not played
    if [[ ! -s $out/yuv$chroma.mp4 ]]; then
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -frames:v 10 \
            -c:v libx264 -pix_fmt yuv${chroma}p -preset veryfast "$out/yuv$chroma.mp4"
    fi
done
clip_edit=$(dirname "${BASH_SOURCE[0]}")/../../../platform/h264_decoder/tests/h264_clip_edit.py
if [[ ! -s $out/spare14.mp4 ]]; then  # an unused 14-bit parameter set listed before tiny.mp4's own
    python3 "$clip_edit" "$out/tiny.mp4" "$out/spare14.mp4" spare_sps14
fi
# 2 s of 8-bit (more than the decoder fills before the file settles paused on any number of
# cores), then 10 frames of 10-bit, their parameter sets in band.
if [[ ! -s $out/joined.mp4 ]]; then
    for bits in 8 10; do
        fmt=yuv420p frames=50; [[ $bits == 10 ]] && fmt=yuv420p10le frames=10
        ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" \
            -frames:v $frames -c:v libx264 -pix_fmt $fmt -preset veryfast -bf 0 -f h264 \
            "$out/joined$bits.h264"
    done
    cat "$out/joined8.h264" "$out/joined10.h264" > "$out/joined.h264"
    ffmpeg -nostdin -loglevel error -y -r 25 -i "$out/joined.h264" -c copy "$out/joined.tmp.mp4"
    mv "$out/joined.tmp.mp4" "$out/joined.mp4"
fi
if [[ ! -s $out/threetracks.mp4 ]]; then  # one video track more than the decoder pool holds
    ffmpeg -nostdin -loglevel error -y -i "$out/tiny.mp4" -map 0:v -map 0:v -map 0:v -c copy \
        "$out/threetracks.mp4"
fi
cp -n "$out/tiny.mp4" "$out/CLIP.MP4"  # upper-case extension, as a command line may give it
if [[ ! -s $out/garbage.mp4 ]]; then  # valid boxes and avcC, every sample's bytes noise
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -frames:v 100 \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast "$out/garbage.tmp.mp4"
    python3 - "$out/garbage.tmp.mp4" "$out/garbage.mp4" <<'PY'
import random, struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
pos = 0
while pos + 8 <= len(data):
    size, kind = struct.unpack('>I4s', data[pos:pos + 8])
    if kind == b'mdat':
        rng = random.Random(7)
        for i in range(pos + 8, pos + size):
            data[i] = rng.randrange(256)
        break
    pos += size
open(sys.argv[2], 'wb').write(data)
PY
    rm -f "$out/garbage.tmp.mp4"
fi
if [[ -x $mp4write && ! -s $out/altgroup.mp4 ]]; then  # two copies of tiny in one alternate group
    printf '{"tracks": [{"source": "%s", "alternate_group": 1}, {"source": "%s", "alternate_group": 1}]}' \
        "$out/tiny.mp4" "$out/tiny.mp4" > "$out/altgroup.json"
    "$mp4write" "$out/altgroup.json" "$out/altgroup.mp4"
fi

# Hostile files made from the clips above (python3 edits the boxes; nothing is committed).
if [[ ! -s $out/claim16k.mp4 ]]; then  # tiny's 64x32 pictures, its avc1 entry claiming 16384 x 16384
    python3 - "$out/tiny.mp4" "$out/claim16k.mp4" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
entry = data.find(b'avc1', data.find(b'stsd'))
# size, 'avc1', 6 reserved, data reference index, 16 bytes of pre-defined/reserved, width, height
data[entry + 28:entry + 32] = struct.pack('>HH', 16384, 16384)
open(sys.argv[2], 'wb').write(data)
PY
fi
for variant in noctts ctts0; do  # bframes.mp4 without composition offsets, or a ctts entry of count 0
    [[ -s $out/bframes_$variant.mp4 ]] && continue
    python3 - "$out/bframes.mp4" "$out/bframes_$variant.mp4" "$variant" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
ctts = data.find(b'ctts')
if sys.argv[3] == 'noctts':
    data[ctts:ctts + 4] = b'free'  # the box stays in place, no reader takes it for ctts
else:
    data[ctts + 12:ctts + 16] = struct.pack('>I', 0)  # the first entry's sample count
open(sys.argv[2], 'wb').write(data)
PY
done
# 65440 x 32 pictures: tiny baseline-profile frames whose sequence parameter set claims 4090
# macroblocks a row, wider than any OpenGL texture; libavcodec still takes the stream.
if [[ ! -s $out/widepicture.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -frames:v 5 \
        -c:v libx264 -profile:v baseline -preset veryfast -f h264 "$out/wide_small.h264"
    python3 - "$out/wide_small.h264" "$out/wide.h264" 4090 \
        "$(dirname "${BASH_SOURCE[0]}")/../../../platform/h264_decoder/tests" <<'PY'
import sys
sys.dont_write_bytecode = True
sys.path.insert(0, sys.argv[4])
from h264_clip_edit import Bits, escape, unescape

def widen(nal, mbs):  # baseline or main SPS: profile, flags, level, id, frame num, POC, refs
    r = Bits(unescape(nal[1:]))
    assert r.u(8) in (66, 77)
    r.u(16); r.ue(); r.ue()
    poc = r.ue()
    if poc == 0:
        r.ue()
    elif poc == 1:
        r.u(1); r.ue(); r.ue()
        for _ in range(r.ue()):
            r.ue()
    r.ue(); r.u(1)
    start = r.pos
    r.ue()  # pic_width_in_mbs_minus1
    code = bin(mbs)[2:]
    bits = r.bits[:start] + '0' * (len(code) - 1) + code + r.bits[r.pos:]
    bits = bits.rstrip('0')[:-1] + '1'  # the old stop bit goes, a new one ends the RBSP
    bits += '0' * (-len(bits) % 8)
    return nal[:1] + escape(bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8)))

data = open(sys.argv[1], 'rb').read().replace(b'\x00\x00\x00\x01', b'\x00\x00\x01')
out = b''
for nal in data.split(b'\x00\x00\x01'):
    if nal:
        out += b'\x00\x00\x00\x01' + (widen(nal, int(sys.argv[3])) if nal[0] & 0x1f == 7 else nal)
open(sys.argv[2], 'wb').write(out)
PY
    ffmpeg -nostdin -loglevel fatal -y -f h264 -r 25 -i "$out/wide.h264" -c copy "$out/widepicture.mp4"
    rm -f "$out/wide_small.h264" "$out/wide.h264"
fi
# withaudio.mp4 with an AudioSpecificConfig that does not match its stereo 48 kHz frames:
# channel configuration 6, 1 or 14, or 6 after an explicit rate (sampling index 15); and
# audio_longcc6.mp4, 1 s of the same picture with 30 s of such sound (longsound.mp4).
if [[ ! -s $out/longsound.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25:duration=1" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=30" -c:v libx264 \
        -pix_fmt yuv420p -preset veryfast -x264-params bframes=2:keyint=25 -ac 2 -c:a aac \
        "$out/longsound.tmp.mp4"
    mv "$out/longsound.tmp.mp4" "$out/longsound.mp4"
fi
for variant in cc6:withaudio:11b0 cc1:withaudio:1188 cc14:withaudio:11f0 \
               sr15cc6:withaudio:17805dc030 longcc6:longsound:11b0; do
    name=${variant%%:*}
    source=${variant#*:}
    source=${source%%:*}
    [[ -s $out/audio_$name.mp4 ]] && continue
    python3 - "$out/$source.mp4" "$out/audio_$name.mp4" "${variant##*:}" <<'PY'
import struct, sys
data, asc = open(sys.argv[1], 'rb').read(), bytes.fromhex(sys.argv[3])
assert data.find(b'mdat') < data.find(b'moov'), 'chunk offsets stay only with moov last'
# Boxes on the way to esds, with the bytes before their children.
CONTAINERS = {b'moov': 0, b'trak': 0, b'mdia': 0, b'minf': 0, b'stbl': 0, b'stsd': 8, b'mp4a': 28}

def descriptor(tag, payload):  # a 4-byte length, as ffmpeg writes them
    n = len(payload)
    return bytes([tag, 0x80 | n >> 21 & 0x7f, 0x80 | n >> 14 & 0x7f, 0x80 | n >> 7 & 0x7f,
                  n & 0x7f]) + payload

def read_descriptor(b, pos):
    tag, n = b[pos], 0
    pos += 1
    while True:
        c = b[pos]
        pos += 1
        n = n << 7 | c & 0x7f
        if not c & 0x80:
            return tag, b[pos:pos + n], pos + n

def esds(body):  # ES_Descriptor { id, flags, DecoderConfig { 13 bytes, DecoderSpecificInfo }, SL }
    _, es, _ = read_descriptor(body, 4)
    _, config, end = read_descriptor(es, 3)
    return body[:4] + descriptor(3, es[:3] + descriptor(4, config[:13] + descriptor(5, asc)) + es[end:])

def rewrite(b):
    out, pos = b'', 0
    while pos + 8 <= len(b):
        size, kind = struct.unpack('>I4s', b[pos:pos + 8])
        body = b[pos + 8:pos + size]
        if kind in CONTAINERS:
            body = body[:CONTAINERS[kind]] + rewrite(body[CONTAINERS[kind]:])
        elif kind == b'esds':
            body = esds(body)
        out += struct.pack('>I4s', 8 + len(body), kind) + body
        pos += size
    return out + b[pos:]

open(sys.argv[2], 'wb').write(rewrite(data))
PY
done

# 160x96, 25 fps, 4 s with sound, and a single key frame (at 0): every seek decodes from the
# start of the clip, so its picture comes well after the seek is asked.
if [[ ! -s $out/longgop.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 4 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=1000:min-keyint=1000:scenecut=0 -ac 2 \
        -c:a aac "$out/longgop.tmp.mp4"
    mv "$out/longgop.tmp.mp4" "$out/longgop.mp4"
fi

# 160x96, 30 fps, 8 s with sound, a key frame every 30 pictures and no B-frames: pictures start
# at fractions of a millisecond (149 at 4966.67 ms), which the frame steps must not trip over.
if [[ ! -s $out/gop30.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 8 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=0:keyint=30:min-keyint=30:scenecut=0 -ac 2 \
        -c:a aac "$out/gop30.tmp.mp4"
    mv "$out/gop30.tmp.mp4" "$out/gop30.mp4"
fi

# Seeks that must land although the picture they land on never comes:
#   ctts20.mp4, ctts50.mp4  a 6 s clip with three B-frames whose composition-offset table has an
#                           entry of sample count 0 (entry 20 or 50): every later picture's time
#                           shifts by one entry
#   badpps.mp4              a plain 12 s clip (ffmpeg's default settings) whose picture parameter
#                           set in avcC has its first byte after the header changed to 0xFF:
#                           most pictures fail to decode, some still come
if [[ ! -s $out/bf3.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 6 -c:v libx264 -bf 3 \
        -pix_fmt yuv420p -preset veryfast -ac 2 -c:a aac "$out/bf3.tmp.mp4"
    mv "$out/bf3.tmp.mp4" "$out/bf3.mp4"
fi
for entry in 20 50; do
    [[ -s $out/ctts$entry.mp4 ]] && continue
    python3 - "$out/bf3.mp4" "$out/ctts$entry.mp4" "$entry" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
ctts = data.find(b'ctts')
entry = int(sys.argv[3])
# type, version and flags, entry count, then (sample count, offset) pairs
assert struct.unpack('>I', data[ctts + 8:ctts + 12])[0] > entry
data[ctts + 12 + 8 * entry:ctts + 16 + 8 * entry] = struct.pack('>I', 0)
open(sys.argv[2], 'wb').write(data)
PY
done
if [[ ! -s $out/badpps.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=320x160:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 12 -c:v libx264 -pix_fmt yuv420p \
        -ac 2 -c:a aac "$out/badpps.tmp.mp4"
    python3 - "$out/badpps.tmp.mp4" "$out/badpps.mp4" <<'PY'
import struct, sys
data = bytearray(open(sys.argv[1], 'rb').read())
pos = data.find(b'avcC') + 4 + 5  # version, profile, compatibility, level, length size
sps_count = data[pos] & 0x1f
pos += 1
for _ in range(sps_count):
    pos += 2 + struct.unpack('>H', data[pos:pos + 2])[0]
assert data[pos] >= 1  # picture parameter sets
pos += 3  # their count, the first one's length
assert data[pos] & 0x1f == 8 and data[pos + 1] == 0xEB, data[pos:pos + 2].hex()
data[pos + 1] = 0xFF
open(sys.argv[2], 'wb').write(data)
PY
    rm -f "$out/badpps.tmp.mp4"
fi

# Video samples whose bytes are not NAL units of 4-byte lengths, the tables and sound untouched:
#   sampleaud.mp4   bf3.mp4 with every video sample overwritten by a start code, an access unit
#                   delimiter and noise: no picture decodes
#   tinyaud.mp4     tiny.mp4 damaged the same way: 20 samples, fewer than the failures in a row
#                   that mark a track broken while it plays
#   aud6.mp4        6 samples (64x32, 25 fps, 0.24 s) damaged the same way: the track ends
#                   before the 16 packets judged for a first picture as the file opens
#   startcodes.mp4  bframes.mp4 with every NAL unit's length replaced by a start code, as some
#                   muxers copy Annex B samples into avc1: ffmpeg decodes it to bframes' pictures
#   yuv444ids.mp4   yuv444.mp4 whose sequence parameter set has id 3, named by picture parameter
#                   set 0: ffmpeg decodes it unchanged
damage=$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py
[[ -s $out/sampleaud.mp4 ]] || python3 "$damage" "$out/bf3.mp4" "$out/sampleaud.mp4" sample_aud
[[ -s $out/tinyaud.mp4 ]] || python3 "$damage" "$out/tiny.mp4" "$out/tinyaud.mp4" sample_aud
if [[ ! -s $out/aud6.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=64x32:rate=25" -t 0.24 \
        -c:v libx264 -pix_fmt yuv420p "$out/aud6.tmp.mp4"
    python3 "$damage" "$out/aud6.tmp.mp4" "$out/aud6.mp4" sample_aud
    rm -f "$out/aud6.tmp.mp4"
fi
[[ -s $out/startcodes.mp4 ]] ||
    python3 "$damage" "$out/bframes.mp4" "$out/startcodes.mp4" start_codes
[[ -s $out/yuv444ids.mp4 ]] || python3 "$clip_edit" "$out/yuv444.mp4" "$out/yuv444ids.mp4" sps_id=3

# 160x96, 30 fps, 3 s, its parameter sets in band before every key frame (x264's repeat-headers),
# its samples in start-code form and its avcC empty, as muxers write a stream that came in
# Annex B: ffmpeg decodes it from what the samples carry (inband.framecrc).
if [[ ! -s $out/inband.mp4 || ! -s $out/inband.framecrc ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=30" -t 3 \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params repeat-headers=1 \
        "$out/inband.tmp.mp4"
    python3 "$damage" "$out/inband.tmp.mp4" "$out/inband.mp4" avcc_empty
    rm -f "$out/inband.tmp.mp4"
    ffmpeg -nostdin -loglevel error -i "$out/inband.mp4" -map 0:v -pix_fmt nv12 -f framecrc - \
        > "$out/inband.framecrc"
fi
# bframes.mp4 damaged the same way: start codes and an empty avcC, but its parameter sets were
# only ever in the avcC, so nothing decodes (ffmpeg: no picture).
[[ -s $out/noparams.mp4 ]] || python3 "$damage" "$out/bframes.mp4" "$out/noparams.mp4" avcc_empty
# bframes.mp4 whose avcC announces five sequence parameter sets and holds one: a record the
# container reader cannot convert with (ffmpeg: no picture).
if [[ ! -s $out/brokenavcc.mp4 ]]; then
    python3 - "$out/bframes.mp4" "$out/brokenavcc.mp4" <<'PY'
import sys
data = bytearray(open(sys.argv[1], 'rb').read())
pos = data.find(b'avcC') + 4 + 5  # version, profile, compatibility, level, length size
assert data[pos] == 0xE1, hex(data[pos])
data[pos] = 0xE5
open(sys.argv[2], 'wb').write(data)
PY
fi

# bframes.mp4 with a first sample that holds no picture, before its key frame (lead_K.mp4, from
# mp4_damage.py's lead_sample=K): an access unit delimiter (aud), one and an SEI message
# (aud_sei), one NAL unit of length 0 (empty). ffmpeg shows 30 pictures of 31 samples, those of
# bframes.mp4 a picture later (lead_K.framecrc).
for kind in aud aud_sei empty; do
    f=$out/lead_$kind.mp4
    [[ -s $f && -s $out/lead_$kind.framecrc ]] && continue
    python3 "$damage" "$out/bframes.mp4" "$f" "lead_sample=$kind"
    ffmpeg -nostdin -loglevel error -i "$f" -map 0:v -pix_fmt nv12 -f framecrc - \
        > "$out/lead_$kind.framecrc"
done

# 1280x640, 30 fps, 14 s with sound, three B-frames and a key frame at 0 and 8.33 s only: a seek
# decodes up to 250 pictures before its own, as a camera's long GOP has it.
if [[ ! -s $out/gop250.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=1280x640:rate=30" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 14 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=3:keyint=250:min-keyint=250:scenecut=0 -ac 2 \
        -c:a aac "$out/gop250.tmp.mp4"
    mv "$out/gop250.tmp.mp4" "$out/gop250.mp4"
fi

# 160x96, 25 fps, 3 s with sound, no B-frames, a key frame every second; the picture at 1.2 s
# carries only filler data (its sample keeps its size and place), so libavcodec never puts out a
# picture of that time: a seek there lands on a picture that never comes.
if [[ ! -s $out/lostpicture.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 3 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=0:keyint=25:min-keyint=25:scenecut=0 -ac 2 \
        -c:a aac "$out/lostpicture.tmp.mp4"
    python3 - "$out/lostpicture.tmp.mp4" "$out/lostpicture.mp4" 1.2 <<'PY'
import json, struct, subprocess, sys
src, dst, t = sys.argv[1], sys.argv[2], float(sys.argv[3])
out = subprocess.run(['ffprobe', '-v', 'error', '-select_streams', 'v', '-show_packets',
                      '-show_entries', 'packet=pts_time,pos,size', '-of', 'json', src],
                     check=True, capture_output=True, text=True).stdout
packet = next(p for p in json.loads(out)['packets'] if abs(float(p['pts_time']) - t) < 1e-3)
pos, size = int(packet['pos']), int(packet['size'])
data = bytearray(open(src, 'rb').read())
# one NAL unit of filler data (type 12): 0xFF bytes and the stop bit, in the sample's 4-byte form
data[pos:pos + size] = struct.pack('>I', size - 4) + b'\x0c' + b'\xff' * (size - 6) + b'\x80'
open(dst, 'wb').write(data)
PY
    rm -f "$out/lostpicture.tmp.mp4"
fi

# 3840x1920, 30 fps, 1 s, a key frame every 10 pictures: a large picture comes out of the decoder
# a frame or more after the one before it was shown.
if [[ ! -s $out/uhd.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=3840x1920:rate=30" \
        -frames:v 30 -c:v libx264 -pix_fmt yuv420p -preset ultrafast -x264-params keyint=10 \
        "$out/uhd.tmp.mp4"
    mv "$out/uhd.tmp.mp4" "$out/uhd.mp4"
fi

# Tracks whose times the clock must follow, from a 2 s clip with sound (timing_src.mp4, 25 fps,
# two B-frames, a key frame at 0 and 1 s; its ffmpeg frame sums in timing_src.framecrc):
#   late_video.mp4          the video starts 500 ms after the sound (an empty edit, as
#                           ffmpeg -itsoffset writes it)
#   late_audio.mp4          the sound starts 500 ms after the video, the same way
#   far_edit.mp4            the video edit's media time is 0x7FFFFFFF, past the track's media
#   zero_delta.mp4          the video's only stts entry has a delta of 0
#   zero_delta_nolength.mp4 the same, and its media header gives no length to share out either
#   stts_pairs.mp4          the video's pictures in pairs at one decoding time, the header's
#                           length filled by the other deltas already
#   ctts_far.mp4, ctts_min.mp4  every picture's composition offset -10^9 or -2^31 units
#   ctts_max.mp4            the first picture's composition offset 2^31-1 units
#   ctts_cancel.mp4         offsets that put every picture at one presentation time
#   sound_edit1ms.mp4       the sound's edit presents 1 ms of its media
#   sound_edit_late.mp4     the sound's edits: an empty 1000 ms, then 2000 ms of its media
if [[ ! -s $out/timing_src.mp4 || ! -s $out/timing_src.framecrc ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 2 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=25:min-keyint=25:scenecut=0 -ac 2 \
        -c:a aac "$out/timing_src.tmp.mp4"
    mv "$out/timing_src.tmp.mp4" "$out/timing_src.mp4"
    ffmpeg -nostdin -loglevel error -i "$out/timing_src.mp4" -map 0:v -pix_fmt nv12 -f framecrc - \
        > "$out/timing_src.framecrc"
fi
if [[ ! -s $out/late_video.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -i "$out/timing_src.mp4" -itsoffset 0.5 \
        -i "$out/timing_src.mp4" -map 1:v -map 0:a -c copy "$out/late_video.tmp.mp4"
    mv "$out/late_video.tmp.mp4" "$out/late_video.mp4"
fi
if [[ ! -s $out/late_audio.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -i "$out/timing_src.mp4" -itsoffset 0.5 \
        -i "$out/timing_src.mp4" -map 0:v -map 1:a -c copy "$out/late_audio.tmp.mp4"
    mv "$out/late_audio.tmp.mp4" "$out/late_audio.mp4"
fi
for damage in far_edit zero_delta zero_delta_nolength stts_pairs ctts_far ctts_min ctts_max \
              ctts_cancel; do
    [[ -s $out/$damage.mp4 ]] && continue
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py" "$out/timing_src.mp4" \
        "$out/$damage.mp4" "$damage"
done
damage_tool=$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py
if [[ ! -s $out/sound_edit1ms.mp4 ]]; then
    python3 "$damage_tool" "$out/timing_src.mp4" "$out/sound_edit1ms.mp4" edit=1 soun
fi
if [[ ! -s $out/sound_edit_late.mp4 ]]; then
    python3 "$damage_tool" "$out/timing_src.mp4" "$out/sound_edit_late.tmp.mp4" edit=2000 soun
    python3 "$damage_tool" "$out/sound_edit_late.tmp.mp4" "$out/sound_edit_late.mp4" delay=1
    rm -f "$out/sound_edit_late.tmp.mp4"
fi

# The sound's tail: 640x320, 30 fps, 8 s of a test pattern with a 1 kHz tone and no B-frames
# (c8.mp4), its sound moved 4 s later as ffmpeg -itsoffset writes it (tail4.mp4): pictures 0-8 s,
# sound 4-12 s.
if [[ ! -s $out/tail4.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=640x320:rate=30" \
        -f lavfi -i "sine=frequency=1000:sample_rate=48000" -t 8 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=0 -ac 2 -c:a aac "$out/c8.tmp.mp4"
    ffmpeg -nostdin -loglevel error -y -i "$out/c8.tmp.mp4" -itsoffset 4 -i "$out/c8.tmp.mp4" \
        -map 0:v -map 1:a -c copy "$out/tail4.tmp.mp4"
    mv "$out/tail4.tmp.mp4" "$out/tail4.mp4"
    rm -f "$out/c8.tmp.mp4"
fi

# Picture against sound, for tests that play the sound by hand: 160x96, 25 fps, 6 s, a white
# picture and a 100 ms 1 kHz beep at every whole second (silence between), a key frame every 5
# pictures and two B-frames (beeps.mp4); and files made from it:
#   beeps_late.mp4    the sound starts 500 ms after the picture (an empty edit, as
#                     ffmpeg -itsoffset writes it), and ends 500 ms after it
#   beeps_far.mp4     the sound's empty edit says it starts 10^6 s (11.6 days) after the
#                     picture (ffmpeg -itsoffset writes it): damage, since it would start only
#                     after the last picture
#   beeps_deltas.mp4, beeps_last_delta.mp4, beeps_timescale1.mp4
#                     the sound's table claims far more than its 6 s: every delta 1 s (288 s),
#                     the last delta 2^32-1 units (24.8 h), the media header's timescale 1
#                     (each unit 1024 s)
#   beeps_tail.mp4    4 s of the picture and all 6 s of the sound: the sound runs on 2 s
#   beeps_latetail.mp4  the sound starts 2 s after the picture and runs on 2 s past its last one
#   beeps_cut.mp4     beeps.mp4 with its movie header first, cut in the middle of its media data:
#                     the first seconds play, the rest of the tables points past the end
#   beeps_two.mp4     a second sound track after the beeps: a steady 5 kHz tone
#   beeps_51.mp4      a second sound track after the beeps: the tone in 5.1
#   beeps_second.mp4  the tone's track first, its configuration saying AAC Main, which the
#                     player does not decode; then the beeps
if [[ ! -s $out/beeps.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "color=black:size=160x96:rate=25,geq=lum='if(lt(mod(N,25),1),235,16)':cb=128:cr=128" \
        -f lavfi -i "aevalsrc='if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)|if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':s=48000" \
        -t 6 -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=2:keyint=5 \
        -c:a aac "$out/beeps.tmp.mp4"
    mv "$out/beeps.tmp.mp4" "$out/beeps.mp4"
fi
for late in late:0.5 far:1000000 latetail:2; do
    [[ -s $out/beeps_${late%%:*}.mp4 ]] && continue
    ffmpeg -nostdin -loglevel error -y -i "$out/beeps.mp4" -itsoffset "${late#*:}" \
        -i "$out/beeps.mp4" -map 0:v -map 1:a -c copy "$out/beeps_${late%%:*}.tmp.mp4"
    mv "$out/beeps_${late%%:*}.tmp.mp4" "$out/beeps_${late%%:*}.mp4"
done
for damage in deltas:deltas=48000 last_delta:last_delta=4294967295 timescale1:timescale=1; do
    [[ -s $out/beeps_${damage%%:*}.mp4 ]] && continue
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py" "$out/beeps.mp4" \
        "$out/beeps_${damage%%:*}.mp4" "${damage#*:}"
done
if [[ ! -s $out/beeps_tail.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "color=black:size=160x96:rate=25:d=4,geq=lum='if(lt(mod(N,25),1),235,16)':cb=128:cr=128" \
        -f lavfi -i "aevalsrc='if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)|if(lt(mod(t,1),0.1),0.5*sin(2*PI*1000*t),0)':s=48000:d=6" \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=2:keyint=5 \
        -c:a aac "$out/beeps_tail.tmp.mp4"
    mv "$out/beeps_tail.tmp.mp4" "$out/beeps_tail.mp4"
fi
for second in two:2 51:6; do
    [[ -s $out/beeps_${second%%:*}.mp4 ]] && continue
    ffmpeg -nostdin -loglevel error -y -i "$out/beeps.mp4" \
        -f lavfi -i "sine=frequency=5000:sample_rate=48000:duration=6" -map 0:v -map 0:a -map 1:a \
        -c:v copy -c:a:0 copy -c:a:1 aac -ac:a:1 "${second#*:}" "$out/beeps_${second%%:*}.tmp.mp4"
    mv "$out/beeps_${second%%:*}.tmp.mp4" "$out/beeps_${second%%:*}.mp4"
done
if [[ ! -s $out/beeps_cut.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -i "$out/beeps.mp4" -c copy -movflags +faststart \
        "$out/beeps_cut.tmp.mp4"
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_cut_media.py" \
        "$out/beeps_cut.tmp.mp4" "$out/beeps_cut.mp4"
    rm -f "$out/beeps_cut.tmp.mp4"
fi
# A copy cut short: 160x96, 25 fps, 12 s with sound, a key frame every second, its movie header
# first, cut in the middle of its media data (cut12.mp4): the tables list 12 s, the file holds
# about the first 6.
if [[ ! -s $out/cut12.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 12 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=25 -ac 2 -c:a aac -movflags +faststart \
        "$out/cut12.tmp.mp4"
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_cut_media.py" \
        "$out/cut12.tmp.mp4" "$out/cut12.mp4"
    rm -f "$out/cut12.tmp.mp4"
fi
# Copies of 12 s with sound (160x96, 25 fps, a key frame every second, the movie header first,
# sound chunks of 40 ms) that lose data past the file's end:
#   trim6_cut.mp4   both tracks' edits end at 6 s (mp4_damage.py trim=0:6000), and the file is cut
#                   at three quarters of its media data: everything the edits present is there
#   sound_chunk1.mp4  the sound's second chunk points past the end (40 ms of sound before it)
#   sound_half.mp4  the sound's chunks from the 150th on (the second half) point past the end
#   sound_gap.mp4   the sound's chunks 100 to 124 (3.97 s to 4.97 s) point past the end
#   sound_all.mp4   every sound chunk points past the end (ffmpeg: "partial file"): the reader
#                   lists the sound track without samples
# and one that keeps its bytes but lies about their sizes:
#   sound_claims.mp4  the last sample of each of the sound's chunks 100 to 124 (3.97 s to 4.97 s)
#                   claims 4000 bytes, more than a stereo AAC frame may hold (1536)
damage_tool=$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py
if [[ ! -s $out/trim6_cut.mp4 || ! -s $out/sound_chunk1.mp4 || ! -s $out/sound_half.mp4 ||
      ! -s $out/sound_gap.mp4 || ! -s $out/sound_all.mp4 || ! -s $out/sound_claims.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 12 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=25 -ac 2 -c:a aac -movflags +faststart \
        "$out/lose12.tmp.mp4"
    python3 "$damage_tool" "$out/lose12.tmp.mp4" "$out/trim6.tmp.mp4" trim=0:6000
    python3 "$damage_tool" "$out/trim6.tmp.mp4" "$out/trim6s.tmp.mp4" trim=0:6000 soun
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_cut_media.py" \
        "$out/trim6s.tmp.mp4" "$out/trim6_cut.mp4" 0.75
    python3 "$damage_tool" "$out/lose12.tmp.mp4" "$out/sound_chunk1.mp4" chunk_past_end=1
    python3 "$damage_tool" "$out/lose12.tmp.mp4" "$out/sound_half.mp4" chunks_past_end=150
    python3 "$damage_tool" "$out/lose12.tmp.mp4" "$out/sound_gap.mp4" chunk_past_end=100:124
    python3 "$damage_tool" "$out/lose12.tmp.mp4" "$out/sound_all.mp4" chunks_past_end=0
    python3 "$damage_tool" "$out/lose12.tmp.mp4" "$out/sound_claims.mp4" claims=100:124:4000
    rm -f "$out/lose12.tmp.mp4" "$out/trim6.tmp.mp4" "$out/trim6s.tmp.mp4"
fi
# A copy that lost all its sound, which starts late (sound_all_late.mp4): 4 s, 160x96, 25 fps, a
# key frame every second, its sound behind an empty edit of 2 s and every sound chunk past the
# file's end: the reader lists the sound track without samples.
if [[ ! -s $out/sound_all_late.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 4 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=0:keyint=25 -ac 2 -c:a aac \
        "$out/late4.tmp.mp4"
    python3 "$damage_tool" "$out/late4.tmp.mp4" "$out/late4d.tmp.mp4" delay=2
    python3 "$damage_tool" "$out/late4d.tmp.mp4" "$out/sound_all_late.mp4" chunks_past_end=0
    rm -f "$out/late4.tmp.mp4" "$out/late4d.tmp.mp4"
fi
# A clip trimmed at its start without re-encoding (trim_tone.mp4): 10 s, 160x96, 25 fps, a key
# frame every 2 s, red with a 440 Hz tone for 1.5 s, then blue with 880 Hz; both tracks' edits
# start 1.5 s into their media (the sound's after its priming) and last 8.5 s.
if [[ ! -s $out/trim_tone.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "color=red:size=160x96:rate=25:d=10,geq=r='if(lt(T,1.5),255,0)':g=0:b='if(lt(T,1.5),0,255)'" \
        -f lavfi -i "aevalsrc='0.5*sin(2*PI*t*if(lt(t,1.5),440,880))':s=48000:d=10" \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast -x264-params bframes=0:keyint=50 -ac 2 \
        -c:a aac "$out/trim_tone.tmp.mp4"
    damage_tool=$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py
    python3 "$damage_tool" "$out/trim_tone.tmp.mp4" "$out/trim_tone.v.tmp.mp4" trim=1500:8500
    python3 "$damage_tool" "$out/trim_tone.v.tmp.mp4" "$out/trim_tone.mp4" trim=1500:8500 soun
    rm -f "$out/trim_tone.tmp.mp4" "$out/trim_tone.v.tmp.mp4"
fi
if [[ ! -s $out/beeps_second.mp4 ]]; then
    ffmpeg -nostdin -loglevel error -y -i "$out/beeps_two.mp4" -map 0:v -map 0:a:1 -map 0:a:0 \
        -c copy "$out/beeps_second.tmp.mp4"
    python3 "$(dirname "${BASH_SOURCE[0]}")/../../../tools/tests/mp4_damage.py" \
        "$out/beeps_second.tmp.mp4" "$out/beeps_second.mp4" aac_main
    rm -f "$out/beeps_second.tmp.mp4"
fi
# Large samples made from bframes.mp4 (30 pictures, key frames at 0, 10 and 20):
#   bframes_filler0.mp4, bframes_filler15.mp4  one filler-data NAL unit of 11 MiB, more than one
#                   read of the reader, in front of sample 0 (the first key frame) or sample 15 (a
#                   picture between key frames): ffmpeg decodes both to bframes.mp4's pictures
#   bframes_huge15.mp4  sample 15 grown by 480,000,001 zero bytes, past the largest sample any
#                   H.264 level allows, which the reader refuses (a sparse file: the zeros take
#                   no disk space)
#   bframes_over0.mp4, bframes_max0.mp4  sample 0 (the first key frame) grown the same way to
#                   480,000,001 bytes, one past that largest sample, or to 4,294,967,295, the
#                   largest size a sample table states (the file then holds more than 4 GB)
# and from withaudio.mp4 (B-frames and sound) and lead_aud.mp4 (a delimiter before the pictures):
#   withaudio_over0.mp4  its sample 0 grown to 480,000,001 bytes
#   lead_aud_over1.mp4   its sample 1, the first picture, grown so
for large in bframes:filler0:filler=0:11534336 bframes:filler15:filler=15:11534336 \
    bframes:huge15:grow=15:480000001 bframes:over0:size=0:480000001 \
    bframes:max0:size=0:4294967295 withaudio:over0:size=0:480000001 \
    lead_aud:over1:size=1:480000001; do
    source=${large%%:*}
    large=${large#*:}
    [[ -s $out/${source}_${large%%:*}.mp4 ]] && continue
    python3 "$clip_edit" "$out/$source.mp4" "$out/${source}_${large%%:*}.tmp.mp4" "${large#*:}"
    mv "$out/${source}_${large%%:*}.tmp.mp4" "$out/${source}_${large%%:*}.mp4"
done

# One track per eye with sound, one eye a copy of the other cut to 30 s (as `ffmpeg -t` writes
# it): 160x96, 25 fps, 60 s, a key frame every second and two B-frames, a 440 Hz sound of 60 s.
# The right eye is the short one in eyeend_R_2LR.mp4, the left in eyeend_L_2LR.mp4. ffmpeg's
# frame sums of each track beside them (NAME.0.framecrc for the first track, NAME.1 for the
# second).
if [[ ! -s $out/eyeend_L_2LR.1.framecrc ]]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc2=size=160x96:rate=25" \
        -f lavfi -i "sine=frequency=440:sample_rate=48000" -t 60 -c:v libx264 -pix_fmt yuv420p \
        -preset veryfast -x264-params bframes=2:keyint=25 -ac 1 -b:a 32k -c:a aac \
        "$out/eyeend.tmp.mp4"
    ffmpeg -nostdin -loglevel error -y -i "$out/eyeend.tmp.mp4" -t 30 -i "$out/eyeend.tmp.mp4" \
        -map 0:v -map 1:v -map 0:a -c copy "$out/eyeend_R_2LR.tmp.mp4"
    ffmpeg -nostdin -loglevel error -y -t 30 -i "$out/eyeend.tmp.mp4" -i "$out/eyeend.tmp.mp4" \
        -map 0:v -map 1:v -map 1:a -c copy "$out/eyeend_L_2LR.tmp.mp4"
    for side in R L; do
        mv "$out/eyeend_${side}_2LR.tmp.mp4" "$out/eyeend_${side}_2LR.mp4"
        for track in 0 1; do
            ffmpeg -nostdin -loglevel error -i "$out/eyeend_${side}_2LR.mp4" -map 0:v:$track \
                -pix_fmt nv12 -f framecrc - > "$out/eyeend_${side}_2LR.$track.framecrc"
        done
    done
    rm -f "$out/eyeend.tmp.mp4"
fi
