"""Disk faults injected into a program: libzorvane_fault_injection.so, preloaded, fails the N-th write, sync or
rename of the files whose path matches a pattern with a chosen errno (or kills the process there), as a disk
does. ctest gives its path in ZORVANE_FAULT_LIBRARY.

A Fault is the environment of one run: the files, the calls, the point and the error. Counting can wait for an
arm file, so that a sweep numbers the calls of the one step it tries; the count so far and a trace of every
counted call are kept in files of the fault's own directory."""

import os
import shutil
import tempfile

LIBRARY_VARIABLE = "ZORVANE_FAULT_LIBRARY"

# The calls the library can fail, by the names its settings take.
WRITES = ("write", "pwrite", "writev", "pwritev", "fwrite", "fflush")
SYNCS = ("fsync", "fdatasync")
RENAMES = ("rename",)
ALL_CALLS = WRITES + SYNCS + RENAMES


def library_path():
    """The preloaded library ctest names; a missing one is a broken test set-up, not a skip."""
    path = os.environ.get(LIBRARY_VARIABLE, "")
    if not path or not os.path.isfile(path):
        raise RuntimeError("%s does not name the fault-injection library (%r)" % (LIBRARY_VARIABLE, path))
    return path


class Fault:
    """patterns: shell patterns of the paths watched ('*' matches '/' too); calls: names from ALL_CALLS;
    nth: the first counted call that fails (0: none, the run only counts); repeat: how many fail from there
    (0: every later one); error: "EIO", "ENOSPC", "EROFS", a number, or "kill"; armed: count from the start,
    or only once arm() was called."""

    def __init__(self, patterns, calls=ALL_CALLS, nth=0, repeat=1, error="EIO", armed=True):
        self.directory = tempfile.mkdtemp(prefix="zorvane-fault-")
        self.patterns = list(patterns)
        self.calls = list(calls)
        self.nth = nth
        self.repeat = repeat
        self.error = error
        self.armed = armed

    @property
    def arm_path(self):
        return os.path.join(self.directory, "armed")

    @property
    def count_path(self):
        return os.path.join(self.directory, "count")

    @property
    def trace_path(self):
        return os.path.join(self.directory, "trace")

    def env(self):
        """The variables that preload the library with this fault."""
        variables = {
            "LD_PRELOAD": library_path(),
            "ZORVANE_FAULT_PATTERN": ":".join(self.patterns),
            "ZORVANE_FAULT_CALLS": ",".join(self.calls),
            "ZORVANE_FAULT_NTH": str(self.nth),
            "ZORVANE_FAULT_REPEAT": str(self.repeat),
            "ZORVANE_FAULT_ERRNO": str(self.error),
            "ZORVANE_FAULT_COUNT": self.count_path,
            "ZORVANE_FAULT_TRACE": self.trace_path,
        }
        if not self.armed:
            variables["ZORVANE_FAULT_ARM"] = self.arm_path
        return variables

    def arm(self):
        """Counting starts at the next watched call."""
        with open(self.arm_path, "w"):
            pass

    def count(self):
        """How many watched calls were counted so far."""
        try:
            with open(self.count_path) as f:
                return int(f.read().strip() or 0)
        except FileNotFoundError:
            return 0

    def trace(self):
        """The counted calls so far: (number, call, path, failed)."""
        try:
            with open(self.trace_path) as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            return []
        calls = []
        for line in lines:
            number, call, rest = line.split(" ", 2)
            failed = rest.endswith(" failed")
            calls.append((int(number), call, rest[:-len(" failed")] if failed else rest, failed))
        return calls

    def failed(self):
        """Whether the fault was met: a call failed (or the kill was sent)."""
        return self.nth > 0 and self.count() >= self.nth

    def cleanup(self):
        shutil.rmtree(self.directory, ignore_errors=True)


def sweep_points(total, most=40):
    """The fault points 1..total to try, every one up to `most`, else `most` of them spread evenly with the
    first and the last among them."""
    if total <= most:
        return list(range(1, total + 1))
    step = (total - 1) / (most - 1)
    return sorted({1 + round(i * step) for i in range(most)})
