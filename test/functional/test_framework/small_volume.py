"""A small file system of a test's own (a tmpfs) to fill to its last byte. Mounting needs root; where the file
system cannot be mounted the test is skipped with the reason."""

import errno
import os
import shutil
import subprocess
import tempfile


def mount_tmpfs(test, size, prefix):
    """Mounts a tmpfs of `size` (as mount takes it, "96m") on a new directory and returns the directory; the
    test case unmounts and removes it at its end, and skips itself where mounting is not possible."""
    if os.geteuid() != 0:
        test.skipTest("mounting a tmpfs needs root")
    mountpoint = tempfile.mkdtemp(prefix=prefix)
    test.addCleanup(shutil.rmtree, mountpoint, True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%s,mode=0700" % size, "tmpfs", mountpoint],
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if mounted.returncode != 0:
        test.skipTest("cannot mount a tmpfs: %s" % mounted.stdout.strip())
    test.addCleanup(subprocess.run, ["umount", "-l", mountpoint])
    return mountpoint


def free_bytes(path):
    st = os.statvfs(path)
    return st.f_bavail * st.f_frsize


def fill(path, slack=0):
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
