#!/usr/bin/env python3
"""Computes an "rpcauth=" line for zorvane.conf, and the password that logs in with it.

Usage: rpcuser.py <user> [<password> | -]

Without a password a random one is made; "-" reads it from the first line of standard input, which
keeps it out of the process list and the shell's history. The node keeps only a random salt and
the lower-case hex HMAC-SHA-256 of the password keyed with the salt's text. Standard library only."""

import hashlib
import hmac
import secrets
import sys

# The node splits an entry at ":" and "$"; the configuration file ends a value at "#".
FORBIDDEN_IN_USER = ":$#"


def rpcauth_line(user, password, salt):
    digest = hmac.new(salt.encode("utf-8"), password.encode("utf-8"), hashlib.sha256).hexdigest()
    return "rpcauth=%s:%s$%s" % (user, salt, digest)


def user_problem(user):
    """Why a user name cannot log in through an rpcauth line, or None."""
    if not user:
        return "the user name is empty"
    if any(c in FORBIDDEN_IN_USER for c in user):
        return "the user name may not contain any of %s" % " ".join(FORBIDDEN_IN_USER)
    if any(c.isspace() or not c.isprintable() for c in user):
        return "the user name may not contain blanks or control characters"
    return None


def main(argv):
    if len(argv) not in (2, 3) or argv[1] in ("-h", "-help", "--help", "-?"):
        sys.stderr.write("Usage: %s <user> [<password> | -]\n" % argv[0])
        return 0 if len(argv) == 2 else 1
    user = argv[1]
    problem = user_problem(user)
    if problem:
        sys.stderr.write("Error: %s\n" % problem)
        return 1
    if len(argv) == 2:
        password = secrets.token_urlsafe(32)
    elif argv[2] == "-":
        password = sys.stdin.readline().rstrip("\r\n")
    else:
        password = argv[2]
    if not password:
        sys.stderr.write("Error: the password is empty\n")
        return 1
    salt = secrets.token_hex(16)
    print("Add this line to zorvane.conf:")
    print(rpcauth_line(user, password, salt))
    print("Password of %s (give it to the client with -rpcuser=%s -rpcpassword=...):" % (user, user))
    print(password)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
