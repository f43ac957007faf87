#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and checks what a Linux desktop sees of it: the files
# and nothing else, the launcher, the AppStream data, our file types and their default
# application, and the manual page.
#
#   check_install.sh <build folder> <scratch folder> <source folder>
#
# The installed tree stays in <scratch folder>/root for the tests that run the installed program.
set -euo pipefail

build=$1
scratch=$2
source_dir=$3
root=$scratch/root
usr=$root/usr

source "$(dirname "$0")/checks.sh"
fresh_folder "$scratch"
DESTDIR=$root cmake --install "$build" --prefix /usr >"$scratch/install.log" ||
    { cat "$scratch/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }

# --- the tree: exactly these files, with these modes -------------------------------------------
hicolor_sizes=(16 22 24 32 48 64 128 256)
expected=(
    usr/bin/torvview
    usr/lib/torvview/modules/torvview-movies.so
    usr/share/applications/torvview.desktop
    usr/share/doc/torvview/changelog.gz
    usr/share/doc/torvview/copyright
    usr/share/icons/hicolor/scalable/apps/torvview.svg
    usr/share/man/man1/torvview.1.gz
    usr/share/metainfo/io.github.torvview.vantle.metainfo.xml
    usr/share/mime/packages/torvview.xml
)
for size in "${hicolor_sizes[@]}"; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/torvview.png")
done
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | sort) &&
    pass "installed files" || fail "installed files differ from the expected list (< expected, > installed)"

[ -x "$usr/bin/torvview" ] && pass "program is executable" || fail "usr/bin/torvview is not executable"
for file in "${expected[@]:1}"; do
    mode=$(stat -c %a "$root/$file")
    [ "$mode" = 644 ] || fail "$file has mode $mode, not 644"
done

# The program finds everything it needs inside itself or, for movies, in its module, which it
# looks for from its own folder: no run path, and the read-only data names neither the source nor
# the build folder.
for file in usr/bin/torvview usr/lib/torvview/modules/torvview-movies.so; do
    if readelf -d "$root/$file" | grep -Eq 'R(UN)?PATH'; then
        fail "$file keeps a run path: $(readelf -d "$root/$file" | grep -E 'R(UN)?PATH')"
    else
        pass "$file has no run path"
    fi
    for folder in "$(realpath "$source_dir")" "$(realpath "$build")"; do
        if readelf -p .rodata "$root/$file" 2>/dev/null | grep -qF "$folder"; then
            fail "the data of $file names $folder"
        fi
    done
done

# Each PNG is as large as its folder says.
for size in "${hicolor_sizes[@]}"; do
    png=$usr/share/icons/hicolor/${size}x${size}/apps/torvview.png
    actual=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
    [ "$actual" = "${size}x${size}" ] || fail "icon in ${size}x${size} is $actual"
done
grep -q '<svg' "$usr/share/icons/hicolor/scalable/apps/torvview.svg" || fail "scalable icon is not an SVG"

# --- launcher and AppStream data ---------------------------------------------------------------
desktop=$usr/share/applications/torvview.desktop
if output=$(desktop-file-validate "$desktop" 2>&1) && ! grep -Eq 'error|warning' <<<"$output"; then
    pass "desktop-file-validate ($(grep -c 'hint:' <<<"$output" || true) hints)"
else
    fail "desktop-file-validate: $output"
fi
for line in 'Name=TORVView Vantle' 'Exec=torvview %f' 'Icon=torvview' 'Terminal=false' 'Type=Application'; do
    grep -qxF "$line" "$desktop" || fail "desktop entry lacks '$line'"
done
for key in GenericName Comment Categories Keywords MimeType; do
    grep -q "^$key=." "$desktop" || fail "desktop entry lacks $key"
done
mime_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' ')
for type in text/x-ansi text/x-diz text/x-nfo text/plain image/png image/jpeg image/gif image/bmp \
    image/tiff audio/x-mod audio/x-xm audio/x-it audio/x-s3m; do
    grep -qw "$type" <<<"$mime_types" || fail "desktop entry does not list $type"
done
for type in video/x-msvideo video/mpeg audio/mpeg audio/x-wav audio/vnd.wave; do
    grep -qw "$type" <<<"$mime_types" && fail "desktop entry lists $type, which the command line does not open"
done
# Packs open only as folders in the browser's tree: started with one, the program ends silently.
for type in application/zip application/x-lha application/x-lzh-compressed application/vnd.rar \
    application/x-rar application/x-7z-compressed application/x-tar application/x-compressed-tar \
    application/x-bzip-compressed-tar application/x-xz-compressed-tar application/x-zstd-compressed-tar; do
    grep -qw "$type" <<<"$mime_types" && fail "desktop entry lists $type, a pack, which the command line does not open"
done

metainfo=$usr/share/metainfo/io.github.torvview.vantle.metainfo.xml
if output=$(appstreamcli validate --no-net "$metainfo" 2>&1); then
    pass "appstreamcli validate"
else
    fail "appstreamcli validate: $output"
fi
grep -q '<launchable type="desktop-id">torvview.desktop</launchable>' "$metainfo" ||
    fail "AppStream data does not launch torvview.desktop"
grep -q '@PROJECT_VERSION@' "$metainfo" && fail "AppStream data still holds @PROJECT_VERSION@"
grep -q '<screenshot' "$metainfo" && fail "AppStream data has screenshots"
grep -q '<project_license>BSD-2-Clause</project_license>' "$metainfo" ||
    fail "AppStream data does not give BSD-2-Clause as the project's licence"

# --- licence: the copyright file says what LICENSE says -------------------------------------------
# Our files are BSD-2-Clause with the text of LICENSE in a stand-alone paragraph; the fonts keep
# their CC BY-SA 4.0.
if output=$(python3 - "$usr/share/doc/torvview/copyright" "$source_dir/LICENSE" <<'EOF'
import re, sys
paragraphs = [p for p in re.split(r"\n\s*\n", open(sys.argv[1], encoding="utf-8").read()) if p.strip()]
def fields(paragraph):
    found, key = {}, None
    for line in paragraph.split("\n"):
        if line[:1] in (" ", "\t") and key:
            found[key].append(line[1:])
        else:
            key, _, value = line.partition(":")
            found[key] = [value.strip()]
    return found
parsed = [fields(p) for p in paragraphs]
problems = []
files = {f["Files"][0]: f for f in parsed if "Files" in f}
if files.get("*", {}).get("License", [""])[0] != "BSD-2-Clause":
    problems.append("Files: * is not License: BSD-2-Clause")
if files.get("assets/fonts/*", {}).get("License", [""])[0] != "CC-BY-SA-4.0":
    problems.append("Files: assets/fonts/* is not License: CC-BY-SA-4.0")
alone = [f["License"] for f in parsed if "Files" not in f and f.get("License", [""])[0] == "BSD-2-Clause"]
licence = open(sys.argv[2], encoding="utf-8").read().split("\n")
start = next(i for i, line in enumerate(licence) if line.startswith("Redistribution"))
expected = " ".join(" ".join(licence[start:]).split())
if len(alone) != 1:
    problems.append("%d stand-alone License: BSD-2-Clause paragraphs" % len(alone))
elif " ".join(" ".join(l for l in alone[0][1:] if l != ".").split()) != expected:
    problems.append("the BSD-2-Clause paragraph differs from LICENSE")
print("; ".join(problems))
sys.exit(1 if problems else 0)
EOF
); then
    pass "copyright: our files BSD-2-Clause as in LICENSE, the fonts CC-BY-SA-4.0"
else
    fail "copyright: $output"
fi

# --- file types: our MIME package, and our launcher as their application -----------------------
# A private home and configuration, so nothing of this machine's user settings counts; no
# desktop session, so xdg-mime asks the shared MIME database through `mimetype`.
home=$scratch/home
mkdir -p "$home/config" "$home/data" "$home/config-dirs" "$scratch/files"
output=$(update-mime-database "$usr/share/mime" 2>&1) || fail "update-mime-database: $output"
output=$(update-desktop-database "$usr/share/applications" 2>&1) || fail "update-desktop-database: $output"
xdg() {
    env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u KDE_FULL_SESSION \
        -u GNOME_DESKTOP_SESSION_ID -u XDG_MENU_PREFIX HOME="$home" XDG_CONFIG_HOME="$home/config" \
        XDG_CONFIG_DIRS="$home/config-dirs" XDG_DATA_HOME="$home/data" XDG_DATA_DIRS="$data_dirs" \
        xdg-mime "$@"
}
printf '\033[0;1;36mTORV\033[0m\r\n\xdb\xdb\xb2\xb1\xb0\r\n' >"$scratch/files/sample.ans"
printf 'TORVView Vantle 0.1\r\n(c) the art scene\r\n' >"$scratch/files/file_id.diz"
cp "$scratch/files/file_id.diz" "$scratch/files/FILE_ID.DIZ"
printf 'Release notes\r\n' >"$scratch/files/release.nfo"

expect() {  # expect <what> <wanted> <actual>
    [ "$3" = "$2" ] && pass "$1: $3" || fail "$1: '$3', not '$2'"
}
data_dirs=$usr/share
expect "type of sample.ans" text/x-ansi "$(xdg query filetype "$scratch/files/sample.ans")"
expect "type of file_id.diz" text/x-diz "$(xdg query filetype "$scratch/files/file_id.diz")"
expect "type of FILE_ID.DIZ" text/x-diz "$(xdg query filetype "$scratch/files/FILE_ID.DIZ")"
for type in $mime_types; do
    expect "default for $type" torvview.desktop "$(xdg query default "$type")"
done

# Beside the system's database our types still win, and it knows the others we list.
data_dirs=$usr/share:/usr/share
expect "type of sample.ans beside the system's types" text/x-ansi "$(xdg query filetype "$scratch/files/sample.ans")"
expect "type of file_id.diz beside the system's types" text/x-diz "$(xdg query filetype "$scratch/files/file_id.diz")"
expect "type of release.nfo" text/x-nfo "$(xdg query filetype "$scratch/files/release.nfo")"
for type in text/x-ansi text/x-diz; do
    parents=$(grep -h "^$type " "$usr/share/mime/subclasses" || true)
    expect "parent of $type" "$type text/plain" "$parents"
done

# --- the manual page ---------------------------------------------------------------------------
page=$usr/share/man/man1/torvview.1.gz
gzip -t "$page" || fail "manual page is not a gzip file"
if warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) &&
    [ -z "$warnings" ]; then
    pass "man -l renders the page without warnings"
else
    fail "man -l: $warnings"
fi
text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | col -b)
for heading in NAME SYNOPSIS DESCRIPTION MODES 'FILE TYPES' FILES 'EXIT STATUS'; do
    grep -qx "$heading" <<<"$text" || fail "manual page has no $heading section"
done
grep -qF '$XDG_DATA_HOME/torvview/engine-XXXXXXXXXXXX/bassmod.dll' <<<"$text" ||
    fail "manual page does not name the data folder"
grep -q '@PROJECT_VERSION@' <<<"$text" && fail "manual page still holds @PROJECT_VERSION@"
zcat "$usr/share/doc/torvview/changelog.gz" | grep -q '@[A-Z_]*@' &&
    fail "change log still holds a placeholder"

finish installation
