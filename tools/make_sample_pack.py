#!/usr/bin/env python3
"""Packs the sample page and picture into a zip, so the browser's samples show a pack as a folder.

The entries are deflated, stamped with one fixed time and fixed permissions, in a fixed order, so
the pack is the same wherever it is made from the same samples (and the same zlib).

    tools/make_sample_pack.py [samples folder] [output file]
        (defaults: samples, samples/torv_pack.zip)
"""

import os
import sys
import zipfile

# (name inside the pack, file in the samples folder)
ENTRIES = [
    ("torv.ans", "torv.ans"),
    ("pictures/torv.png", "torv.png"),
]
STAMP = (2024, 1, 1, 0, 0, 0)


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    samples = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "samples")
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(samples, "torv_pack.zip")
    with zipfile.ZipFile(output, "w") as pack:
        for name, source in ENTRIES:
            with open(os.path.join(samples, source), "rb") as f:
                data = f.read()
            info = zipfile.ZipInfo(name, date_time=STAMP)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 3  # Unix, so the permissions below are read as such
            info.external_attr = 0o100644 << 16
            pack.writestr(info, data, compresslevel=9)
    print(output)


if __name__ == "__main__":
    main()
