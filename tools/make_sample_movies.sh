#!/usr/bin/env bash
# Makes the sample movie and audio clip with ffmpeg, from its own test sources, so that the browser
# has every kind of file to show in samples/:
#   samples/torv_movie.mpg  four seconds of a moving test pattern with a rising tone (MPEG-1, 160x120, 25 fps)
#   samples/torv_clip.mp3   three seconds of three tones (mono MP3)
#   tools/make_sample_movies.sh [output folder]      (default: samples)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-samples}
mkdir -p "$out"
# Bit-exact output without metadata, so that the files are the same wherever they are made.
common=(-nostdin -hide_banner -loglevel error -y)
exact=(-fflags +bitexact -flags:v +bitexact -flags:a +bitexact -map_metadata -1)

# The sound steps up an octave each second: 220, 440, 880 and 1760 Hz. The system stream starts
# its clock at 0 (no mux preload): the media framework on Debian 12 cannot seek in one that does
# not. Without a preload the muxer reports buffer underflows of its model decoder, which are
# harmless here, so only fatal errors are shown.
ffmpeg "${common[@]}" -loglevel fatal \
    -f lavfi -i "testsrc=size=160x120:rate=25:duration=4" \
    -f lavfi -i "aevalsrc=0.4*sin(2*PI*220*pow(2\,floor(t))*t):sample_rate=44100:duration=4" \
    -c:v mpeg1video -b:v 160k -c:a mp2 -b:a 64k -ac 1 \
    -muxpreload 0 -muxdelay 0 "${exact[@]}" \
    "$out/torv_movie.mpg"

# C, E, G: one second each.
ffmpeg "${common[@]}" \
    -f lavfi -i "aevalsrc=0.4*sin(2*PI*if(lt(t\,1)\,261.63\,if(lt(t\,2)\,329.63\,392))*t):sample_rate=44100:duration=3" \
    -c:a libmp3lame -b:a 48k -ac 1 "${exact[@]}" \
    "$out/torv_clip.mp3"

ls -l "$out/torv_movie.mpg" "$out/torv_clip.mp3"
