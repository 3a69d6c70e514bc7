// The compact disk form of transaction outputs, used by the chain-state records and the block
// undo records (the byte layout is described in doc/coins_format.md).
//
// An amount is squeezed by a decimal-exponent code (CompressAmount); a script of one of six
// common shapes becomes a one-byte code and a 20- or 32-byte payload, any other script its length
// plus 6 as a VARINT and its bytes. Reading never reports a bad script: a payload whose key does
// not decompress, and a length above MAX_SCRIPT_SIZE, both give a lone OP_RETURN, so a damaged
// record can never turn into a script anyone can spend. A truncated input makes the stream throw
// std::ios_base::failure. The forms do not depend on the stream's type or version.
//
// Codes 4 and 5 (uncompressed public keys) touch the curve: compressing or decompressing them
// needs a live ECCVerifyHandle (key/pubkey.h).
#ifndef ZORVANE_PRIMITIVES_COMPRESSOR_H
#define ZORVANE_PRIMITIVES_COMPRESSOR_H

#include "key/pubkey.h"
#include "primitives/opcodes.h"
#include "primitives/script.h"
#include "primitives/script_ids.h"
#include "primitives/transaction.h"
#include "serialize/serialize.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A view of a script that serializes it in compressed form. The script must outlive the wrapper.
class CScriptCompressor
{
public:
    // Number of special script codes (0..5); a length code n >= 6 means a plain script of n - 6
    // bytes.
    static constexpr unsigned int nSpecialScripts = 6;
    // The longest payload, and the longest compressed special form (code byte included).
    static constexpr size_t MAX_PAYLOAD_SIZE = 32;
    static constexpr size_t MAX_COMPRESSED_SIZE = MAX_PAYLOAD_SIZE + 1;

    explicit CScriptCompressor(CScript& scriptIn) : script(scriptIn) {}

    // Pay to key hash (76 A9 14 <20> 88 AC): copies the hash out.
    bool IsToKeyID(CKeyID& hash) const;
    // Pay to script hash (A9 14 <20> 87): copies the hash out.
    bool IsToScriptID(CScriptID& hash) const;
    // Pay to public key: for 21 <33-byte key with prefix 02/03> AC copies the key out and returns
    // true; for 41 <65-byte key with prefix 04> AC copies the key out and returns whether it is a
    // point on the curve. False for anything else.
    bool IsToPubKey(CPubKey& pubkey) const;

    // The code byte followed by the payload (21 or 33 bytes) when the script has a special shape;
    // false, out untouched, otherwise.
    bool Compress(std::vector<unsigned char>& out) const;
    // Payload size of a code: 20 for 0 and 1, 32 for 2..5, 0 for anything else.
    static unsigned int GetSpecialSize(unsigned int nSize);
    // Rebuilds the script of special code nSize from its payload. False, the script unchanged,
    // for an unknown code, a payload of the wrong length, or (codes 4, 5) an x coordinate that is
    // not on the curve.
    bool Decompress(unsigned int nSize, const std::vector<unsigned char>& in);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        unsigned char compr[MAX_COMPRESSED_SIZE];
        const size_t len = CompressTo(compr);
        if (len != 0) {
            s.write(reinterpret_cast<const char*>(compr), len);
            return;
        }
        WriteVarInt<Stream, unsigned int>(s, static_cast<unsigned int>(script.size()) + nSpecialScripts);
        if (!script.empty()) s.write(reinterpret_cast<const char*>(script.data()), script.size());
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        const unsigned int nSize = ReadVarInt<Stream, unsigned int>(s);
        if (nSize < nSpecialScripts) {
            unsigned char payload[MAX_PAYLOAD_SIZE];
            const unsigned int len = GetSpecialSize(nSize);
            s.read(reinterpret_cast<char*>(payload), len);
            if (!DecompressFrom(nSize, payload, len)) MakeUnspendable();
            return;
        }
        const unsigned int len = nSize - nSpecialScripts;
        if (len > static_cast<unsigned int>(MAX_SCRIPT_SIZE)) {
            // Longer than any spendable script: keep the output unspendable, consume its bytes.
            MakeUnspendable();
            Skip(s, len);
            return;
        }
        UnserializeBytes(s, script, len);
    }

private:
    // Writes the code byte and payload into out and returns their length (21 or 33), or 0 when
    // the script has no special shape.
    size_t CompressTo(unsigned char (&out)[MAX_COMPRESSED_SIZE]) const;
    bool DecompressFrom(unsigned int nSize, const unsigned char* payload, size_t len);
    void MakeUnspendable();

    template <typename Stream>
    static void Skip(Stream& s, uint64_t n)
    {
        char buf[4096];
        while (n > 0) {
            const size_t chunk = static_cast<size_t>(std::min<uint64_t>(n, sizeof(buf)));
            s.read(buf, chunk);
            n -= chunk;
        }
    }

    CScript& script;
};

// A view of an output that serializes it as VARINT(CompressAmount(nValue)) followed by the
// compressed script. nRounds is not stored; reading leaves it as it was. The output must outlive
// the wrapper.
class CTxOutCompressor
{
public:
    explicit CTxOutCompressor(CTxOut& txoutIn) : txout(txoutIn) {}

    // Strips up to nine trailing decimal zeros into an exponent digit. Pure; meant for amounts
    // 0..MAX_MONEY (larger values wrap in unsigned arithmetic).
    static uint64_t CompressAmount(uint64_t n);
    // The inverse of CompressAmount; every input decodes (values beyond 64 bits wrap).
    static uint64_t DecompressAmount(uint64_t x);

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteVarInt<Stream, uint64_t>(s, CompressAmount(static_cast<uint64_t>(txout.nValue)));
        ::Serialize(s, CScriptCompressor(txout.scriptPubKey));
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        txout.nValue = static_cast<CAmount>(DecompressAmount(ReadVarInt<Stream, uint64_t>(s)));
        CScriptCompressor sc(txout.scriptPubKey);
        ::Unserialize(s, sc);
    }

private:
    CTxOut& txout;
};

#endif // ZORVANE_PRIMITIVES_COMPRESSOR_H
