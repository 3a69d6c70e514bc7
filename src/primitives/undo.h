// Block undo records: the coins a block spent, kept so that disconnecting the block can put them
// back. One CTxSpentCoins per transaction that spent coins, in the order block connection appends
// them; inside it one Coin per input, in input order.
//
// Form (see doc/coins_format.md): compact-size count of transactions; per transaction a
// compact-size count of coins; per coin VARINT(nHeight * 2 + fCoinBase), for a height above 0 a
// placeholder VARINT (written as 0x00, ignored on reading), then the compressed output. Reading
// malformed or truncated data throws std::ios_base::failure; counts never allocate beyond
// MAX_VECTOR_ALLOCATE bytes' worth of coins ahead of the data actually present, and a transaction
// record claiming more than MAX_INPUTS_PER_TX_UNDO coins is refused.
#ifndef ZORVANE_PRIMITIVES_UNDO_H
#define ZORVANE_PRIMITIVES_UNDO_H

#include "primitives/coins.h"
#include "primitives/compressor.h"
#include "serialize/serialize.h"
#include "serialize/streams.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <vector>

// The most inputs one transaction can have: 2000000 divided by 41, the serialized size of an
// empty input. A transaction undo record with more coins is malformed.
inline constexpr size_t MAX_INPUTS_PER_TX_UNDO = 2000000 / 41;

// One spent coin in its undo form. The coin must outlive the wrapper.
class CSpentCoinUndo
{
public:
    explicit CSpentCoinUndo(Coin& coinIn) : coin(coinIn) {}

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        const uint32_t code = coin.HeightCode();
        WriteVarInt<Stream, uint32_t>(s, code);
        // Height above 0: a placeholder byte that older records used for a version number.
        if (code > 1) ser_writedata8(s, 0);
        ::Serialize(s, CTxOutCompressor(coin.out));
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        coin.SetHeightCode(ReadVarInt<Stream, uint32_t>(s));
        if (coin.nHeight > 0) (void)ReadVarInt<Stream, unsigned int>(s);
        CTxOutCompressor txout(coin.out);
        ::Unserialize(s, txout);
    }

private:
    Coin& coin;
};

// The coins one transaction spent, in the order of its inputs.
class CTxSpentCoins
{
public:
    std::vector<Coin> vspent;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        WriteCompactSize(s, vspent.size());
        for (const Coin& coin : vspent) ::Serialize(s, CSpentCoinUndo(REF(coin)));
    }

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        constexpr size_t kStep = MAX_VECTOR_ALLOCATE / sizeof(Coin);
        vspent.clear();
        const uint64_t n = ReadCompactSize(s);
        if (n > MAX_INPUTS_PER_TX_UNDO) throw std::ios_base::failure("Too many input undo records");
        size_t have = 0;
        while (have < n) {
            vspent.resize(static_cast<size_t>(std::min<uint64_t>(n, have + kStep)));
            for (; have < vspent.size(); ++have) {
                CSpentCoinUndo undo(vspent[have]);
                ::Unserialize(s, undo);
            }
        }
    }
};

// The undo data of one block.
class CBlockUndoRecord
{
public:
    std::vector<CTxSpentCoins> vtxSpent;

    template <typename Stream>
    void Serialize(Stream& s) const
    {
        ::Serialize(s, vtxSpent);
    }
    template <typename Stream>
    void Unserialize(Stream& s)
    {
        ::Unserialize(s, vtxSpent);
    }
};

// Adds the exact serialized length of blockundo to s and returns s's new total; block connection
// writes it before the record and reserves that much room in the undo file.
uint64_t GetBlockUndoSerializeSize(CSizeComputer& s, const CBlockUndoRecord& blockundo);

// Writes the record at the file's current position (the caller takes the position first).
// Throws std::ios_base::failure "CAutoFile::operator<<: file handle is NULL" before writing
// anything when the file is null, and "CAutoFile::write: write failed" on a short write (the bytes
// before it stay in the file).
CAutoFile& WriteBlockUndo(CAutoFile& file, const CBlockUndoRecord& blockundo);

#endif // ZORVANE_PRIMITIVES_UNDO_H
