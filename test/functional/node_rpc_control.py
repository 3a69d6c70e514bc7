#!/usr/bin/env python3
"""zorvaned's RPC server as start-up and shutdown run it: the server answers once start-up is done,
"stop" ends the node in order with status 0, the command groups start-up registers are served, and
safe mode refuses the commands that may not run while a warning is active."""

import os
import sys
import time
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, RpcError

ZORVANED = None  # set from the command line


class RpcControlTest(unittest.TestCase):
    def test_stop_ends_the_node(self):
        node = Daemon(ZORVANED)
        try:
            node.start()
            self.assertIn("stop", node.rpc("help"))
            self.assertEqual(node.rpc("stop"), "Zorvane Core server stopping")
            began = time.monotonic()
            self.assertEqual(node.wait_exit(timeout=30), 0, node.stderr)
            self.assertLess(time.monotonic() - began, 10)
            log = node.log()
            self.assertIn("PrepareShutdown: In progress...\n", log)
            self.assertTrue(log.endswith("Shutdown: done\n"), log[-300:])
        finally:
            node.cleanup()

    def test_the_network_ban_list_utility_and_address_index_commands_are_served(self):
        with Daemon(ZORVANED) as node:
            sections = {}
            for block in node.rpc("help").split("== ")[1:]:
                title, _, rest = block.partition(" ==\n")
                sections[title] = [line.split(" ")[0] for line in rest.splitlines() if line]
            for title, command in (("Network", "getpeerinfo"), ("Network", "setban"), ("Network", "listbanned"),
                                   ("Util", "validateaddress"), ("Addressindex", "getaddressbalance")):
                self.assertIn(command, sections.get(title, []), title)
            self.assertEqual(node.rpc("getconnectioncount"), 0)
            self.assertEqual(node.rpc("listbanned"), [])
            self.assertFalse(node.rpc("validateaddress", "not-an-address")["isvalid"])

    def test_safe_mode(self):
        cases = [
            (["-testsafemode"], True),
            (["-testsafemode", "-disablesafemode"], False),
            ([], False),
        ]
        for args, refused in cases:
            with self.subTest(args=args):
                with Daemon(ZORVANED, extra_args=args) as node:
                    with self.assertRaises(RpcError) as caught:
                        node.rpc("getspentinfo", {})
                    if refused:
                        self.assertEqual(caught.exception.code, -2)
                        self.assertEqual(caught.exception.message, "Safe mode: testsafemode enabled")
                    else:
                        self.assertNotEqual(caught.exception.code, -2)
                    # Allowed in safe mode.
                    self.assertIn("== Control ==", node.rpc("help"))

    def test_no_server_with_server_off(self):
        with Daemon(ZORVANED, extra_args=["-server=0"]) as node:
            self.assertFalse(os.path.exists(os.path.join(node.chaindir, ".cookie")))
            with self.assertRaises(OSError):
                node.rpc("help", timeout=5)


if __name__ == "__main__":
    ZORVANED = os.path.abspath(sys.argv.pop(1))
    unittest.main()
