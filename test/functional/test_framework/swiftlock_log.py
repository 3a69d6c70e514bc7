"""What a node's debug.log tells of a SwiftLock payment. A node keeps votes that reach it before the payment's
request apart as orphans and never counts them into the lock, so such a node may stay short of the six votes it
needs; the node that made the request has it before any vote exists, so it never does."""

LOCK_COMPLETE_LINE = "CSwiftLock::TryToFinalizeLockCandidate -- Transaction Lock is ready to complete, txid=%s"
ORPHAN_VOTE_LINE = "CSwiftLock::ProcessTxLockVote -- Orphan vote: txid=%s "
REQUEST_LINE = "CSwiftLock::ProcessTxLockRequest -- accepted, txid=%s"


def lock_complete(node, txid):
    return LOCK_COMPLETE_LINE % txid in node.log()


def request_accepted(node, txid):
    return REQUEST_LINE % txid in node.log()


def votes_came_first(node, txid):
    """Whether the node accepted the request of `txid` after a vote for it had reached it."""
    log = node.log()
    accepted = REQUEST_LINE % txid
    return accepted in log and ORPHAN_VOTE_LINE % txid in log.split(accepted)[0]
