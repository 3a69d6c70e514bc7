// The byte fields of governance votes and objects that a peer's copy keeps short: a signature
// never longer than a compact signature, a vote's input script empty. Read from a peer's stream
// (SER_NETWORK), a longer field is malformed: "<name> size too large" is thrown before any of its
// bytes are read, so a peer's oversized field costs no memory. Read from a file (SER_DISK) the
// field is taken whole, so that one bad entry does not lose the whole store; the loader drops the
// entry (see CGovernanceVote::IsWellFormed). Writing is unchecked.
#ifndef ZORVANE_GOVERNANCE_PEER_LIMITED_BYTES_H
#define ZORVANE_GOVERNANCE_PEER_LIMITED_BYTES_H

#include "serialize/serialize.h"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <string>

// A compact recoverable signature: what a masternode's key makes.
inline constexpr size_t MAX_GOVERNANCE_SIGNATURE_SIZE = 65;

// Container: a byte container read through UnserializeBytes (a byte vector, a script).
template <typename Container>
class PeerLimitedBytes
{
public:
    PeerLimitedBytes(Container& itemIn, size_t nLimitIn, const char* strNameIn)
        : item(itemIn), nLimit(nLimitIn), strName(strNameIn)
    {
    }

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        SerializeByteContainer(s, item);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const uint64_t n = ReadCompactSize(s);
        if (n > nLimit && (s.GetType() & SER_NETWORK)) {
            throw std::ios_base::failure(std::string(strName) + " size too large");
        }
        UnserializeBytes(s, item, n);
    }

private:
    Container& item;
    const size_t nLimit;
    const char* const strName;
};

#endif // ZORVANE_GOVERNANCE_PEER_LIMITED_BYTES_H
