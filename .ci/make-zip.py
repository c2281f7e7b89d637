#!/usr/bin/env python3
"""Zips a folder so that the same files give the same zip, byte for byte.

    .ci/make-zip.py ZIP FOLDER

Entries in sorted order, every one with the same time (SOURCE_DATE_EPOCH, or
1980-01-01 when unset) and fixed permissions, deflated; the zip names the folder
itself as its one top-level entry.
"""
import os
import sys
import time
import zipfile

zip_name, folder = sys.argv[1], sys.argv[2]
epoch = int(os.environ.get("SOURCE_DATE_EPOCH", "315532800"))
stamp = time.gmtime(max(epoch, 315532800))[:6]  # zip times start in 1980
base = os.path.dirname(os.path.abspath(folder))
paths = []
for root, dirs, files in os.walk(folder):
    for name in dirs:
        paths.append(os.path.join(root, name) + os.sep)
    for name in files:
        paths.append(os.path.join(root, name))
paths.append(os.path.abspath(folder) + os.sep)


def entry_name(path):
    return os.path.relpath(path, base).replace(os.sep, "/") + ("/" if path.endswith(os.sep) else "")


with zipfile.ZipFile(zip_name, "w") as z:
    for path in sorted(paths, key=entry_name):
        info = zipfile.ZipInfo(entry_name(path), date_time=stamp)
        info.create_system = 3  # Unix, so that the permissions below count
        if path.endswith(os.sep):
            info.external_attr = (0o40755 << 16) | 0x10
            z.writestr(info, b"")
        else:
            info.external_attr = 0o100644 << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as f:
                z.writestr(info, f.read(), compresslevel=9)
