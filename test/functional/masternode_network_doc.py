#!/usr/bin/env python3
"""doc/masternode_network.md run as it is written: its "sh" blocks, in order, as one bash script from a stand-in
for the repository's root (the programs they name linked where scripts/build puts them), stopping at the first
command that fails. The run makes a controller and two masternodes of zorvane-testnet-node, starts both from
the controller's masternode.conf and stops them all; the test reads what the commands printed: both starts
successful, both entries enabled in the controller's list, both masternodes started. The document's ports are
fixed, so the test runs in a network namespace of its own (root only); without one it is skipped (status 77)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.documents import (kill_processes_under, processes_under, read_document, repository_stand_in,
                                      shell_blocks)
from test_framework.gui_harness import SKIP_STATUS, read
from test_framework.private_network import enter_private_network

DOCUMENT = "doc/masternode_network.md"
PROGRAMS = {}  # set from the command line: path in the document -> program built for the test
# The whole run: some tens of seconds of mining and a few of syncing, on a busy machine several times that.
RUN_TIMEOUT = 600
NETWORK = os.path.join("data", "mnnet")
NODES = ("controller", "mn1", "mn2")
LOG_TAIL = 4000


class MasternodeNetworkDocumentTest(unittest.TestCase):
    def setUp(self):
        self.root = repository_stand_in(PROGRAMS)
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.addCleanup(kill_processes_under, self.root)

    def run_document(self):
        """The document's commands under bash's -e, -u and pipefail, with each command traced to standard error:
        their standard output (the nodes started in the background write nothing there)."""
        blocks = shell_blocks(read_document(DOCUMENT))
        self.assertGreater(len(blocks), 5, "the command blocks of " + DOCUMENT)
        script = "set -euo pipefail -x\n" + "\n".join(blocks)
        out = tempfile.TemporaryFile(mode="w+")
        err = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        try:
            status = subprocess.run(["bash", "-c", script], cwd=self.root, env=dict(os.environ, PWD=self.root),
                                    stdin=subprocess.DEVNULL, stdout=out, stderr=err, timeout=RUN_TIMEOUT).returncode
        except subprocess.TimeoutExpired:
            status = "timed out after %d s" % RUN_TIMEOUT
        out.seek(0)
        err.seek(0)
        printed, trace = out.read(), err.read()
        if status != 0:
            logs = "".join("---- %s ----\n%s\n" % (node, read(os.path.join(self.root, NETWORK, node, "regtest",
                                                                            "debug.log"))[-LOG_TAIL:])
                           for node in NODES)
            self.fail("%s: status %s\n---- output ----\n%s\n---- trace ----\n%s\n%s" %
                      (DOCUMENT, status, printed[-LOG_TAIL:], trace[-LOG_TAIL:], logs))
        return printed

    def test_the_document_runs_a_masternode_network(self):
        printed = self.run_document()
        self.assertEqual(printed.count('"result": "successful"'), 2, printed)
        self.assertNotIn('"result": "failed"', printed)
        # list-conf names the two entries of masternode.conf; the controller's list holds both, enabled.
        self.assertEqual(printed.count('"alias": "mn'), 4, printed)
        self.assertGreaterEqual(printed.count('": "ENABLED"'), 2, printed)
        self.assertEqual(printed.count('"status": "Masternode successfully started"'), 2, printed)
        with open(os.path.join(self.root, NETWORK, "collaterals.txt"), encoding="ascii") as f:
            self.assertEqual(len(f.read().split()), 2)
        # The document's last step stops every node it started.
        self.assertEqual(processes_under(self.root), [])


def main():
    PROGRAMS["build/test/harness/zorvane-testnet-node"] = sys.argv.pop(1)
    PROGRAMS["build/src/tools/zorvane-cli"] = sys.argv.pop(1)
    reason = enter_private_network()
    if reason is not None:
        print("SKIP: " + reason)
        sys.exit(SKIP_STATUS)
    unittest.main(verbosity=2)


if __name__ == "__main__":
    main()
