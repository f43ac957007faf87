#!/usr/bin/env bash
# Builds the Debian package with CPack and checks it: its control data, its files, lintian.
# With TORV_DEB_INSTALL=1 (as root, on a throwaway machine such as CI) it also installs the package
# with dpkg -i, checks the installed program and the caches the triggers refresh, and removes it.
#
#   check_package.sh <build folder> <scratch folder> [<source folder> <viewer end-to-end test program>]
set -euo pipefail

build=$1
scratch=$2
source_dir=${3:-}
viewer_test=${4:-}

source "$(dirname "$0")/checks.sh"
fresh_folder "$scratch"
(cd "$build" && cpack -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1) ||
    { cat "$scratch/cpack.log" >&2; echo "FAIL: cpack -G DEB" >&2; exit 1; }
debs=("$scratch"/torvview_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "FAIL: cpack made no single torvview_*.deb" >&2; exit 1; }
deb=${debs[0]}
echo "package: $deb"

# --- control data -------------------------------------------------------------------------------
info=$(dpkg-deb -I "$deb")
echo "$info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = torvview ] || fail "Package is '$(field Package)'"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
[ "$(field Section)" = graphics ] || fail "Section is '$(field Section)'"
grep -Eq '^.+ <[^@ ]+@[^@ ]+\.[a-z]+>$' <<<"$(field Maintainer)" || fail "Maintainer is '$(field Maintainer)'"
description=$(field Description)
[ "$(head -1 <<<"$description")" = "viewer and player for art-scene files" ] || fail "Description summary: $(head -1 <<<"$description")"
[ "$(wc -l <<<"$description")" -gt 3 ] || fail "Description has no long text"
# Dependencies computed from the program's libraries, plus what it opens at run time.
depends=$(field Depends)
depends_names=$(tr ',|' '\n\n' <<<"$depends" | awk '{print $1}')
for package in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libgstreamer1.0-0 \
    libgstreamer-plugins-base1.0-0 libtiff6 libpng16-16 libfreetype6 libopenmpt0 qt6-qpa-plugins qt6-wayland \
    libwayland-client0; do
    grep -qxF "$package" <<<"$depends_names" || fail "Depends lacks $package: $depends"
done
grep -q '(>= ' <<<"$depends" && pass "versioned library dependencies from dpkg-shlibdeps" ||
    fail "Depends has no versions from dpkg-shlibdeps: $depends"
# The desktop, MIME, icon and manual page caches are refreshed by the triggers of the packages
# that own them, so there are no maintainer scripts.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$scripts" = "control md5sums " ] && pass "control files: $scripts" || fail "control files: $scripts"

# --- files --------------------------------------------------------------------------------------
contents=$(dpkg-deb -c "$deb")
echo "$contents"
files=$(awk '$1 !~ /^d/ {print $6}' <<<"$contents" | sort)
expected="./usr/bin/torvview
./usr/lib/torvview/modules/torvview-movies.so
./usr/share/applications/torvview.desktop
./usr/share/doc/torvview/changelog.gz
./usr/share/doc/torvview/copyright
./usr/share/icons/hicolor/128x128/apps/torvview.png
./usr/share/icons/hicolor/16x16/apps/torvview.png
./usr/share/icons/hicolor/22x22/apps/torvview.png
./usr/share/icons/hicolor/24x24/apps/torvview.png
./usr/share/icons/hicolor/256x256/apps/torvview.png
./usr/share/icons/hicolor/32x32/apps/torvview.png
./usr/share/icons/hicolor/48x48/apps/torvview.png
./usr/share/icons/hicolor/64x64/apps/torvview.png
./usr/share/icons/hicolor/scalable/apps/torvview.svg
./usr/share/man/man1/torvview.1.gz
./usr/share/metainfo/io.github.torvview.vantle.metainfo.xml
./usr/share/mime/packages/torvview.xml"
diff <(echo "$expected") <(echo "$files") && pass "package files" || fail "package files differ (< expected, > packaged)"
awk '$2 != "root/root" {print "FAIL: owner " $2 " of " $6; bad=1} END {exit bad}' <<<"$contents" ||
    fail "files not owned by root"
grep -q '^-rwxr-xr-x .* \./usr/bin/torvview$' <<<"$contents" || fail "usr/bin/torvview is not mode 0755"
mkdir -p "$scratch/unpacked"
dpkg-deb -x "$deb" "$scratch/unpacked"
file "$scratch/unpacked/usr/bin/torvview" | grep -q ', stripped' || fail "the packaged program is not stripped"
file "$scratch/unpacked/usr/lib/torvview/modules/torvview-movies.so" | grep -q ', stripped' ||
    fail "the packaged movie module is not stripped"
grep -q '^-rw-r--r-- .* \./usr/lib/torvview/modules/torvview-movies.so$' <<<"$contents" ||
    fail "usr/lib/torvview/modules/torvview-movies.so is not mode 0644"

# --- lintian ------------------------------------------------------------------------------------
lintian_output=$(lintian --fail-on error,warning --display-info "$deb" 2>&1) && lintian_ok=1 || lintian_ok=0
echo "lintian said:"
echo "${lintian_output:-(nothing)}"
[ "$lintian_ok" = 1 ] && pass "lintian reports no errors or warnings" || fail "lintian reports errors or warnings"

# --- install, use, remove -----------------------------------------------------------------------
if [ "${TORV_DEB_INSTALL:-0}" = 1 ]; then
    [ "$(id -u)" -eq 0 ] || { echo "FAIL: TORV_DEB_INSTALL=1 needs root" >&2; exit 1; }
    dpkg -s torvview >/dev/null 2>&1 && { echo "FAIL: a torvview package is installed already" >&2; exit 1; }
    trap 'dpkg -r torvview >/dev/null 2>&1 || true' EXIT
    plain_before=$(xdg-mime query default text/plain)
    DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" && pass "dpkg -i" || fail "dpkg -i"
    # Plain text still opens in what opened it before.
    plain_after=$(xdg-mime query default text/plain)
    [ "$plain_after" = "$plain_before" ] && pass "default for text/plain unchanged: '$plain_after'" ||
        fail "default for text/plain is '$plain_after' after dpkg -i, was '$plain_before'"
    # A file of a type the program does not show ends it silently, with exit code 0.
    mkdir -m 700 "$scratch/home"
    (cd "$scratch/home" && QT_QPA_PLATFORM=offscreen HOME=$scratch/home XDG_DATA_HOME=$scratch/home/data \
        XDG_RUNTIME_DIR=$scratch/home /usr/bin/torvview x.zip) && pass "/usr/bin/torvview x.zip ends with 0" ||
        fail "/usr/bin/torvview x.zip ended with $?"
    # The triggers refreshed the system's caches.
    grep -q 'text/x-ansi=.*torvview.desktop' /usr/share/applications/mimeinfo.cache ||
        fail "the desktop database does not name torvview.desktop for text/x-ansi"
    [ -f /usr/share/mime/text/x-ansi.xml ] || fail "the MIME database does not know text/x-ansi"
    # Slim container images tell dpkg to leave manual pages out.
    if grep -qs '^path-exclude.*/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
        echo "note: this system's dpkg leaves manual pages out; man torvview not tried"
    else
        man -w torvview >/dev/null 2>&1 || fail "man does not find torvview"
    fi
    if [ -n "$viewer_test" ]; then
        (cd "$scratch/home" && TORV_BINARY=/usr/bin/torvview TORV_SOURCE_DIR=$source_dir "$viewer_test" \
            --gtest_filter='*WindowShowsThePageAndClosingItEndsTheProgram*') &&
            pass "the installed program shows the sample page" || fail "the installed program's viewer"
    fi
    dpkg -r torvview && pass "dpkg -r" || fail "dpkg -r"
    trap - EXIT
    [ ! -e /usr/bin/torvview ] || fail "/usr/bin/torvview is still there after dpkg -r"
    [ ! -e /usr/share/mime/text/x-ansi.xml ] || fail "the MIME database still knows text/x-ansi after dpkg -r"
else
    echo "note: dpkg -i / dpkg -r not tried (set TORV_DEB_INSTALL=1 as root on a throwaway machine)"
fi

finish package
