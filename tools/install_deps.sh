#!/usr/bin/env bash
# Installs every Debian 12 package the project needs to build, run and test.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config python3
    # toolkit, sound, pictures, fonts, modules
    qt6-base-dev qt6-qpa-plugins libxcb1-dev
    # a Wayland session: the toolkit's plugin, the client library that sees whether a compositor answers
    qt6-wayland libwayland-dev
    libopenmpt-dev libtiff-dev libpng-dev libfreetype-dev zlib1g-dev
    # art packs read in place: zip, lha, rar, 7z, tar
    libarchive-dev
    # movies and clips: GStreamer, its picture on X, its plugins
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-x
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
    gstreamer1.0-plugins-ugly gstreamer1.0-libav
    # sample movies and test fixtures
    ffmpeg
    # font source for the generated text-art font
    fonts-pc python3-freetype
    # tests: unit, benchmarks, sound server, virtual display, window manager, input, screenshots
    googletest libgtest-dev libbenchmark-dev
    # the reference player the player's CPU time is measured against (tools/cpu_compare.sh)
    openmpt123
    pulseaudio pulseaudio-utils libpulse-dev
    xvfb openbox xdotool xclip x11-utils x11-apps imagemagick libxtst-dev
    # a headless Wayland compositor with its screenshot client, for the splash on Wayland
    weston
    # the reference decoders the picture tests compare with: libjpeg's djpeg, Pillow
    libjpeg-turbo-progs python3-pil
    # a CPU hog beside end-to-end tests whose timing must hold on a loaded machine
    stress-ng
    # desktop integration: validators, file types, manual pages, the Debian package and its checks
    desktop-file-utils appstream lintian xdg-utils libfile-mimeinfo-perl shared-mime-info man-db
    groff-base dpkg-dev file binutils
    # sanitizer and fuzzer builds
    clang libclang-rt-dev
    procps
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    # Another apt run on the machine holds the lock for a while: wait for it rather than fail.
    "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y \
        --no-install-recommends "${missing[@]}"
fi
