#!/usr/bin/env bash
# Draws the splash picture: the program's name on a dark gradient with a band of shaded blocks,
# as a progressive 263 x 161 JPEG with three 8-bit components. Needs ImageMagick and the DejaVu
# fonts.
#
#     tools/make_splash.sh [output file]      (default: assets/splash/splash.jpg)
set -euo pipefail

out=${1:-"$(dirname "$0")/../assets/splash/splash.jpg"}
width=263
height=161

# The band: columns of blocks that get lighter from left to right, like a shade ramp in text art.
band=()
for ((i = 0; i < 27; i++)); do
    x=$((11 + i * 9))
    level=$((40 + i * 7))
    band+=(-fill "rgb($((level / 3)),$((level / 2)),$level)" -draw "rectangle $x,104 $((x + 7)),119")
done

convert -size ${width}x${height} gradient:'#101848'-'#5a1e6e' \
    "${band[@]}" \
    -gravity north -font DejaVu-Sans-Bold -pointsize 24 \
    -fill '#080818' -annotate +3+38 'TORVView Vantle' \
    -fill '#f0f0ff' -annotate +1+36 'TORVView Vantle' \
    -font DejaVu-Sans -pointsize 11 -fill '#b8b8e0' \
    -annotate +1+72 'text art  -  pictures  -  modules' \
    -fill '#8888b8' -annotate +1+132 'loading ...' \
    -colorspace sRGB -type TrueColor -strip \
    -sampling-factor 1x1 -quality 92 -interlace Plane \
    "jpg:$out"
