#!/usr/bin/env python3
"""The code's boundaries, checked on the source tree, the built test programs and the product's
object files:
- a room of platform/ includes only itself and the rooms below it;
- the text-art files include each other without a circle;
- outside platform/sys/ nothing reads from a pack but through the one opener (sources.h), and only
  the folder tree's listing includes the pack reader;
- the scope includes nothing of the buffer ring;
- no product source file is over 500 lines;
- no symbol is defined in two of the product's translation units;
- the programs that need no sound server or movie framework do not link one.
Usage: check_structure.py <source dir> [<built program>...] [--objects <object file>...]"""
import re
import subprocess
import sys
from pathlib import Path

ROOMS = ["core", "sys", "codecs", "draw", "ui", "media"]  # lowest first
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def includes(path):
    return INCLUDE.findall(path.read_text(errors="replace"))


def room_of_include(including_room, name):
    if name.startswith("platform/"):
        parts = name.split("/")
        return parts[1] if len(parts) > 2 else None
    return including_room  # a bare name is a file of the same room


def platform_faults(source):
    faults = []
    platform = source / "platform"
    for path in sorted(platform.glob("*/**/*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        room = path.relative_to(platform).parts[0]
        if room not in ROOMS:
            faults.append(f"{path.relative_to(source)}: not in a known room")
            continue
        for name in includes(path):
            target = room_of_include(room, name)
            if target is None:
                faults.append(f"{path.relative_to(source)}: includes {name}, which is in no room")
            elif target not in ROOMS:
                continue  # not a platform header
            elif ROOMS.index(target) > ROOMS.index(room):
                faults.append(f"{path.relative_to(source)}: room {room} includes {name} of the higher room {target}")
    for path in sorted(platform.glob("*.*")):
        if path.suffix in (".h", ".cpp"):
            faults.append(f"{path.relative_to(source)}: platform code outside a room")
    return faults


def circles(folder, prefix):
    """Circles among the files of one folder, counting a .cpp and its .h as one unit."""
    graph = {}
    for path in folder.glob("*.[ch]*"):
        unit = path.stem
        for name in includes(path):
            if name.startswith(prefix):
                name = name[len(prefix):]
            if "/" in name:
                continue
            other = Path(name).stem
            if other != unit and (folder / name).exists():
                graph.setdefault(unit, set()).add(other)
    found, state = [], {}

    def visit(unit, trail):
        state[unit] = "open"
        for other in sorted(graph.get(unit, ())):
            if state.get(other) == "open":
                found.append(" -> ".join(trail[trail.index(other):] + [other]))
            elif other not in state:
                visit(other, trail + [other])
        state[unit] = "done"

    for unit in sorted(graph):
        if unit not in state:
            visit(unit, [unit])
    return found


PRODUCT = ["app", "shell", "modplay", "textart", "browser", "platform"]
SOURCE_SUFFIXES = (".h", ".cpp", ".c")
MAX_LINES = 500
PACK_READER = "platform/sys/packs.h"
PACK_READS = re.compile(r"\b(ReadPackFile|ReadPackMemory)\s*\(")
# Besides the pack reader's own room, the one listing that lists packs for the folder tree.
PACK_READER_INCLUDERS = ["platform/ui/folder_listing.cpp"]


def product_files(source):
    for folder in PRODUCT:
        for path in sorted((source / folder).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES:
                yield path


def include_path(source, path, name):
    """An include as a path from the source root: a bare name is a file beside the includer."""
    if "/" in name and (source / name).exists():
        return name
    return (path.parent / name).relative_to(source).as_posix()


def without_comments(text):
    return re.sub(r"//[^\n]*|/\*.*?\*/", "", text, flags=re.S)


def pack_faults(source):
    faults = []
    for path in product_files(source):
        relative = path.relative_to(source).as_posix()
        if relative.startswith("platform/sys/"):
            continue
        if PACK_READS.search(without_comments(path.read_text(errors="replace"))):
            faults.append(f"{relative}: reads from a pack without the opener (platform/sys/sources.h)")
        if relative not in PACK_READER_INCLUDERS and any(
            include_path(source, path, name) == PACK_READER for name in includes(path)
        ):
            faults.append(f"{relative}: includes the pack reader, which only the folder tree's listing may")
    return faults


def scope_faults(source):
    faults = []
    for path in sorted((source / "modplay").glob("scope.*")):
        for name in includes(path):
            if Path(include_path(source, path, name)).stem == "sound_ring":
                faults.append(f"{path.relative_to(source)}: the scope includes the ring's {name}")
    return faults


def size_faults(source):
    faults = []
    for path in product_files(source):
        lines = len(path.read_text(errors="replace").splitlines())
        if lines > MAX_LINES:
            faults.append(f"{path.relative_to(source)}: {lines} lines, more than {MAX_LINES}")
    return faults


def defined_symbols(objects):
    """Each strong global symbol the object files define, with the files that define it. Inline
    functions, templates and inline variables are weak or unique, and may stand in many."""
    defined = {}
    for path in objects:
        listing = subprocess.run(["nm", "--defined-only", "--extern-only", path], capture_output=True, text=True)
        for line in listing.stdout.splitlines():
            parts = line.split()
            if len(parts) != 3 or parts[1] not in "TDBRG":
                continue
            defined.setdefault(parts[2], set()).add(path)
    return defined


def symbol_faults(objects):
    faults = []
    for symbol, paths in sorted(defined_symbols(objects).items()):
        if len(paths) < 2:
            continue
        name = subprocess.run(["c++filt", symbol], capture_output=True, text=True).stdout.strip() or symbol
        units = ", ".join(sorted(Path(p).name.removesuffix(".o") for p in paths))
        faults.append(f"{name}: defined in {len(paths)} translation units ({units})")
    return faults


def link_faults(programs):
    faults = []
    for program in programs:
        libraries = subprocess.run(["ldd", program], capture_output=True, text=True).stdout
        for library in ("libpulse", "libgstreamer"):
            if library in libraries:
                faults.append(f"{program}: links {library}")
    return faults


def main():
    source = Path(sys.argv[1])
    arguments = sys.argv[2:]
    split = arguments.index("--objects") if "--objects" in arguments else len(arguments)
    programs, objects = arguments[:split], arguments[split + 1:]
    faults = platform_faults(source)
    faults += [f"textart/: include circle {c}" for c in circles(source / "textart", "textart/")]
    faults += pack_faults(source)
    faults += scope_faults(source)
    faults += size_faults(source)
    faults += symbol_faults(objects)
    faults += link_faults(programs)
    for fault in faults:
        print(fault)
    print(f"structure: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
