"""The free space of a file system, and a file that fills it."""

import errno
import os


def free_bytes(path):
    st = os.statvfs(path)
    return st.f_bavail * st.f_frsize


def fill(path, slack):
    """Writes path until the file system has no more than slack bytes left."""
    with open(path, "wb", buffering=0) as f:
        for size in (1 << 20, 1 << 12):
            chunk = b"\0" * size
            while free_bytes(os.path.dirname(path)) >= slack + size:
                try:
                    f.write(chunk)
                except OSError as e:
                    if e.errno != errno.ENOSPC:
                        raise
                    return
