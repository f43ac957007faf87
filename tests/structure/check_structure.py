#!/usr/bin/env python3
"""The code's boundaries, checked on the source tree and the built test programs:
- a room of platform/ includes only itself and the rooms below it;
- the text-art files include each other without a circle;
- the programs that need no sound server or movie framework do not link one.
Usage: check_structure.py <source dir> [<built program>...]"""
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
    faults = platform_faults(source)
    faults += [f"textart/: include circle {c}" for c in circles(source / "textart", "textart/")]
    faults += link_faults(sys.argv[2:])
    for fault in faults:
        print(fault)
    print(f"structure: {len(faults)} fault(s)")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
