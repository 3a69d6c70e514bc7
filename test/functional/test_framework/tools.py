"""The command-line tools run to their end, and the tests' check that the node serves a command."""

import subprocess
import unittest


def run_program(args, stdin="", timeout=60):
    """One run of a program with its arguments and standard input: its standard output, standard error and
    exit status."""
    proc = subprocess.run(list(args), input=stdin.encode(), capture_output=True, timeout=timeout)
    return proc.stdout.decode(), proc.stderr.decode(), proc.returncode


def require_commands(call, *names):
    """Skips the test unless the node serves every named command: help answers for it only when its
    handler is bound. call runs one RPC call (a Daemon's rpc, an RpcClient's call)."""
    missing = [name for name in names if call("help", name).startswith("help: unknown command:")]
    if missing:
        raise unittest.SkipTest("the node does not serve %s yet" % ", ".join(missing))
