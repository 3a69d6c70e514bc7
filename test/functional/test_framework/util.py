"""Small helpers of the functional tests."""

import os
import signal
import socket
import time
from decimal import Decimal


def loopback(port):
    """The text of a loopback endpoint."""
    return "127.0.0.1:%d" % port


def free_port():
    """A loopback port nothing listens on at the moment."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_in_slices(process, done, timeout, slice_seconds=0.001):
    """Lets the process (a Popen) run only in slices of a few milliseconds between SIGSTOPs until done(),
    asked while it is stopped, holds: it cannot get far past that point however slow the asking is. Leaves
    it stopped; False if it ended first."""
    deadline = time.monotonic() + timeout
    process.send_signal(signal.SIGSTOP)
    while not done():
        if process.poll() is not None:
            return False
        if time.monotonic() > deadline:
            raise AssertionError("not reached within %s seconds" % timeout)
        process.send_signal(signal.SIGCONT)
        time.sleep(slice_seconds)
        process.send_signal(signal.SIGSTOP)
    return True


def resident_bytes(pid):
    """The resident set size of the process."""
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmRSS for process %d" % pid)


def processes_with_argument(matches):
    """The ids of the processes one of whose command-line arguments (bytes) matches; any process, not only the
    test's children."""
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                arguments = f.read().split(b"\0")
        except OSError:
            continue
        if any(matches(argument) for argument in arguments):
            pids.append(int(entry))
    return pids


def kill_processes(pids):
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def wait_until(predicate, timeout=10, interval=0.02):
    """Polls predicate until it holds; its last answer."""
    deadline = time.monotonic() + timeout
    while True:
        if predicate():
            return True
        if time.monotonic() > deadline:
            return False
        time.sleep(interval)


# Seconds between the blocks mine_spaced makes: the block spacing, so the difficulty stays low.
BLOCK_SPACING = 160


def mine_spaced(node, clock, count):
    """Mines count blocks on node, its mock clock a block spacing further before each; the last clock."""
    for _ in range(count):
        clock += BLOCK_SPACING
        node.rpc("setmocktime", clock)
        node.rpc("generate", 1, timeout=120)
    return clock


def amount(value):
    """A JSON number from the RPC as an exact Decimal (through its shortest text, not the binary float)."""
    return Decimal(str(value))


def wait_masternode_sync_finished(nodes, timeout=60):
    """Waits until every node's masternode synchronisation has finished (stage 999); AssertionError
    when one does not within timeout seconds."""
    for node in nodes:
        if not wait_until(lambda: node.rpc("mnsync", "status")["AssetID"] == 999, timeout=timeout):
            raise AssertionError("the masternode synchronisation never finished")
