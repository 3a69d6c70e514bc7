"""The node's RPC server seen from the wire: one HTTP exchange with whatever method, headers and body a test
chooses, timed and with the client's own port (the server logs refused logins by their peer), the logins
the server accepts (its cookie file, a user and password, an "-rpcauth" entry) and a JSON-RPC client on
one of them."""

import base64
import hashlib
import hmac
import http.client
import json
import os
import time

from .daemon import RpcError

COOKIE_USER = "__cookie__"


class Reply:
    """One HTTP reply: status, headers (an http.client.HTTPMessage), body bytes, the seconds it took and
    the client's own loopback port."""

    def __init__(self, status, headers, body, seconds, client_port):
        self.status = status
        self.headers = headers
        self.body = body
        self.seconds = seconds
        self.client_port = client_port

    def json(self):
        return json.loads(self.body)


def basic(login):
    """The Authorization value of HTTP Basic for a user:password text."""
    return "Basic " + base64.b64encode(login.encode()).decode()


def exchange(port, method="POST", body=b"", headers=None, path="/", timeout=60):
    """One request on a fresh connection to the loopback port; the Reply. The headers go as given (an
    Authorization header only when the caller puts one in)."""
    if isinstance(body, str):
        body = body.encode()
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=timeout)
    try:
        connection.connect()
        client_port = connection.sock.getsockname()[1]
        began = time.monotonic()
        connection.request(method, path, body, dict(headers or {}))
        response = connection.getresponse()
        data = response.read()
        return Reply(response.status, response.headers, data, time.monotonic() - began, client_port)
    finally:
        connection.close()


def cookie_login(chaindir, name=".cookie"):
    """The user:password text of the node's cookie file, as the file holds it."""
    with open(os.path.join(chaindir, name), encoding="ascii", newline="") as f:
        return f.read()


def rpcauth_entry(user, password, salt):
    """An "-rpcauth" value: the user, the salt and the HMAC-SHA-256 of the password under the salt's own
    bytes, in lower-case hex."""
    digest = hmac.new(salt.encode(), password.encode(), hashlib.sha256).hexdigest()
    return "%s:%s$%s" % (user, salt, digest)


class RpcClient:
    """JSON-RPC calls on one port with one login (user:password text)."""

    def __init__(self, port, login):
        self.port = port
        self.login = login

    def post(self, payload, headers=None):
        """POSTs a JSON value (or a text taken as the body unchanged) with the login; the Reply."""
        body = payload if isinstance(payload, (str, bytes)) else json.dumps(payload)
        sent = {"Authorization": basic(self.login), "Content-Type": "application/json"}
        sent.update(headers or {})
        return exchange(self.port, "POST", body, sent)

    def call(self, method, *params):
        """The result of one call, or RpcError for an error reply."""
        reply = self.post({"method": method, "params": list(params), "id": 1})
        if reply.status == 401:
            raise AssertionError("login refused")
        answer = reply.json()
        if answer.get("error") is not None:
            raise RpcError(answer["error"], reply.status)
        return answer["result"]
