#!/usr/bin/env python3
"""The test framework's fault-injection library on a program of its own (a Python child process): it fails
exactly the N-th watched call of matching files with the chosen errno, counts only after the arm file exists,
leaves other files and calls alone, and kills the process at the chosen call. Its journal gives, for every point
of a run, the tree a power cut leaves when names last only once their directory is synced, and when they last
in the order they changed."""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.faults import Fault, OrderedPowerCuts, PowerCuts, TreeBefore, sweep_points

# Writes three chunks to data/watched and one to data/other, syncs both, renames watched, and prints what each
# call gave: "ok" or the errno's name.
CHILD = r"""
import errno, os, sys
directory = sys.argv[1]
def step(name, call):
    try:
        call()
        print(name, "ok", flush=True)
    except OSError as e:
        print(name, errno.errorcode[e.errno], flush=True)
watched = os.open(os.path.join(directory, "watched"), os.O_WRONLY | os.O_CREAT)
other = os.open(os.path.join(directory, "other"), os.O_WRONLY | os.O_CREAT)
for i in range(3):
    step("write%d" % i, lambda: os.write(watched, b"x" * 10))
step("other", lambda: os.write(other, b"y"))
step("fsync", lambda: os.fsync(watched))
step("pwrite", lambda: os.pwrite(watched, b"z", 0))
step("rename", lambda: os.rename(os.path.join(directory, "watched"), os.path.join(directory, "watched.moved")))
"""

# Changes to the files of data/ with eight syncs, of files and directories.
JOURNAL_CHILD = r"""
import os, sys
data = sys.argv[1]
path = lambda *names: os.path.join(data, *names)
def sync_dir(*names):
    fd = os.open(path(*names), os.O_RDONLY | os.O_DIRECTORY)
    os.fsync(fd)
    os.close(fd)
new = os.open(path("new"), os.O_WRONLY | os.O_CREAT, 0o600)
os.write(new, b"one")
os.fsync(new)                                   # the new file's bytes, not its name
sync_dir()                                      # its name
os.write(new, b"two")
os.rename(path("kept"), path("kept.moved"))     # unsynced: the cut after the next sync keeps the old names
os.fsync(new)
os.rename(path("new"), path("old"))             # over a file there before the run
sync_dir()
os.close(new)
os.unlink(path("old"))
with open(path("other"), "ab") as f:            # created by fopen; the directory sync names it, empty
    f.write(b"unsynced")
sync_dir()
os.mkdir(path("sub"))
with open(path("sub", "inner"), "wb") as f:
    f.write(b"inner")
    f.flush()
    os.fsync(f.fileno())
sync_dir("sub")                                 # sub's names, but not sub itself
sync_dir()
"""

# The tree (relative path -> bytes, None for a directory) a cut leaves before JOURNAL_CHILD and after each sync.
BEFORE = {"old": b"before", "kept": b"kept"}
AFTER_SYNCS = [
    BEFORE,
    BEFORE,
    dict(BEFORE, new=b"one"),
    dict(BEFORE, new=b"onetwo"),
    {"old": b"onetwo", "kept.moved": b"kept"},
    {"kept.moved": b"kept", "other": b""},
    {"kept.moved": b"kept", "other": b""},
    {"kept.moved": b"kept", "other": b""},
    {"kept.moved": b"kept", "other": b"", "sub": None, "sub/inner": b"inner"},
]
# The same under an ordered metadata journal, after each change of names and each sync of a file: names last
# in the order they changed, directory syncs or not; bytes only once synced.
AFTER_ORDERED_CHANGES = [
    BEFORE,
    dict(BEFORE, new=b""),
    dict(BEFORE, new=b"one"),
    {"old": b"before", "kept.moved": b"kept", "new": b"one"},
    {"old": b"before", "kept.moved": b"kept", "new": b"onetwo"},
    {"old": b"onetwo", "kept.moved": b"kept"},
    {"kept.moved": b"kept"},
    {"kept.moved": b"kept", "other": b""},
    {"kept.moved": b"kept", "other": b"", "sub": None},
    {"kept.moved": b"kept", "other": b"", "sub": None, "sub/inner": b""},
    {"kept.moved": b"kept", "other": b"", "sub": None, "sub/inner": b"inner"},
]


def read_tree(root):
    tree = {}
    for directory, dirnames, filenames in os.walk(root):
        for name in dirnames:
            tree[os.path.relpath(os.path.join(directory, name), root)] = None
        for name in filenames:
            with open(os.path.join(directory, name), "rb") as f:
                tree[os.path.relpath(os.path.join(directory, name), root)] = f.read()
    return tree


class FaultInjectionTest(unittest.TestCase):
    def scratch(self):
        """A new directory, removed after the test."""
        directory = tempfile.mkdtemp(prefix="zorvane-fault-test-")
        self.addCleanup(shutil.rmtree, directory, True)
        return directory

    def run_child(self, fault, directory):
        self.addCleanup(fault.cleanup)
        result = subprocess.run([sys.executable, "-c", CHILD, directory], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=dict(os.environ, **fault.env()), timeout=60)
        return result, dict(line.split(" ", 1) for line in result.stdout.splitlines())

    def test_the_nth_watched_call_fails_with_the_chosen_error(self):
        # Each step of the child and the call it makes.
        steps_calls = {"write0": "write", "write1": "write", "write2": "write", "fsync": "fsync", "pwrite": "pwrite",
                       "rename": "rename"}
        cases = [
            # (nth, repeat, error, calls, the steps that fail)
            (0, 1, "EIO", None, {}),
            (2, 1, "EIO", None, {"write1": "EIO"}),
            (3, 2, "ENOSPC", None, {"write2": "ENOSPC", "fsync": "ENOSPC"}),
            (4, 0, "EROFS", None, {"fsync": "EROFS", "pwrite": "EROFS", "rename": "EROFS"}),
            (1, 1, "EIO", ["fsync", "fdatasync"], {"fsync": "EIO"}),
            (2, 1, "EIO", ["rename", "pwrite"], {"rename": "EIO"}),
        ]
        for nth, repeat, error, calls, failing in cases:
            with self.subTest(nth=nth, repeat=repeat, calls=calls):
                directory = self.scratch()
                fault = Fault(["*/watched*"], nth=nth, repeat=repeat, error=error,
                              **({"calls": calls} if calls else {}))
                result, steps = self.run_child(fault, directory)
                self.assertEqual(result.returncode, 0, result.stderr)
                for name in steps_calls:
                    self.assertEqual(steps[name], failing.get(name, "ok"), (name, result.stdout))
                self.assertEqual(steps["other"], "ok")
                counted = [name for name, call in steps_calls.items() if calls is None or call in calls]
                self.assertEqual(fault.count(), len(counted))
                failed = [number for number, _, _, was_failed in fault.trace() if was_failed]
                self.assertEqual(len(failed), len(failing))
                self.assertTrue(all(path.startswith(directory) for _, _, path, _ in fault.trace()))

    def test_counting_waits_for_the_arm_file(self):
        directory = self.scratch()
        fault = Fault(["*/watched*"], nth=1, armed=False)
        result, steps = self.run_child(fault, directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(all(value == "ok" for value in steps.values()), result.stdout)
        self.assertEqual(fault.count(), 0)

        directory = self.scratch()
        fault = Fault(["*/watched*"], nth=1, armed=False)
        fault.arm()
        result, steps = self.run_child(fault, directory)
        self.assertEqual(steps["write0"], "EIO")

    def test_a_kill_at_the_chosen_call(self):
        directory = self.scratch()
        fault = Fault(["*/watched*"], nth=4, error="kill")
        result, steps = self.run_child(fault, directory)
        self.assertEqual(result.returncode, -signal.SIGKILL)
        self.assertEqual(list(steps), ["write0", "write1", "write2", "other"])
        with open(os.path.join(directory, "watched"), "rb") as f:
            self.assertEqual(f.read(), b"x" * 30)

    def test_the_journal_gives_what_a_power_cut_leaves_under_either_name_model(self):
        directory = self.scratch()
        data = os.path.join(directory, "data")
        os.mkdir(data)
        for name, contents in BEFORE.items():
            with open(os.path.join(data, name), "wb") as f:
                f.write(contents)
        before = TreeBefore(data, os.path.join(directory, "before"))
        # Failing and counting stay as they were beside the journal: the third write fails.
        fault = Fault([data, data + "/*"], nth=3, calls=["write"], journal=True)
        self.addCleanup(fault.cleanup)
        result = subprocess.run([sys.executable, "-c", JOURNAL_CHILD, data], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=dict(os.environ, **fault.env()), timeout=60)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("Errno 5", result.stderr)
        self.assertEqual(fault.count(), 3)

        fault = Fault([data, data + "/*"], journal=True)
        self.addCleanup(fault.cleanup)
        shutil.rmtree(data)
        shutil.copytree(before.copy, data)
        before = TreeBefore(data, os.path.join(directory, "before2"))
        result = subprocess.run([sys.executable, "-c", JOURNAL_CHILD, data], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, env=dict(os.environ, **fault.env()), timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        journal = fault.journal()
        self.assertEqual([e.op for e in journal.entries if e.op in ("create", "rename", "unlink", "gone")],
                         ["create", "rename", "rename", "gone", "unlink", "gone", "create", "create", "create"])
        for model, cuts, trees in (("strict", PowerCuts(before, journal), AFTER_SYNCS),
                                   ("ordered", OrderedPowerCuts(before, journal), AFTER_ORDERED_CHANGES)):
            points = [0] + cuts.points()
            self.assertEqual(len(points), len(trees), model)
            for point, expected in zip(points, trees):
                with self.subTest(model=model, point=point):
                    target = os.path.join(directory, "%s%d" % (model, point))
                    cuts.build(point, target)
                    self.assertEqual(read_tree(target), expected)

    def test_sweep_points(self):
        self.assertEqual(sweep_points(3), [1, 2, 3])
        points = sweep_points(1000, most=10)
        self.assertEqual((points[0], points[-1], len(points)), (1, 1000, 10))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
