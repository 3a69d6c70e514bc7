"""Requests on a daemon's HTTP port without a login, as the REST interface takes them."""

import http.client


def rest(node, path, method="GET", body=None):
    """One request: (status, Content-Type, body bytes)."""
    connection = http.client.HTTPConnection("127.0.0.1", node.rpcport, timeout=30)
    try:
        connection.request(method, path, body)
        response = connection.getresponse()
        return response.status, response.getheader("Content-Type"), response.read()
    finally:
        connection.close()
