// Feeds arbitrary bytes to a peer's receive path in pieces (the first input byte picks the piece
// size), then hands the complete messages to the processing queue and takes them out again, as the
// message handler does. Whatever the bytes, the node must either refuse them or keep its
// invariants: only the last cut message may be incomplete, every byte is counted, no counter key
// is added, and the queue's byte count returns to zero.
#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/node.h"
#include "util/base_chain_params.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <list>

namespace {
void Check(bool condition)
{
    if (!condition) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool selected = (SelectParams(CBaseChainParams::REGTEST), true);
    (void)selected;
    if (size == 0) return 0;
    const size_t step = 1 + data[0] % 64 * (data[0] >= 192 ? 1024 : 1);
    ++data;
    --size;

    CNode node(0, NODE_NETWORK, 0, INVALID_SOCKET, CPeerAddress(), "", true, false);
    const size_t nCounters = node.mapRecvBytesPerMsgCmd.size();
    size_t fed = 0;
    bool refused = false;
    while (fed < size && !refused) {
        const size_t n = std::min(step, size - fed);
        bool complete = false;
        refused = !node.ReceiveBytes(reinterpret_cast<const char*>(data + fed), static_cast<unsigned int>(n), complete);
        fed += n;
        if (!refused && complete) node.HandOffCompleteMessages(1000000);
    }
    Check(node.nBytesRecv == fed);
    Check(node.mapRecvBytesPerMsgCmd.size() == nCounters);
    if (refused) return 0;

    size_t nIncomplete = 0;
    for (const CNetMessage& msg : node.vRecvMessages) nIncomplete += !msg.IsComplete();
    Check(nIncomplete <= 1);

    std::list<CNetMessage> taken;
    while (node.TakeMessageToProcess(1000000, taken)) {
        const CNetMessage& msg = taken.back();
        Check(msg.IsComplete());
        Check(msg.payload.size() == msg.hdr.nMessageSize);
        Check(msg.hdr.nMessageSize <= MAX_MESSAGE_PAYLOAD);
        // What the handler checks next must not fail on any message either.
        (void)msg.hdr.IsValid(Params().MessageStart());
        (void)Hash(msg.payload.begin(), msg.payload.end());
    }
    Check(node.nProcessQueueUsage == 0);
    Check(!node.fRecvPaused);
    return 0;
}
