#!/usr/bin/env python3
"""zorvane-cli against a fake JSON-RPC server on a free loopback port."""

import base64
import http.server
import json
import os
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CLI = None  # set from the command line


class FakeRpcHandler(http.server.BaseHTTPRequestHandler):
    """Answers every POST with the server's next planned answer and records the request."""

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        self.server.requests.append((self.headers.items(), body, time.monotonic()))
        answers = self.server.answers
        answer = answers.pop(0) if len(answers) > 1 else answers[0]
        if answer is None:  # no reply at all: close the connection
            self.close_connection = True
            return
        status, reply_body, delay = answer
        time.sleep(delay)
        data = reply_body.encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        try:
            self.end_headers()
            self.wfile.write(data)
        except OSError:
            pass  # the client gave up waiting

    def log_message(self, *args):
        pass


class FakeRpcServer:
    def __init__(self, answers, port=0):
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), FakeRpcHandler)
        self.httpd.daemon_threads = True
        self.httpd.answers = list(answers)
        self.httpd.requests = []
        self.port = self.httpd.server_address[1]
        self.thread = threading.Thread(target=self.httpd.serve_forever, kwargs={"poll_interval": 0.05},
                                       daemon=True)

    @property
    def requests(self):
        return self.httpd.requests

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def refused(port):
    """What the client prints when nothing answers on a loopback port."""
    return "error: couldn't connect to server at 127.0.0.1:%d\n" % port


def reply(result=None, error=None):
    return json.dumps({"result": result, "error": error, "id": 1})


class CliTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.datadir = self.tmp.name

    def tearDown(self):
        self.tmp.cleanup()

    def run_cli(self, args, port=None, auth=True, datadir=True, timeout=60):
        cmd = [CLI]
        if datadir:
            cmd.append("-datadir=" + self.datadir)
        if port is not None:
            cmd.append("-rpcport=%d" % port)
        if auth:
            cmd += ["-rpcuser=u", "-rpcpassword=p"]
        env = dict(os.environ, HOME=self.datadir)
        proc = subprocess.run(cmd + args, capture_output=True, timeout=timeout, env=env)
        return proc.stdout.decode(), proc.stderr.decode(), proc.returncode

    def test_reply_table(self):
        not_found = reply(error={"code": -32601, "message": "Method not found"})
        rows = [
            # (answer, stdout, stderr, status)
            (None, "", refused, 1),
            ((401, "", 0), "", "error: incorrect rpcuser or rpcpassword (authorization failed)\n", 1),
            ((403, "", 0), "", "error: server returned HTTP error 403\n", 1),
            ((404, not_found, 0), "", "error code: -32601\nerror message:\nMethod not found\n", 89),
            ((404, "", 0), "", "error: no response from server\n", 1),
            ((400, reply(error={"code": -32600, "message": "Invalid Request object"}), 0), "",
             "error code: -32600\nerror message:\nInvalid Request object\n", 88),
            ((500, reply(error={"code": -1, "message": "boom"}), 0), "", "error code: -1\nerror message:\nboom\n", 1),
            ((500, "", 0), "", "error: no response from server\n", 1),
            ((200, "", 0), "", "error: no response from server\n", 1),
            ((200, "<html>", 0), "", "error: couldn't parse reply from server\n", 1),
            ((200, "[1]", 0), "", "error: JSON value is not an object as expected\n", 1),
            ((200, "{}", 0), "", "error: expected reply to have result, error and id properties\n", 1),
            ((200, reply("a string"), 0), "a string\n", "", 0),
            ((200, reply(12), 0), "12\n", "", 0),
            ((200, reply({"k": [1, True]}), 0), '{\n  "k": [\n    1,\n    true\n  ]\n}\n', "", 0),
            ((200, reply(None), 0), "", "", 0),
            # A code whose low byte is 0 must not exit 0; a code of 0 is printed as output.
            ((500, reply(error={"code": -256, "message": "m"}), 0), "", "error code: -256\nerror message:\nm\n", 1),
            ((200, reply(error={"code": 0, "message": "zero"}), 0), "error code: 0\nerror message:\nzero\n", "", 0),
            ((500, reply(error={"code": -5}), 0), "", "error code: -5\n\n", 5),
        ]
        for answer, out, err, status in rows:
            with self.subTest(answer=answer):
                with FakeRpcServer([answer]) as server:
                    err = err(server.port) if callable(err) else err
                    self.assertEqual(self.run_cli(["getinfo"], port=server.port), (out, err, status))
                    self.assertEqual(len(server.requests), 1)

    def test_request_headers_and_body(self):
        with FakeRpcServer([(200, reply(1), 0)]) as server:
            self.assertEqual(self.run_cli(["getblock", "h", "true", "-x"], port=server.port, auth=False)[2], 1)
            self.assertEqual(self.run_cli(["-rpcuser=me", "-rpcpassword=pa:ss", "getblock", "h", "true", "-x"],
                                          port=server.port, auth=False), ("1\n", "", 0))
        headers, body, _ = server.requests[0]
        names = [name for name, _ in headers]
        ours = [name for name in names if name in ("Host", "Connection", "Authorization")]
        self.assertEqual(ours, ["Host", "Connection", "Authorization"], names)
        values = dict(headers)
        self.assertEqual(values["Host"], "127.0.0.1")
        self.assertEqual(values["Connection"], "close")
        self.assertEqual(values["Authorization"], "Basic " + base64.b64encode(b"me:pa:ss").decode())
        # Switches count only before the method: "-x" is a parameter; getblock's second one is JSON.
        self.assertEqual(body, b'{"method":"getblock","params":["h",true,"-x"],"id":1}\n')

    def test_cookie_and_missing_credentials(self):
        conf = os.path.join(self.datadir, "zorvane.conf")
        with FakeRpcServer([(200, reply(1), 0)]) as server:
            args = ["-regtest", "getblockcount"]
            cookie = os.path.join(self.datadir, "regtest", ".cookie")
            expected = "error: Could not locate RPC credentials. No authentication cookie could be found (%s, of " \
                       "the regtest network), and no rpcpassword is set in the configuration file (%s)\n" % (cookie, conf)
            self.assertEqual(self.run_cli(args, port=server.port, auth=False), ("", expected, 1))
            # The client looked and made nothing: the network's directory is the node's to create.
            self.assertFalse(os.path.exists(os.path.dirname(cookie)))
            os.makedirs(os.path.dirname(cookie))
            # The cookie of the selected network's directory; its first line only.
            with open(cookie, "w") as f:
                f.write("__cookie__:c00c1e\nsecond line\n")
            self.assertEqual(self.run_cli(args, port=server.port, auth=False), ("1\n", "", 0))
            # An empty rpcpassword in the configuration file selects the cookie too.
            with open(conf, "w") as f:
                f.write("rpcuser=ignored\nrpcpassword=\n")
            self.assertEqual(self.run_cli(args, port=server.port, auth=False), ("1\n", "", 0))
        self.assertEqual(len(server.requests), 2)
        for headers, _, _ in server.requests:
            self.assertEqual(dict(headers)["Authorization"], "Basic " + base64.b64encode(b"__cookie__:c00c1e").decode())

    def test_wait_covers_a_cookie_not_written_yet(self):
        cookie = os.path.join(self.datadir, "regtest", ".cookie")
        with FakeRpcServer([(200, reply("ready"), 0)]) as server:
            proc = subprocess.Popen([CLI, "-datadir=" + self.datadir, "-regtest", "-rpcport=%d" % server.port,
                                     "-rpcwait", "getinfo"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                time.sleep(1.5)  # at least one attempt without a cookie
                self.assertIsNone(proc.poll())
                os.makedirs(os.path.dirname(cookie), exist_ok=True)
                with open(cookie, "w") as f:
                    f.write("__cookie__:late\n")
                out, err = proc.communicate(timeout=30)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
        self.assertEqual((out.decode(), err.decode(), proc.returncode), ("ready\n", "", 0))
        self.assertEqual(len(server.requests), 1)
        self.assertEqual(dict(server.requests[0][0])["Authorization"],
                         "Basic " + base64.b64encode(b"__cookie__:late").decode())

    def test_a_port_beyond_sixteen_bits_is_refused_not_cut(self):
        with FakeRpcServer([(200, reply("ok"), 0)]) as server:
            port = server.port + 65536
            self.assertEqual(self.run_cli(["-rpcport=%d" % port, "x"]),
                             ("", "Error: Invalid port -rpcport=%d: a port is a whole number from 1 to 65535\n" % port, 1))
        self.assertEqual(server.requests, [])

    def test_conversion_failure_sends_nothing(self):
        with FakeRpcServer([(200, reply(1), 0)]) as server:
            for bad, text in (("abc", "abc"), ("1,2", "1,2"), ("", "")):
                self.assertEqual(self.run_cli(["getblockhash", bad], port=server.port),
                                 ("", "error: Error parsing JSON:%s\n" % text, 1))
        self.assertEqual(server.requests, [])

    def test_wait_retries_each_second_through_refusals_and_warmup(self):
        port = free_port()
        # Nothing listens yet: without -rpcwait the refusal is final at once.
        self.assertEqual(self.run_cli(["getinfo"], port=port), ("", refused(port), 1))

        start = time.monotonic()
        proc = subprocess.Popen([CLI, "-datadir=" + self.datadir, "-rpcport=%d" % port, "-rpcuser=u",
                                 "-rpcpassword=p", "-rpcwait", "getinfo"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(1.5)  # at least one refused attempt
        warmup = reply(error={"code": -28, "message": "Loading block index..."})
        with FakeRpcServer([(500, warmup, 0), (200, reply("ready"), 0)], port=port) as server:
            out, err = proc.communicate(timeout=30)
        self.assertEqual((out.decode(), err.decode(), proc.returncode), ("ready\n", "", 0))
        self.assertEqual(len(server.requests), 2)
        gap = server.requests[1][2] - server.requests[0][2]
        self.assertGreaterEqual(gap, 0.9)
        self.assertGreaterEqual(time.monotonic() - start, 2.4)

        # Without -rpcwait the warm-up error is printed as it is.
        with FakeRpcServer([(500, warmup, 0)]) as server:
            self.assertEqual(self.run_cli(["getinfo"], port=server.port),
                             ("", "error code: -28\nerror message:\nLoading block index...\n", 28))

    def test_client_timeout(self):
        # A server that answers after 2 s; the three clients run side by side.
        with FakeRpcServer([(200, reply("late"), 2.0)]) as server:
            expected = {
                "1": ("", refused(server.port), 1),
                "0": ("late\n", "", 0),  # zero or less: no time-out
                "-5": ("late\n", "", 0),
            }
            procs = {value: subprocess.Popen([CLI, "-datadir=" + self.datadir, "-rpcport=%d" % server.port,
                                              "-rpcuser=u", "-rpcpassword=p", "-rpcclienttimeout=" + value, "x"],
                                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                     for value in expected}
            for value, proc in procs.items():
                with self.subTest(value=value):
                    out, err = proc.communicate(timeout=30)
                    self.assertEqual((out.decode(), err.decode(), proc.returncode), expected[value])

    def test_start_up_checks(self):
        out, err, status = self.run_cli([], auth=False, datadir=False)
        self.assertEqual((err, status), ("Error: too few parameters\n", 1))
        self.assertTrue(out.startswith("Zorvane Core RPC client version v"), out)
        self.assertIn("\nUsage:\n  zorvane-cli [options] <command> [params]  Send command to Zorvane Core\n", out)
        self.assertIn("Options:\n\n  -?\n", out)
        self.assertEqual(self.run_cli(["-?"], auth=False), (out, "", 0))
        self.assertEqual(self.run_cli(["-nohelp", "getinfo"], auth=False), (out, "", 0))
        version = out.split("\n")[0] + "\n"
        self.assertEqual(self.run_cli(["-version", "-?"], auth=False), (version, "", 0))

        missing = os.path.join(self.datadir, "missing")
        with open(os.path.join(self.datadir, "zorvane.conf"), "w") as f:
            f.write("datadir=%s\n" % missing)
        bad_conf = os.path.join(self.datadir, "bad.conf")
        with open(bad_conf, "w") as f:
            f.write("no equals sign here\n")
        self.check_start_up([
            (["-rpcwait"], "error: too few parameters\n"),
            (["-rpcssl", "getinfo"], "Error: SSL mode for RPC (-rpcssl) is no longer supported.\n"),
            (["-regtest", "-testnet", "getinfo"], "Error: Invalid combination of -regtest and -testnet.\n"),
            (["-datadir=" + missing, "getinfo"], 'Error: Specified data directory "%s" does not exist.\n' % missing),
        ], datadir=True)
        # The configuration file's own datadir line names a missing directory.
        with FakeRpcServer([(200, reply(1), 0)]) as server:
            env = dict(os.environ, HOME=self.datadir)
            proc = subprocess.run([CLI, "-conf=" + os.path.join(self.datadir, "zorvane.conf"), "getinfo"],
                                  capture_output=True, env=env, timeout=60)
            self.assertEqual((proc.stderr.decode(), proc.returncode),
                             ('Error: Specified data directory "%s" from config file does not exist.\n' % missing, 1))
            out, err, status = self.run_cli(["-conf=" + bad_conf, "getinfo"], port=server.port)
            self.assertEqual(status, 1)
            self.assertTrue(err.startswith("Error reading configuration file: "), err)
        self.assertEqual(server.requests, [])

    def check_start_up(self, rows, datadir):
        for args, err in rows:
            with self.subTest(args=args):
                self.assertEqual(self.run_cli(args, auth=False, datadir=datadir), ("", err, 1))


if __name__ == "__main__":
    CLI = os.path.abspath(sys.argv.pop(1))
    unittest.main()
