#!/bin/bash
# Makes the reader's test fixtures in OUTDIR: small FFmpeg-made files with their FFmpeg
# references (packet lists, stream lists, Annex B elementary streams), and files written by
# vek-mp4write from them. Usage: make_fixtures.sh OUTDIR VEK_MP4WRITE
set -euo pipefail
out=$1
writer=$2
mkdir -p "$out"
damage_tool=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/tests" && pwd)/mp4_damage.py
cd "$out"
# A stamp records the writer binary and the scripts it was made with: a rebuilt writer or a
# changed script remakes the files.
clip_edit=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../platform/h264_decoder/tests" && pwd)/h264_clip_edit.py
stamp="$(stat -c %Y "$writer")-$(stat -c %Y "${BASH_SOURCE[0]}")-$(stat -c %Y "$damage_tool")"
stamp+="-$(stat -c %Y "$clip_edit")"
if [[ -f stamp && "$(cat stamp)" == "$stamp" ]]; then exit 0; fi
rm -f stamp

ff() { ffmpeg -nostdin -v error -y "$@"; }
video="testsrc2=size=128x64:rate=30"
# FFmpeg-made sources: H.264 with and without B-frames (-g 15), HEVC, AAC mono/stereo/5.1,
# 29.97 fps, and an audio+video file.
ff -f lavfi -i "$video" -t 2 -c:v libx264 -g 15 -bf 2 -pix_fmt yuv420p h264_bframes.mp4
ff -f lavfi -i "$video" -t 2 -c:v libx264 -g 15 -bf 0 -pix_fmt yuv420p h264_nobframes.mp4
ff -f lavfi -i "$video" -t 1 -c:v libx265 -x265-params log-level=error:keyint=15 \
   -pix_fmt yuv420p -tag:v hvc1 hevc.mp4
ff -f lavfi -i "testsrc2=size=128x64:rate=30000/1001" -t 2 -c:v libx264 -g 15 \
   -pix_fmt yuv420p ntsc.mp4
ff -f lavfi -i "sine=f=440:r=48000" -t 1 -c:a aac -ac 1 aac_mono.mp4
ff -f lavfi -i "sine=f=440:r=48000" -t 1 -c:a aac -ac 2 aac_stereo.mp4
ff -f lavfi -i "sine=f=440:r=48000" -t 1 -c:a aac -ac 6 -channel_layout 5.1 aac_51.mp4
ff -f lavfi -i "$video" -f lavfi -i "sine=f=440:r=48000" -t 1 -c:v libx264 -g 15 \
   -pix_fmt yuv420p -c:a aac -ac 2 av.mp4
# Fragmented movies, which the reader refuses: every sample in fragments after an empty moov,
# and fragments after a moov that lists the first half second itself.
ff -f lavfi -i "$video" -t 1 -c:v libx264 -g 15 -pix_fmt yuv420p \
   -movflags +frag_keyframe+empty_moov frag_empty_moov.mp4
ff -f lavfi -i "$video" -f lavfi -i "sine=f=440:r=48000" -t 1 -c:v libx264 -g 15 \
   -pix_fmt yuv420p -c:a aac -ac 2 -movflags +frag_keyframe frag_keyframe.mp4
ff -f lavfi -i "sine=f=440:r=48000" -t 0.5 -ac 2 -f s16le pcm_s16le.raw
ff -f lavfi -i "sine=f=440:r=48000" -t 0.5 -ac 2 -f s16be pcm_s16be.raw

for f in h264_bframes h264_nobframes ntsc; do
  ff -i "$f.mp4" -c copy -bsf:v h264_mp4toannexb -f h264 "$f.h264"
done
ff -i hevc.mp4 -c copy -bsf:v hevc_mp4toannexb -f hevc hevc.hevc

# Written files: each JSON description next to its output.
write() { "$writer" "$1.json" "$1.mp4"; }
cat > zel1.json <<'JSON'
{"ftyp": {"major": "mp42", "minor": 1, "compatible": ["zel1", "isom", "vekp", "zel1"]},
 "tracks": [
  {"source": "av.mp4", "source_track": "video", "id": 1, "alternate_group": 1},
  {"source": "av.mp4", "source_track": "video", "id": 2, "alternate_group": 1,
   "format": "avc3", "second_entry_from": 10},
  {"source": "av.mp4", "source_track": "audio", "id": 3, "features": 16,
   "chnl": {"structure": 1, "layout": 0,
            "channels": [{"position": 2}, {"position": 126, "azimuth": -110, "elevation": 15}]}},
  {"kind": "projection", "id": 4, "references": {"cdsc": [1, 2]}, "vrvC": [1, 258],
   "samples": [{"hex": "00040002 00000000 00000000 3f000000 3f800000 00000000", "duration": 1000}]},
  {"kind": "spatial", "id": 5, "references": {"cdsc": [3]},
   "SpaC": {"bands": [[0, 1500], [1500, 24000]], "arrays": [[[30, 0, 0.02], [-30, 10, 0.02]]]},
   "config": "a1b2c3", "samples": [{"hex": "55aa", "duration": 10, "repeat": 100}]}
 ]}
JSON
write zel1
cat > layout.json <<'JSON'
{"ftyp": {"major": "isom", "compatible": ["iso6"]}, "moov_first": true, "large_sizes": true,
 "mdat_size_zero": true, "movie_timescale": 600,
 "tracks": [
  {"source": "h264_bframes.mp4", "id": 7, "samples_per_chunk": 4, "stz2": true, "co64": true,
   "edit": {"delay": 300, "media_time": 1024}}
 ]}
JSON
write layout
cat > moovlast.json <<'JSON'
{"ftyp": {"major": "isom", "compatible": []}, "moov_first": false,
 "tracks": [{"source": "aac_stereo.mp4", "source_track": "audio", "samples_per_chunk": 7}]}
JSON
write moovlast
cat > pcm.json <<'JSON'
{"ftyp": {"major": "isom", "compatible": ["isom", "vekp"]},
 "tracks": [
  {"kind": "camera", "id": 1,
   "samples": [{"hex": "03000000000000000000000000000000020703010000000000000000000000000000000000000000", "duration": 500}]},
  {"kind": "pcm", "id": 2, "format": "sowt", "raw": "pcm_s16le.raw", "channels": 2, "rate": 48000, "bits": 16,
   "chnl": {"structure": 1, "layout": 2, "omitted": 0}},
  {"kind": "pcm", "id": 3, "format": "twos", "raw": "pcm_s16be.raw", "channels": 2, "rate": 48000, "bits": 16},
  {"kind": "pcm", "id": 4, "format": "lpcm", "raw": "pcm_s16le.raw", "channels": 2, "rate": 48000, "bits": 16, "flags": 4}
 ]}
JSON
write pcm
cat > noftyp.json <<'JSON'
{"ftyp": false, "tracks": [{"source": "h264_nobframes.mp4", "max_samples": 5}]}
JSON
write noftyp
# Video that starts half a second after its sound: an empty edit of 500 ms, then the media.
ff -i av.mp4 -itsoffset 0.5 -i av.mp4 -map 1:v -map 0:a -c copy late_video.mp4
# Damaged video timing, av.mp4's boxes patched in place: the video edit's media time set to
# 0x7FFFFFFF (past the track's media), or its only stts entry's delta set to 0 (every picture
# at one decoding time).
for damage in far_edit zero_delta; do
  python3 "$damage_tool" av.mp4 "$damage.mp4" "$damage"
done
# Damaged composition offsets and decoding times of h264_bframes.mp4 (mp4_damage.py says what
# each does): every picture 10^9 or 2^31 units early, the first one 2^31-1 late, every picture
# at one presentation time; pairs of pictures at one decoding time, the second half at one.
for damage in ctts_far ctts_min ctts_max ctts_cancel stts_pairs stts_zero_tail; do
  python3 "$damage_tool" h264_bframes.mp4 "$damage.mp4" "$damage"
done
# Damaged side tracks, which the reader lists without samples: av.mp4's sound with timescale 0
# or an stts count past its box, zel1.mp4's first metadata track with timescale 0; and
# av.mp4's video with timescale 0, which still refuses the file.
python3 "$damage_tool" av.mp4 sound_timescale0.mp4 timescale0
python3 "$damage_tool" av.mp4 sound_stts_past_box.mp4 stts_past_box
python3 "$damage_tool" zel1.mp4 meta_timescale0.mp4 timescale0 meta
python3 "$damage_tool" av.mp4 video_timescale0.mp4 timescale0 vide
# Sound timing that claims far more time than av.mp4's second of AAC plays: every delta a
# second, the last delta 2^32-1 units (24.8 h), the media header's timescale 1 (each unit 1024
# s), an empty edit of 10^6 s or of 1.5 s (either way after the last picture), the headers'
# durations left as they were. And a sound that starts half a second late, which is no damage.
python3 "$damage_tool" av.mp4 sound_deltas.mp4 deltas=48000
python3 "$damage_tool" av.mp4 sound_last_delta.mp4 last_delta=4294967295
python3 "$damage_tool" av.mp4 sound_timescale1.mp4 timescale=1
python3 "$damage_tool" av.mp4 sound_delay_far.mp4 delay=1000000
python3 "$damage_tool" av.mp4 sound_delay_past.mp4 delay=1.5
ff -i av.mp4 -itsoffset 0.5 -i av.mp4 -map 0:v -map 1:a -c copy late_sound.mp4
# Late starts that are no damage, as FFmpeg places them: av.mp4's second of video 5 s into
# 10 s of sound (after the pictures' own length plus a second, but before the sound ends), and
# av.mp4's sound 2 s late (1.978 s, its priming before) in a file with video tracks of 1 s and
# then 3 s (after the first video track has ended, before the second has).
ff -f lavfi -i "sine=f=440:r=48000" -t 10 -c:a aac -ac 1 sound10.mp4
ff -f lavfi -i "$video" -t 3 -c:v libx264 -g 15 -pix_fmt yuv420p video3.mp4
ff -itsoffset 5 -i av.mp4 -i sound10.mp4 -map 0:v -map 1:a -c copy video_late5.mp4
ff -i av.mp4 -i video3.mp4 -itsoffset 2 -i av.mp4 -map 0:v -map 1:v -map 2:a -c copy \
   sound_late_two_videos.mp4
# A 6.5 s clip with B-frames and AAC (195 pictures, 306 access units), and copies of it:
#   rate_1hz        the AudioSpecificConfig's explicit rate and the sample entry's rate 1 Hz, the
#                   last sound delta 2^32-1 units (24.8 h)
#   rate_none       the entry's rate 0, the configuration's 1 Hz, the media header's timescale 1
#                   (each unit 1024 s: 3.6 days); rate_none_last the same with that last delta
#   video_delay_far the video's empty edit 10^6 s (11.6 days) before its media
#   trim<MS>        one edit of MS ms from media time 0 on each track, as a trim without
#                   re-encoding writes it: 4000 (118 pictures in FFmpeg), 4066 (120: the last
#                   one shown is a B-frame whose later reference is decoded but not shown), 9000
#                   (longer than the media), 0 (a muxer's "the whole media")
ff -f lavfi -i "$video" -f lavfi -i "sine=f=440:r=48000" -t 6.5 -c:v libx264 -g 15 -bf 2 \
   -pix_fmt yuv420p -c:a aac -ac 2 bframes_av.mp4
damage_chain() {  # out source damage...: each damage on the result of the one before
  local out=$1 from=$2
  shift 2
  for d in "$@"; do
    python3 "$damage_tool" "$from" "$out.tmp.mp4" ${d/:/ }
    from=$out.step.mp4
    mv "$out.tmp.mp4" "$from"
  done
  mv "$from" "$out"
}
# Filler-data NAL units in front of one sample's own: 11 MiB in one unit, in sample 0 (the first
# key frame) or sample 100, and 2^20 units of one byte in sample 0 (FFmpeg decodes all three to
# bframes_av.mp4's pictures).
python3 "$clip_edit" bframes_av.mp4 filler0.mp4 filler=0:11534336
python3 "$clip_edit" bframes_av.mp4 filler100.mp4 filler=100:11534336
python3 "$clip_edit" bframes_av.mp4 tinyunits0.mp4 filler=0:1x1048576
# Short NAL length fields, whose start codes are longer than they are: bframes_av.mp4 with 2- and
# 3-byte lengths, and sample 0 grown past one read by 200 SEI units of 60,000 bytes after its
# own; a clip of slices of at most 250 bytes without x264's SEI with 1-byte lengths, and 42,000
# filler units of 255 bytes in front of its sample 0's own (FFmpeg decodes each to its source's
# pictures).
for n in 2 3; do
  python3 "$clip_edit" bframes_av.mp4 "len$n.mp4" "length_size=$n"
  python3 "$clip_edit" "len$n.mp4" "len${n}_sei0.mp4" sei=0:60000x200
done
ff -f lavfi -i "$video" -t 1 -c:v libx264 -g 15 -bf 2 -pix_fmt yuv420p \
   -x264-params slice-max-size=250 -bsf:v filter_units=remove_types=6 small_slices.mp4
python3 "$clip_edit" small_slices.mp4 len1.mp4 length_size=1
python3 "$clip_edit" len1.mp4 len1_filler0.mp4 filler=0:255x42000
damage_chain rate_1hz.mp4 bframes_av.mp4 asc_rate=1 entry_rate=1 last_delta=4294967295
damage_chain rate_none.mp4 bframes_av.mp4 entry_rate=0 asc_rate=1 timescale=1
damage_chain rate_none_last.mp4 rate_none.mp4 last_delta=4294967295
damage_chain video_delay_far.mp4 bframes_av.mp4 video_delay=1000000
for ms in 4000 4066 9000 0; do
  damage_chain "trim$ms.mp4" bframes_av.mp4 "edit=$ms" "edit=$ms:soun"
  # FFmpeg's pictures and sound frames of the trimmed copy: one line each.
  for s in v a; do
    ffmpeg -nostdin -v error -i "trim$ms.mp4" -map "0:$s" -f framecrc - | grep -v '^#' \
      > "trim$ms.$s.framecrc" || true
  done
done
# Trims that start between key frames, their pictures as FFmpeg decodes them (NAME.v.framecrc):
#   trimstart1200   bframes_av.mp4 as `ffmpeg -ss 1.2 -c copy` writes it: the pictures from the
#                   key frame at 1.0 s kept, each track's edit starting 1.2 s into its media
#   trimstart_nob   h264_nobframes.mp4 (no B-frames) with its edit moved to start 1.2 s in
ff -ss 1.2 -i bframes_av.mp4 -c copy trimstart1200.mp4
printf '{"tracks": [{"source": "h264_nobframes.mp4", "edit": {"media_time": 18432}}]}' \
  > trimstart_nob.json
write trimstart_nob
for f in trimstart1200 trimstart_nob; do
  ffmpeg -nostdin -v error -i "$f.mp4" -map 0:v -f framecrc - | grep -v '^#' > "$f.v.framecrc"
done

# FFmpeg's view of every file, made and written alike.
probe_packets() {  # file [ffprobe options]: every packet
  local f=$1
  shift
  ffprobe -v error "$@" -show_packets -show_entries packet=stream_index,pts,size,flags \
    -of compact=p=0:nk=0 "$f"
}
for f in h264_bframes h264_nobframes hevc ntsc aac_mono aac_stereo aac_51 av \
         zel1 layout moovlast pcm noftyp late_video late_sound far_edit zero_delta \
         ctts_far ctts_min ctts_max ctts_cancel stts_pairs stts_zero_tail; do
  probe_packets "$f.mp4" > "$f.packets.txt" 2>/dev/null
  ffprobe -v error -show_streams \
    -show_entries stream=index,codec_type,codec_tag_string,width,height,channels,sample_rate,time_base,nb_frames \
    -of compact=p=0:nk=0 "$f.mp4" > "$f.streams.txt" 2>/dev/null
done
# The damaged files' references. FFmpeg 5.1 keeps the far edit and discards every picture; the
# reader passes over it, as FFmpeg plays the video track with -ignore_editlist. FFmpeg keeps the
# deltas of 0 (all pictures at one time); the reader gives them the time the header leaves,
# which for this file is the undamaged delta: the source's own times.
{
  probe_packets far_edit.mp4 -ignore_editlist 1 | grep '^stream_index=0|'  # the video
  probe_packets far_edit.mp4 | grep -v '^stream_index=0|'  # the sound keeps its edit
} > far_edit.packets.txt
probe_packets av.mp4 > zero_delta.packets.txt
# FFmpeg too finds the offset of 2^31-1 invalid ("CTTS invalid") and shows every picture at its
# decoding time; the reader does the same with all four damaged offset tables, while FFmpeg
# keeps the others and puts every picture hours before the timeline (or all at one time).
for damage in ctts_far ctts_min ctts_cancel; do
  cp ctts_max.packets.txt "$damage.packets.txt"
done
# The deltas of 0 get back the source's own times: the pairs share the delta before them, and
# the second half takes what the header's duration leaves.
for damage in stts_pairs stts_zero_tail; do
  probe_packets h264_bframes.mp4 > "$damage.packets.txt"
done
# The damaged sound's times are av.mp4's: its access units one after the other from the start.
for damage in sound_deltas sound_last_delta sound_timescale1 sound_delay_far sound_delay_past; do
  probe_packets av.mp4 > "$damage.packets.txt"
  cp av.streams.txt "$damage.streams.txt"
done
echo "$stamp" > stamp
