// Peers for the fuzz targets that feed the message intake: messages framed with their true
// checksum, and a peer's ban score.
#ifndef ZORVANE_TEST_FUZZ_FUZZ_PEER_H
#define ZORVANE_TEST_FUZZ_FUZZ_PEER_H

#include "chainparams/chainparams.h"
#include "crypto/hash.h"
#include "net/message_header.h"
#include "net/node.h"
#include "p2p/node_state.h"
#include "serialize/streams.h"
#include "serialize/version.h"

#include "fuzz_util.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace fuzz {

// The message as the wire carries it: header (start bytes, command, size, checksum) and payload.
inline std::vector<char> Frame(const char* command, const uint8_t* payload, size_t size)
{
    CMessageHeader hdr(Params().MessageStart(), command, static_cast<unsigned int>(size));
    const uint256 hash = Hash(payload, payload + size);
    std::memcpy(hdr.pchChecksum, hash.begin(), CMessageHeader::CHECKSUM_SIZE);
    CDataStream ss(SER_NETWORK, PROTOCOL_VERSION);
    ss << hdr;
    std::vector<char> frame(ss.begin(), ss.end());
    frame.insert(frame.end(), payload, payload + size);
    return frame;
}

// Hands the bytes to the node as its socket thread does.
inline void Deliver(CNode& node, const std::vector<char>& bytes)
{
    bool fComplete = false;
    Check(node.ReceiveBytes(bytes.data(), static_cast<unsigned int>(bytes.size()), fComplete));
    node.HandOffCompleteMessages(1u << 30);
}

inline int BanScore(NodeId id)
{
    CNodeStateStats stats;
    Check(GetNodeStateStats(id, stats));
    return stats.nBanScore;
}

} // namespace fuzz

#endif // ZORVANE_TEST_FUZZ_FUZZ_PEER_H
