#!/usr/bin/env python3
"""Runs one shard of zorvane-bench's benchmarks once each (CI only checks that they run): every
`count`-th benchmark of the program's list from `index` on, so that the shards run side by side. The
benchmarks in BY_HAND_ONLY are left out: making their fixtures takes minutes."""

import re
import subprocess
import sys

BY_HAND_ONLY = {"SyncFilledChain/filled_blocks:160/real_time"}


def escape(name):
    """The name as a literal in the program's filter, a POSIX extended expression: re.escape would
    also escape characters such as "-", which that syntax refuses, and the program then runs nothing."""
    return re.sub(r"([.^$|()\[\]{}*+?\\])", r"\\\1", name)


def main():
    program, index, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    names = subprocess.run([program, "--benchmark_list_tests"], check=True, stdout=subprocess.PIPE,
                           text=True).stdout.split()
    names = [name for name in names if name not in BY_HAND_ONLY]
    mine = names[index::count]
    if not mine:
        return 0
    pattern = "^(" + "|".join(escape(name) for name in mine) + ")$"
    return subprocess.call([program, "--benchmark_min_time=0.001", "--benchmark_filter=" + pattern])


if __name__ == "__main__":
    sys.exit(main())
