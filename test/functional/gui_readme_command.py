#!/usr/bin/env python3
"""The README's graphical command run as the README writes it, from a stand-in for the repository's root with
its data/ directory: once its start-up is done, the program listens on the two ports the README names, and on
loopback addresses alone, as the README says. The command takes the regtest network's fixed ports, so the test
runs in a network namespace of its own (root only), on a virtual X server; without root, xvfb-run or xdotool
it is skipped (status 77)."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.documents import kill_processes_under, read_document, repository_stand_in
from test_framework.gui_harness import READY_LINE, SKIP_STATUS, program_env, read, run_tests_under_xvfb
from test_framework.listening_sockets import is_loopback, listening_endpoints
from test_framework.private_network import enter_private_network
from test_framework.util import wait_until

ZORVANE_QT = None  # set from the command line
PROGRAM_PATH = "build/src/zorvane-qt"
COMMAND = re.compile(r"`(%s [^`]+)`" % re.escape(PROGRAM_PATH))
PORTS = re.compile(r"listens for peers on port (\d+) and for JSON-RPC on port (\d+), on the loopback addresses only")


class ReadmeCommandTest(unittest.TestCase):
    def setUp(self):
        # Lines joined: a sentence or a command may wrap.
        readme = " ".join(read_document("README.md").split())
        commands = COMMAND.findall(readme)
        self.assertEqual(len(commands), 1, "the README's graphical command: %r" % commands)
        self.command = commands[0]
        ports = PORTS.search(readme)
        self.assertIsNotNone(ports, "the README's sentence on the ports the node listens on")
        self.ports = {int(port) for port in ports.groups()}
        self.root = repository_stand_in({PROGRAM_PATH: ZORVANE_QT})
        self.addCleanup(shutil.rmtree, self.root, ignore_errors=True)
        self.addCleanup(kill_processes_under, self.root)
        # As scripts/run-main leaves it, or "mkdir data" on a fresh clone.
        os.mkdir(os.path.join(self.root, "data"))
        self.home = tempfile.mkdtemp(prefix="zorvane-qt-home-")
        self.addCleanup(shutil.rmtree, self.home, ignore_errors=True)

    def test_the_graphical_command_listens_where_the_readme_says(self):
        env = dict(program_env(self.home), PWD=self.root)
        out = tempfile.TemporaryFile(mode="w+")
        self.addCleanup(out.close)
        process = subprocess.Popen(["bash", "-c", "exec " + self.command], cwd=self.root, env=env, stdout=out,
                                   stderr=subprocess.STDOUT, text=True)
        self.addCleanup(process.wait)
        self.addCleanup(process.kill)
        log_path = os.path.join(self.root, "data", "regtest", "debug.log")
        ready = wait_until(lambda: READY_LINE in read(log_path) or process.poll() is not None, 180)
        out.seek(0)
        self.assertTrue(ready and process.poll() is None,
                        "%s did not start (status %s): %s\n%s" % (self.command, process.poll(), out.read(),
                                                                  read(log_path)[-3000:]))
        endpoints = listening_endpoints(process.pid)
        described = "%s listens on %s" % (self.command, ", ".join("%s:%d" % endpoint for endpoint in endpoints))
        self.assertEqual({port for _, port in endpoints}, self.ports, described)
        self.assertTrue(all(is_loopback(address) for address, _ in endpoints), described)


def main():
    global ZORVANE_QT
    ZORVANE_QT = sys.argv[1]
    # Entered before the virtual X server starts, so that it and the program share the namespace.
    if "ZORVANE_GUI_FBDIR" not in os.environ:
        reason = enter_private_network()
        if reason is not None:
            print("SKIP: " + reason)
            sys.exit(SKIP_STATUS)
    run_tests_under_xvfb(1)


if __name__ == "__main__":
    main()
