"""Disk faults injected into a program: libzorvane_fault_injection.so, preloaded, fails the N-th write, sync or
rename of the files whose path matches a pattern with a chosen errno (or kills the process there), as a disk
does. ctest gives its path in ZORVANE_FAULT_LIBRARY.

A Fault is the environment of one run: the files, the calls, the point and the error. Counting can wait for an
arm file, so that a sweep numbers the calls of the one step it tries; the count so far and a trace of every
counted call are kept in files of the fault's own directory.

With a journal the library also records every sync of a matching file (with its bytes) or directory (with its
names) and every creation and removal of a matching name. TreeBefore, taken before the run, and the Journal
after it give PowerCuts: the tree a power cut at any point of the run leaves under strict rules, where a file
keeps only the bytes of its last sync and a new, moved or removed name lasts only once its directory was
synced after it changed."""

import os
import shutil
import stat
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

    def __init__(self, patterns, calls=ALL_CALLS, nth=0, repeat=1, error="EIO", armed=True, journal=False):
        self.directory = tempfile.mkdtemp(prefix="zorvane-fault-")
        self.patterns = list(patterns)
        self.calls = list(calls)
        self.nth = nth
        self.repeat = repeat
        self.error = error
        self.armed = armed
        self.keeps_journal = journal
        if journal:
            os.mkdir(self.journal_path)

    @property
    def arm_path(self):
        return os.path.join(self.directory, "armed")

    @property
    def count_path(self):
        return os.path.join(self.directory, "count")

    @property
    def trace_path(self):
        return os.path.join(self.directory, "trace")

    @property
    def journal_path(self):
        return os.path.join(self.directory, "journal")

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
        if self.keeps_journal:
            variables["ZORVANE_FAULT_JOURNAL"] = self.journal_path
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

    def journal(self):
        """What the journal holds so far (a Fault made with journal=True)."""
        return Journal(self.journal_path)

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


class Entry:
    """One line of the journal: its number, what happened (sync, dirsync, create, unlink, rename, gone), the
    inode, the kind of a created name ("d" or "f", else None) and the path (for a rename "old\tnew")."""

    def __init__(self, line):
        number, self.op, ino, rest = line.split(" ", 3)
        self.number, self.ino = int(number), int(ino)
        self.kind = None
        if self.op == "create":
            self.kind, rest = rest.split(" ", 1)
        self.path = rest

    def __repr__(self):
        return "%d %s %s" % (self.number, self.op, self.path)


class Journal:
    """The journal a Fault kept: its entries in the order of their numbers, and the files beside them (the
    bytes of a synced file, the names of a synced directory)."""

    def __init__(self, directory):
        self.directory = directory
        try:
            with open(os.path.join(directory, "journal"), encoding="utf-8", errors="surrogateescape") as f:
                lines = f.read().splitlines()
        except FileNotFoundError:
            lines = []
        self.entries = sorted((Entry(line) for line in lines if line), key=lambda entry: entry.number)

    def blob(self, entry):
        return os.path.join(self.directory, str(entry.number))

    def names(self, entry):
        """The names a dirsync entry saw: (name, inode, "d", "f" or "o")."""
        with open(self.blob(entry), encoding="utf-8", errors="surrogateescape") as f:
            for line in f.read().splitlines():
                ino, kind, name = line.split(" ", 2)
                yield name, int(ino), kind

    def syncs(self):
        """The entries after which a power cut leaves something new: the syncs of files and directories."""
        return [entry for entry in self.entries if entry.op in ("sync", "dirsync")]


def copy_sparse(source, target, chunk=1 << 20):
    """Copies source to target, leaving holes where the bytes are zeros (block files are mostly unwritten)."""
    with open(source, "rb") as f, open(target, "wb") as out:
        zeros = bytes(chunk)
        while True:
            data = f.read(chunk)
            if not data:
                break
            if data == zeros[:len(data)]:
                out.seek(len(data), os.SEEK_CUR)
            else:
                out.write(data)
        out.truncate()


class _Inode:
    """One file or directory as a power cut leaves it: a file's bytes (a path holding them, None for none),
    a directory's names (name -> _Inode)."""

    def __init__(self, kind, source=None):
        self.kind = kind
        self.source = source
        self.names = {}


class TreeBefore:
    """A copy of the directory tree root taken before a run, with the inode of every name in it: what every
    file and directory is before the run's first journal entry."""

    def __init__(self, root, copy):
        self.root = os.path.realpath(root)
        self.copy = copy
        shutil.copytree(self.root, copy, symlinks=True)
        self.root_ino = os.lstat(self.root).st_ino
        # relative path -> (inode, kind)
        self.paths = {"": (self.root_ino, "d")}
        for directory, dirnames, filenames in os.walk(self.root):
            for name in dirnames + filenames:
                path = os.path.join(directory, name)
                st = os.lstat(path)
                kind = "d" if stat.S_ISDIR(st.st_mode) else "f" if stat.S_ISREG(st.st_mode) else "o"
                self.paths[os.path.relpath(path, self.root)] = (st.st_ino, kind)

    def inodes(self):
        """inode -> _Inode of every file and directory, each directory with its names."""
        inodes = {}
        for path, (ino, kind) in self.paths.items():
            if kind != "o":
                inodes[ino] = _Inode(kind, os.path.join(self.copy, path) if kind == "f" else None)
        for path, (ino, kind) in self.paths.items():
            if path and kind != "o":
                parent = self.paths[os.path.dirname(path)][0]
                inodes[parent].names[os.path.basename(path)] = inodes[ino]
        return inodes


class PowerCuts:
    """The trees a power cut leaves at the points of a run under strict rules: every file with the bytes of its
    last sync (as before the run when it had none; empty when it was made in the run), every directory with
    the names of its last sync, each naming the file or directory that had that inode then."""

    def __init__(self, before, journal):
        self.before = before
        self.journal = journal

    def points(self):
        """The numbers of the entries after which a cut leaves a tree unlike the one before."""
        return [entry.number for entry in self.journal.syncs()]

    def build(self, point, target):
        """Makes target (missing or empty) the tree a cut just after entry `point` leaves."""
        inodes = self.before.inodes()
        gone = {}

        def current(ino, kind):
            node = inodes.get(ino) or gone.get(ino)
            if node is None or node.kind != kind:
                node = inodes[ino] = _Inode(kind)
            return node

        for entry in self.journal.entries:
            if entry.number > point:
                break
            if entry.op == "create":
                gone.pop(entry.ino, None)
                inodes[entry.ino] = _Inode(entry.kind)
            elif entry.op == "gone":
                if entry.ino in inodes:
                    gone[entry.ino] = inodes.pop(entry.ino)
            elif entry.op == "sync":
                current(entry.ino, "f").source = self.journal.blob(entry)
            elif entry.op == "dirsync":
                current(entry.ino, "d").names = {name: current(ino, kind)
                                                 for name, ino, kind in self.journal.names(entry) if kind != "o"}
        os.makedirs(target, exist_ok=True)
        self._write(inodes[self.before.root_ino], target)

    def _write(self, directory, path):
        for name, node in directory.names.items():
            child = os.path.join(path, name)
            if node.kind == "d":
                os.mkdir(child)
                self._write(node, child)
            elif node.source is None:
                open(child, "wb").close()
            else:
                copy_sparse(node.source, child)
                os.chmod(child, stat.S_IMODE(os.stat(node.source).st_mode) | stat.S_IRUSR | stat.S_IWUSR)


class OrderedPowerCuts(PowerCuts):
    """The trees a power cut leaves under an ordered metadata journal: every creation, removal and rename up to
    the cut lasts and none after it, whatever directory syncs there were; every file has the bytes of its last
    sync (as before the run when it had none; empty when it was made in the run)."""

    NAME_CHANGES = ("create", "unlink", "rename")

    def points(self):
        """The numbers of the entries after which a cut leaves a tree unlike the one before: each change of
        names and each sync of a file."""
        return [entry.number for entry in self.journal.entries if entry.op in self.NAME_CHANGES + ("sync",)]

    def build(self, point, target):
        inodes = self.before.inodes()
        root = inodes[self.before.root_ino]

        def parent_and_name(path):
            directory = root
            parts = os.path.relpath(path, self.before.root).split(os.sep)
            for part in parts[:-1]:
                directory = directory.names[part]
            return directory, parts[-1]

        for entry in self.journal.entries:
            if entry.number > point:
                break
            if entry.op == "create":
                directory, name = parent_and_name(entry.path)
                directory.names[name] = inodes[entry.ino] = _Inode(entry.kind)
            elif entry.op == "unlink":
                directory, name = parent_and_name(entry.path)
                directory.names.pop(name, None)
            elif entry.op == "rename":
                old, new = entry.path.split("\t")
                directory, name = parent_and_name(old)
                node = directory.names.pop(name)
                directory, name = parent_and_name(new)
                directory.names[name] = node
            elif entry.op == "sync":
                node = inodes.get(entry.ino)
                if node is None or node.kind != "f":
                    node = inodes[entry.ino] = _Inode("f")
                node.source = self.journal.blob(entry)
        os.makedirs(target, exist_ok=True)
        self._write(root, target)
