#!/usr/bin/env bash
# Makes the seed corpora of the fuzz targets from our own fixtures and generated files:
#   tools/make_fuzz_seeds.sh <fuzz build folder> <corpus folder>
# Writes <corpus>/{ansi,font,picture,module,pack}. The ANSI seeds start with the target's font choice.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
corpus=$2
mkdir -p "$corpus"/{ansi,font,picture,module,pack}

# Text art: the fixtures and samples, each once with each font, and a few sequences on their own.
i=0
for file in tests/fixtures/textart/*.ans samples/*.ans; do
    [ -f "$file" ] || continue
    { printf '\x00'; cat "$file"; } > "$corpus/ansi/file-$i-vga"
    { printf '\x01'; cat "$file"; } > "$corpus/ansi/file-$i-oem"
    i=$((i + 1))
done
printf '\x00\033[1;33;44mbright\033[0m\r\n\033[10;70Hend\033[s\033[2J\033[u\xdd\xde\t\x1a' > "$corpus/ansi/sequences"
printf '\x01\033[5;7;31;42m\xdb\xdd\xde\033[A\033[B\033[C\033[D\033[K' > "$corpus/ansi/fallback"
# A page that ends in a SAUCE record with two comment lines, and one whose record counts more.
python3 - "$corpus/ansi" <<'EOF'
import struct, sys
def record(comments):
    fields = b"SAUCE00" + b"Title \xb0\xb1\xb2".ljust(35) + b"Author".ljust(20) + b"Group".ljust(20) + b"19960812"
    fields += struct.pack("<IBBHHHHBB", 6, 1, 1, 80, 25, 0, 0, comments, 1) + b"IBM VGA".ljust(22, b"\0")
    return fields
block = b"COMNT" + b"first line".ljust(64) + b"second line".ljust(64)
open(sys.argv[1] + "/sauce", "wb").write(b"\x00\033[1mpage\r\n\x1a" + block + record(2))
open(sys.argv[1] + "/sauce-count", "wb").write(b"\x00page\x1a" + block + record(200))
EOF

# Fonts: the generated raster font files.
cp assets/fonts/*.fon "$corpus/font/"

# Pictures: one small picture in each format and variant the loader reads.
src="$corpus/picture/source.ppm"
printf 'P6\n7 5\n255\n' > "$src"
head -c 105 /dev/urandom >> "$src"
convert "$src" "$corpus/picture/plain.png"
convert "$src" -alpha set -channel A -evaluate set 50% "$corpus/picture/alpha.png"
convert "$src" -interlace PNG "$corpus/picture/interlaced.png"
convert "$src" "$corpus/picture/plain.jpg"
convert "$src" -interlace JPEG "$corpus/picture/progressive.jpg"
convert "$src" "$corpus/picture/plain.gif"
convert "$src" -interlace GIF "$corpus/picture/interlaced.gif"
convert "$src" BMP3:"$corpus/picture/plain.bmp"
convert "$src" -colors 8 BMP2:"$corpus/picture/os2.bmp"
convert "$src" -resize 16x16! "$corpus/picture/icon.ico"
convert "$src" -compress LZW "$corpus/picture/lzw.tif"
convert "$src" -compress JPEG "$corpus/picture/jpeg.tif"
convert "$src" -compress None "$corpus/picture/plain.tif"
rm "$src"

# Modules: one of each format from the tests' module writer.
"$build/make_module_seeds" "$corpus/module"

# Packs: each format libarchive writes, and zips with hostile names and flags, from the tests' writer.
"$build/make_pack_seeds" "$corpus/pack"
