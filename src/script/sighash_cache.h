// The parts of one transaction's signature hashes that every input shares, kept so that the
// hashes of a many-input transaction do not re-serialize and re-hash the whole transaction per
// input. The legacy hash (fork id or not) is one pass over the transaction, so the shared parts
// are: the hash state after the version and the inputs before the one signed (one state per
// input), and the serialized bytes of every input as the others see it and of the outputs.
#ifndef ZORVANE_SCRIPT_SIGHASH_CACHE_H
#define ZORVANE_SCRIPT_SIGHASH_CACHE_H

#include "primitives/hash_writer.h"
#include "serialize/uint256.h"

#include <atomic>
#include <vector>

class CScript;
class CTransaction;

class SigHashCache
{
public:
    // Keeps a reference: tx must outlive the cache. Does no work until the first Hash.
    explicit SigHashCache(const CTransaction& txIn) : tx(txIn) {}
    SigHashCache(const SigHashCache&) = delete;
    SigHashCache& operator=(const SigHashCache&) = delete;

    // Exactly SignatureHash(scriptCode, tx, nIn, nHashType, flags). Hash types that sign every
    // input and every output use the shared parts, built by the first such call; calls made while
    // another thread builds them hash plainly rather than wait. The others are hashed plainly.
    // Safe to call from several threads at once; never blocks.
    uint256 Hash(const CScript& scriptCode, unsigned int nIn, int nHashType, int flags) const;

    // Whether a transaction has enough inputs for the cache to pay for itself.
    static bool Worthwhile(const CTransaction& tx);

private:
    void Build() const;

    enum State { EMPTY, BUILDING, READY };

    const CTransaction& tx;
    // The parts below are written only by the thread that moves state from EMPTY to BUILDING and
    // read only after state is READY.
    mutable std::atomic<int> state{EMPTY};
    // prefixes[i]: the hash state after the version, the input count and inputs 0 .. i-1.
    mutable std::vector<CHashWriter> prefixes;
    // Per input, as the other inputs' hashes see it: prevout (36 bytes), an empty script (one
    // byte), the sequence (4 bytes).
    mutable std::vector<unsigned char> others;
    // The output count and the outputs.
    mutable std::vector<unsigned char> outputs;
};

#endif // ZORVANE_SCRIPT_SIGHASH_CACHE_H
