"""Runs of one wallet call under a disk fault: a funded wallet's data directory made once, a copy of it for
each run, the call with the fault armed just before it, the node's end (it stops by itself when the fault
was met, or is stopped), and a restart without the fault to look at what the wallet kept."""

import os
import shutil
import tempfile
import time

from .daemon import Daemon, RpcError
from .faults import Fault
from .addresses import key_hash_address
from .util import BLOCK_SPACING, mine_spaced
from .volumes import log_outside

# The wallet's files in a node's network data directory: the wallet file and the database log.
WALLET_FILES = ["*/regtest/wallet.dat", "*/regtest/database/*"]
NODE_ARGS = ["-keypool=3", "-algo=sha256d", "-listenonion=0", "-connect=0"]
# What a node says when a write of its wallet's files failed and it stops.
STOP_TEXT = "Failed to write to the wallet database ("
# An address of nobody's wallet: a payment there is known only to the wallet that sent it.
FOREIGN_ADDRESSES = [key_hash_address(bytes([2]) + bytes([n]) * 32) for n in (7, 8)]


def funded_datadir(add_cleanup, binary, blocks=12):
    """The data directory of a stopped wallet node that mined blocks (every coinbase but the last few
    mature); add_cleanup (a test class's addClassCleanup) removes it."""
    node = Daemon(binary, wallet=True, extra_args=NODE_ARGS)
    add_cleanup(node.cleanup)
    node.start(timeout=60)
    mine_spaced(node, int(time.time()) - (blocks + 10) * BLOCK_SPACING, blocks)
    if node.stop() != 0:
        raise AssertionError("unclean stop: %r" % node.stderr)
    return node.datadir


def wallet_writes_of(test, binary, base, method, *params):
    """How many writes, syncs and renames of the wallet's files one call makes on a copy of base, counted
    from just before the call until the node's stop; the call must succeed."""
    return wallet_write_counts(test, binary, base, method, *params)[1]


def wallet_write_counts(test, binary, base, method, *params):
    """The writes, syncs and renames of the wallet's files of one call on a copy of base, counted from just
    before the call: (until its answer, until the node's stop). The call must succeed."""
    counting = Fault(WALLET_FILES, nth=0, armed=False)
    run = FaultRun(test, binary, base, counting)
    test.assertEqual(run.call(method, *params)[0], "ok")
    in_call = counting.count()
    run.end()
    total = counting.count()
    test.assertGreater(in_call, 0)
    return in_call, total


class FaultRun:
    """A node on a copy of the data directory base (in datadir, an empty or missing directory, else a new
    temporary one), started with the fault and NODE_ARGS plus extra_args; call() runs one call with the fault
    armed before it. With log_elsewhere its debug.log lies outside datadir (see volumes.log_outside)."""

    def __init__(self, test, binary, base, fault, datadir=None, log_elsewhere=False, extra_args=()):
        self.test = test
        self.fault = fault
        self.datadir = datadir or tempfile.mkdtemp(prefix="zorvane-fault-run-")
        shutil.copytree(base, self.datadir, dirs_exist_ok=True)
        self.node = Daemon(binary, datadir=self.datadir, wallet=True, extra_args=NODE_ARGS + list(extra_args))
        test.addCleanup(shutil.rmtree, self.datadir, True)
        test.addCleanup(self.node.cleanup)
        test.addCleanup(fault.cleanup)
        if log_elsewhere:
            os.remove(self.node.log_path)
            log_outside(test, self.node.chaindir)
        self.node.start(timeout=60, env=fault.env())

    def call(self, method, *params, timeout=120):
        """("ok", result), ("error", RpcError) or ("lost", the error of a connection the node dropped)."""
        self.fault.arm()
        try:
            return "ok", self.node.rpc(method, *params, timeout=timeout)
        except RpcError as e:
            return "error", e
        except (OSError, ValueError) as e:
            return "lost", e

    def end(self, timeout=120):
        """The node's end: killed at the fault, or stopping by itself once a failed write was noted, or
        stopped here. Its exit status."""
        if self.fault.error == "kill" and self.fault.failed():
            return self.node.wait_exit(timeout=timeout)
        return self.node.stop(timeout=timeout)

    def stopped_naming_the_write(self):
        """Whether the node stopped in order with a failure status, saying once that a write of its wallet failed
        and which."""
        return (self.node.returncode == 1 and self.node.stderr.count("Error: " + STOP_TEXT) == 1 and
                "*** " + STOP_TEXT in self.node.log())

    def restart(self):
        """The node again, without the fault, once its start-up is done."""
        self.node.start(timeout=120)
        return self.node
