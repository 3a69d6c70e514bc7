/*
 * Avoids serializing the whole transaction again for each signature hash. Build stores the inputs
 * in blanked form, the serialized outputs, and a copy of the hash state as it stands before each
 * input. Hash then resumes from the state saved for its input and adds that input, the ones after
 * it and the tail. The first thread to need the tables builds them; threads arriving meanwhile use
 * the plain hash, which gives the same digest.
 */
#include "script/sighash_cache.h"

#include "primitives/script.h"
#include "primitives/transaction.h"
#include "script/sighash.h"
#include "script/sighash_parts.h"
#include "serialize/serialize.h"

#include <cstddef>

namespace {

// Bytes of one input in the others' form: prevout hash and index, empty script, sequence.
constexpr size_t kOtherInputSize = 32 + 4 + 1 + 4;
constexpr size_t kPrevoutSize = 32 + 4;

// Below this many inputs the plain hash is about as cheap as building the cache.
constexpr size_t kMinInputs = 4;

// Appends what is serialized into it, with the signature hash's type and version.
class ByteSink
{
public:
    explicit ByteSink(std::vector<unsigned char>& bytesIn) : bytes(bytesIn) {}
    int GetType() const { return SER_GETHASH; }
    int GetVersion() const { return 0; }
    void write(const char* pch, size_t size) { bytes.insert(bytes.end(), pch, pch + size); }
    template <typename T>
    ByteSink& operator<<(const T& obj)
    {
        Serialize(*this, obj);
        return *this;
    }

private:
    std::vector<unsigned char>& bytes;
};

void WriteRaw(CHashWriter& ss, const unsigned char* data, size_t size)
{
    if (size > 0) ss.write(reinterpret_cast<const char*>(data), size);
}

} // namespace

bool SigHashCache::Worthwhile(const CTransaction& tx) { return tx.vin.size() >= kMinInputs; }

void SigHashCache::Build() const
{
    const size_t nInputs = tx.vin.size();
    others.reserve(nInputs * kOtherInputSize);
    ByteSink sink(others);
    for (const CTxIn& in : tx.vin) {
        sink << in.prevout.hash << in.prevout.n;
        // An empty script takes one byte, which keeps each record at kOtherInputSize; Hash finds
        // records by multiplication and relies on that.
        WriteCompactSize(sink, 0);
        sink << in.nSequence;
    }

    ByteSink outputSink(outputs);
    WriteCompactSize(outputSink, tx.vout.size());
    for (const CTxOut& out : tx.vout) outputSink << out;

    prefixes.reserve(nInputs);
    CHashWriter ss(SER_GETHASH, 0);
    ss << tx.nVersion;
    WriteCompactSize(ss, nInputs);
    for (size_t i = 0; i < nInputs; i++) {
        // The copy is taken before input i is written, so prefixes[i] covers the version, the
        // count and the inputs before i, but not i itself.
        prefixes.push_back(ss);
        WriteRaw(ss, others.data() + i * kOtherInputSize, kOtherInputSize);
    }
}

uint256 SigHashCache::Hash(const CScript& scriptCode, unsigned int nIn, int nHashType, int flags) const
{
    const int nBaseType = nHashType & 0x1f;
    const bool fSignsEverything =
        (nHashType & SIGHASH_ANYONECANPAY) == 0 && nBaseType != SIGHASH_NONE && nBaseType != SIGHASH_SINGLE;
    // Other hash types blank or drop parts that the tables hold in full, so they take the plain
    // path. The range check also protects prefixes[nIn].
    if (!fSignsEverything || nIn >= tx.vin.size()) return SignatureHash(scriptCode, tx, nIn, nHashType, flags);

    int expected = EMPTY;
    if (state.load(std::memory_order_acquire) != READY) {
        // On failure the exchange stores the state it found in expected. A thread that finds READY
        // goes on to the tables, and one that finds BUILDING hashes plainly instead of waiting.
        if (state.compare_exchange_strong(expected, BUILDING, std::memory_order_acq_rel)) {
            Build();
            // Pairs with the acquire load above: a thread that sees READY also sees the finished
            // tables.
            state.store(READY, std::memory_order_release);
        } else if (expected != READY) {
            return SignatureHash(scriptCode, tx, nIn, nHashType, flags);
        }
    }
    // For nIn = 2 the record starts at byte 2 * 41 = 82 and its sequence at 119. The byte between
    // prevout and sequence, the empty script at 118, is skipped because the real script code
    // replaces it.
    const unsigned char* own = others.data() + nIn * kOtherInputSize;
    CHashWriter ss(prefixes[nIn]);
    WriteRaw(ss, own, kPrevoutSize);
    sighash_parts::WriteScriptCode(ss, scriptCode);
    WriteRaw(ss, own + kOtherInputSize - 4, 4);
    const unsigned char* rest = own + kOtherInputSize;
    WriteRaw(ss, rest, static_cast<size_t>(others.data() + others.size() - rest));
    WriteRaw(ss, outputs.data(), outputs.size());
    ss << tx.nLockTime << sighash_parts::SerializedHashType(nHashType, flags);
    return ss.GetHash();
}
