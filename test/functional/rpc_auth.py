#!/usr/bin/env python3
"""The logins of zorvaned's RPC server over plain http.client: the cookie file, a configured user and
password, "-rpcauth" entries and the lines share/rpcuser makes for zorvane.conf; and the refusals: 401 at
once without an Authorization header, 401 after a quarter second and one log line naming the peer for
wrong credentials, 405 for any method but POST."""

import base64
import os
import stat
import sys
import unittest

sys.dont_write_bytecode = True  # nothing written into the source tree

from test_framework.daemon import Daemon, DaemonTestCase
from test_framework.rpc_http import RpcClient, basic, cookie_login, exchange, rpcauth_entry
from test_framework.tools import run_program
from test_framework.util import wait_until

STOP_HELP = "stop\n\nStop Zorvane Core server."
REALM = 'Basic realm="jsonrpc"'
FAILED_LOGIN_DELAY = 0.25
HELP_STOP = '{"method":"help","params":["stop"],"id":1}'
RPCUSER_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "share", "rpcuser",
                              "rpcuser.py")


class AuthTestCase(DaemonTestCase):
    def accepted(self, node, login):
        """Whether the server takes the login; a refusal must be a plain 401."""
        reply = RpcClient(node.rpcport, login).post(HELP_STOP)
        if reply.status == 401:
            self.assertEqual(reply.body, b"")
            return False
        self.assertEqual((reply.status, reply.json()["result"]), (200, STOP_HELP))
        return True

    def check_logins(self, node, rows):
        for login, accepted in rows:
            with self.subTest(login=login):
                self.assertEqual(self.accepted(node, login), accepted)


class CookieTest(AuthTestCase):
    def test_cookie_login_and_its_life(self):
        node = self.start_node()
        path = os.path.join(node.chaindir, ".cookie")
        login = cookie_login(node.chaindir)
        self.assertRegex(login, r"\A__cookie__:[0-9a-f]{64}\Z")
        self.assertTrue(self.accepted(node, login))
        log = node.log()
        self.assertIn("No rpcpassword set - using random cookie authentication\n", log)
        self.assertIn("Generated RPC authentication cookie %s\n" % path, log)
        self.assertNotIn(login.split(":")[1], log)

        # Stopped by "stop": the cookie stays behind; the next start writes a new one and the old one is refused.
        self.assertEqual(RpcClient(node.rpcport, login).call("stop"), "Zorvane Core server stopping")
        self.assertEqual(node.wait_exit(), 0, node.stderr)
        self.assertEqual(cookie_login(node.chaindir), login)
        node.start()
        second = cookie_login(node.chaindir)
        self.assertNotEqual(second, login)
        self.check_logins(node, [(second, True), (login, False)])

    def test_cookie_is_private_whatever_the_umask_and_an_old_file_was(self):
        node = self.start_node()
        node.stop()
        path = os.path.join(node.chaindir, ".cookie")
        os.chmod(path, 0o644)
        old_umask = os.umask(0)
        try:
            node.start()
        finally:
            os.umask(old_umask)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.assertTrue(self.accepted(node, cookie_login(node.chaindir)))


class PasswordTest(AuthTestCase):
    def test_configured_password_with_colons_and_rpcauth_users(self):
        password = "pa:ss:w0rd"
        node = self.start_node("-rpcuser=alice", "-rpcpassword=" + password,
                               "-rpcauth=" + rpcauth_entry("bob", "b:o:b", "5a1t"))
        self.assertFalse(os.path.exists(os.path.join(node.chaindir, ".cookie")))
        self.assertIn("Config options rpcuser and rpcpassword will soon be deprecated.", node.log())
        self.check_logins(node, [
            ("alice:" + password, True),  # compared whole: the colons belong to the password
            ("alice:pa", False),
            ("alice:" + password + "!", False),
            ("Alice:" + password, False),
            ("bob:b:o:b", True),  # the user name ends at the first colon
            ("bob:b:o", False),
            ("alice:b:o:b", False),
            ("bob:" + password, False),
            ("", False),
        ])

    def test_rpcauth_beside_the_cookie_and_malformed_entries(self):
        good = rpcauth_entry("dave", "d4ve", "salt")
        user_salt, digest = rpcauth_entry("carol", "c4rol", "pepper").split("$")
        self.assertNotEqual(digest, digest.upper())
        entries = [
            user_salt + "$" + digest.upper(),  # upper-case hex never matches
            rpcauth_entry("erin", "3rin", "s").replace("$", ":"),  # either separator splits the fields
            rpcauth_entry("frank", "fr4nk", "sa$lt"),  # four fields: skipped
            "grace" + rpcauth_entry("grace", "gr4ce", "s").split(":", 1)[1],  # two fields: skipped
            good,
        ]
        node = self.start_node(*["-rpcauth=" + entry for entry in entries])
        self.check_logins(node, [
            (cookie_login(node.chaindir), True),
            ("dave:d4ve", True),
            ("dave:D4VE", False),
            ("carol:c4rol", False),
            ("erin:3rin", True),
            ("frank:fr4nk", False),
            ("grace:gr4ce", False),
            ("__cookie__:d4ve", False),
        ])


class RpcuserScriptTest(AuthTestCase):
    def rpcuser(self, *args, stdin=""):
        return run_program([sys.executable, RPCUSER_SCRIPT] + list(args), stdin=stdin)

    def made_login(self, *args, stdin=""):
        """The script's rpcauth line and the user:password it prints for it."""
        out, err, status = self.rpcuser(*args, stdin=stdin)
        self.assertEqual((err, status), ("", 0))
        lines = out.splitlines()
        self.assertEqual(len(lines), 4, out)
        self.assertRegex(lines[1], r"\Arpcauth=[^:$]+:[0-9a-f]{32}\$[0-9a-f]{64}\Z")
        return lines[1], args[0] + ":" + lines[3]

    def test_its_lines_log_in_from_zorvane_conf(self):
        generated_line, generated = self.made_login("zoe")
        given_line, given = self.made_login("yann", "-", stdin="pass word:with#signs\n")
        self.assertEqual(given, "yann:pass word:with#signs")
        again_line, _ = self.made_login("zoe", generated.split(":", 1)[1])
        self.assertNotEqual(again_line, generated_line)  # a new salt each time

        node = Daemon(self.binary)
        self.nodes.append(node)
        with open(os.path.join(node.datadir, "zorvane.conf"), "w", encoding="utf-8") as f:
            f.write(generated_line + "\n" + given_line + "\n")
        node.start()
        self.check_logins(node, [
            (generated, True),
            (given, True),
            ("zoe:" + given.split(":", 1)[1], False),
            (given[:-1], False),
        ])

        for args in (["a:b"], ["a$b"], ["a#b"], ["a b"], [""], ["ok", ""]):
            with self.subTest(args=args):
                out, err, status = self.rpcuser(*args)
                self.assertEqual((out, status), ("", 1))
                self.assertTrue(err.startswith("Error: "), err)


class RefusalTest(AuthTestCase):
    def test_refusals(self):
        node = self.start_node()
        login = cookie_login(node.chaindir)
        encoded = base64.b64encode(login.encode()).decode()
        wrong_password = "__cookie__:" + "0" * 64

        # Without the header: 401 with the realm, no delay to wait out and nothing logged.
        bare = exchange(node.rpcport, body=HELP_STOP)
        self.assertEqual((bare.status, bare.headers["WWW-Authenticate"], bare.body), (401, REALM, b""))

        refused = [
            basic(wrong_password),
            "basic " + encoded,  # the scheme's case counts
            "Basic" + encoded,
            "Basic",
            "",
            "Bearer " + encoded,
            "Basic !!" + encoded,  # decoding stops at the first character outside the alphabet
            basic(login + "0"),
        ]
        for value in refused:
            with self.subTest(authorization=value):
                reply = exchange(node.rpcport, body=HELP_STOP, headers={"Authorization": value})
                self.assertEqual((reply.status, reply.headers["WWW-Authenticate"], reply.body), (401, REALM, b""))
                self.assertGreaterEqual(reply.seconds, FAILED_LOGIN_DELAY)
                line = "ThreadRPCServer incorrect password attempt from 127.0.0.1:%d\n" % reply.client_port
                self.assertTrue(wait_until(lambda: line in node.log(), timeout=30), node.log()[-2000:])
                self.assertEqual(node.log().count(line), 1)

        log = node.debug_log()
        self.assertNotIn(":%d\n" % bare.client_port, log)
        for secret in (login.split(":")[1], encoded, wrong_password.split(":")[1]):
            self.assertNotIn(secret, log)

        # Surrounding blanks are trimmed, and what follows the Base64 text is ignored.
        for value in ("Basic   %s  " % encoded, "Basic %s!trailer" % encoded):
            with self.subTest(authorization=value):
                reply = exchange(node.rpcport, body=HELP_STOP, headers={"Authorization": value})
                self.assertEqual((reply.status, reply.json()["result"]), (200, STOP_HELP))

    def test_only_post_is_served_and_the_method_is_checked_first(self):
        node = self.start_node()
        login = basic(cookie_login(node.chaindir))
        # A HEAD reply has no body; DELETE is refused by the HTTP server before the handler sees it.
        text = b"JSONRPC server handles only POST requests"
        rows = [("GET", text), ("PUT", text), ("HEAD", b""), ("DELETE", b"")]
        for method, body in rows:
            for headers in ({"Authorization": login}, {}):
                with self.subTest(method=method, login=bool(headers)):
                    reply = exchange(node.rpcport, method=method, body=HELP_STOP, headers=headers)
                    self.assertEqual((reply.status, reply.body), (405, body))
        self.assertNotIn("incorrect password attempt", node.log())


if __name__ == "__main__":
    DaemonTestCase.binary = os.path.abspath(sys.argv.pop(1))
    unittest.main()
