"""Small pieces the command tests share: the error a call answers, starting two connected nodes, and
stopping the nodes a test class started for all its tests."""

from .daemon import RpcError
from .util import loopback, wait_until


def rpc_error(node, method, *params):
    """The (code, message) of the error the call answers; AssertionError when it succeeds."""
    try:
        node.rpc(method, *params)
    except RpcError as e:
        return e.code, e.message
    raise AssertionError("%s answered without an error" % method)


def stop_nodes(nodes):
    """Stops every running node (each must end with status 0) and removes them all."""
    failed = []
    for node in nodes:
        try:
            if node.process is not None and node.stop() != 0:
                failed.append(node.stderr)
        finally:
            node.cleanup()
    if failed:
        raise AssertionError("unclean stop: %r" % failed)


def start_connected(source, follower):
    """Starts source, then follower told to connect to it only, and waits until source counts the
    connection; both are stopped and AssertionError raised when it does not come."""
    source.start()
    follower.start(["-connect=" + loopback(source.port)])
    if not wait_until(lambda: source.handshaken_peers() == 1, timeout=60):
        stop_nodes([source, follower])
        raise AssertionError("the second node did not connect to the first")
