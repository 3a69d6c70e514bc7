// A list of block hashes from a block back towards the genesis block, newest first, with which a
// peer says where its chain stands. Serialized as the stream version (int32, left out when
// hashing), then a compact-size count and the 32-byte hashes.
#ifndef ZORVANE_PRIMITIVES_BLOCK_LOCATOR_H
#define ZORVANE_PRIMITIVES_BLOCK_LOCATOR_H

#include "serialize/serialize.h"
#include "serialize/uint256.h"

#include <utility>
#include <vector>

struct CBlockLocator
{
    std::vector<uint256> vHave;

    CBlockLocator() = default;
    explicit CBlockLocator(std::vector<uint256> vHaveIn) : vHave(std::move(vHaveIn)) {}

    ADD_SERIALIZE_METHODS;
    template <typename Stream, typename Operation>
    void SerializationOp(Stream& s, Operation ser_action, int nType, int nVersion)
    {
        // The version is carried for the reader's information only; what is read is discarded.
        if (!(nType & SER_GETHASH)) READWRITE(nVersion);
        READWRITE(vHave);
    }

    void SetNull() { vHave.clear(); }
    bool IsNull() const { return vHave.empty(); }
};

#endif // ZORVANE_PRIMITIVES_BLOCK_LOCATOR_H
