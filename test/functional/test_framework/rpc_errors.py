"""Small pieces the command tests share: the error a call answers, and stopping the nodes a test class
started for all its tests."""

from .daemon import RpcError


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
