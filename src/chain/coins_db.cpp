#include "chain/coins_db.h"

#include "primitives/compressor.h"
#include "util/datadir.h"
#include "util/log.h"
#include "util/shutdown.h"
#include "util/translation.h"
#include "util/ui_interface.h"

#include <boost/thread/thread.hpp>

#include <algorithm>
#include <functional>
#include <vector>

std::unique_ptr<CCoinsViewDB> pcoinsdbview;

namespace {

// The old per-transaction record: VARINT version, VARINT code (bit 0 coinbase, bits 1 and 2 the
// first two outputs, code / 8 non-zero mask bytes, one more when neither bit is set), the mask
// bytes for outputs 2 onwards, the unspent outputs in compressed form, VARINT height.
struct LegacyCoins {
    bool fCoinBase = false;
    // Spent outputs are null.
    std::vector<CTxOut> vout;
    uint32_t nHeight = 0;

    template <typename Stream>
    void Unserialize(Stream& s)
    {
        (void)ReadVarInt<Stream, uint32_t>(s); // the writer's version
        const uint32_t nCode = ReadVarInt<Stream, uint32_t>(s);
        fCoinBase = nCode & 1;
        std::vector<bool> vAvail(2, false);
        vAvail[0] = (nCode & 2) != 0;
        vAvail[1] = (nCode & 4) != 0;
        uint32_t nMaskCode = (nCode / 8) + ((nCode & 6) != 0 ? 0 : 1);
        // Each mask byte covers the next eight outputs; zero bytes do not count.
        while (nMaskCode > 0) {
            const uint8_t chAvail = ser_readdata8(s);
            for (unsigned int p = 0; p < 8; p++) vAvail.push_back((chAvail >> p) & 1);
            if (chAvail != 0) nMaskCode--;
        }
        vout.assign(vAvail.size(), CTxOut());
        for (size_t i = 0; i < vAvail.size(); i++) {
            if (vAvail[i]) {
                CTxOutCompressor txout(vout[i]);
                ::Unserialize(s, txout);
            }
        }
        nHeight = ReadVarInt<Stream, uint32_t>(s);
    }
};

// The upgrade's batches are written, and their key range compacted, at this size.
constexpr size_t UPGRADE_BATCH_SIZE = 1 << 24;

} // namespace

CCoinsViewDB::CCoinsViewDB(size_t nCacheSize, bool fMemory, bool fWipe, leveldb::Env* env)
    : db(fMemory ? boost::filesystem::path("chainstate") : GetDataDirectory() / "chainstate", nCacheSize, fMemory,
         fWipe, true, env)
{
}

bool CCoinsViewDB::GetCoin(const COutPoint& outpoint, Coin& coin) const
{
    return db.Read(CoinEntry(&outpoint), coin);
}

bool CCoinsViewDB::HaveCoin(const COutPoint& outpoint) const { return db.Exists(CoinEntry(&outpoint)); }

bool CCoinsViewDB::HaveAnyCoin(const uint256& txid, std::vector<uint32_t>& outputs) const
{
    if (outputs.empty()) return false;
    // One output: a point read, which the table filters answer without a seek.
    if (outputs.size() == 1) return HaveCoin(COutPoint(txid, outputs.front()));
    // The records of one transaction are adjacent (the key starts with its hash), but VARINT
    // indexes do not sort as numbers: every record of txid is looked at.
    const COutPoint first(txid, 0);
    std::unique_ptr<CDBIterator> it = db.NewIterator();
    for (it->Seek(CoinEntry(&first)); it->Valid(); it->Next()) {
        std::pair<char, uint256> prefix;
        if (!it->GetKey(prefix) || prefix.first != DB_COIN || prefix.second != txid) break;
        COutPoint outpoint;
        CoinEntry key(&outpoint);
        if (it->GetKey(key) && std::binary_search(outputs.begin(), outputs.end(), outpoint.n)) return true;
    }
    return false;
}

uint256 CCoinsViewDB::GetBestBlock() const
{
    uint256 hashBestChain;
    if (!db.Read(DB_BEST_BLOCK, hashBestChain)) return uint256();
    return hashBestChain;
}

bool CCoinsViewDB::BatchWrite(CCoinsMap& mapCoins, const uint256& hashBlock)
{
    CDBBatch batch(db);
    size_t count = 0;
    size_t changed = 0;
    for (const auto& item : mapCoins) {
        if (item.second.flags & CCoinsCacheEntry::DIRTY) {
            const CoinEntry entry(&item.first);
            if (item.second.coin.IsSpent()) {
                batch.Erase(entry);
            } else {
                batch.Write(entry, item.second.coin);
            }
            changed++;
        }
        count++;
    }
    if (!hashBlock.IsNull()) batch.Write(DB_BEST_BLOCK, hashBlock);

    const bool ret = db.WriteBatch(batch);
    // Only now: had the write thrown, the caller's cache would still hold every entry.
    mapCoins.clear();
    LogPrint("coindb", "Committed %u changed transaction outputs (out of %u) to coin database...\n", changed, count);
    return ret;
}

size_t CCoinsViewDB::EstimateSize() const { return db.EstimateSize(DB_COIN, static_cast<char>(DB_COIN + 1)); }

std::unique_ptr<CCoinsViewCursor> CCoinsViewDB::Cursor() const
{
    std::unique_ptr<CDBIterator> it = db.NewIterator();
    it->Seek(DB_COIN);
    return std::make_unique<CCoinsViewDBCursor>(std::move(it), GetBestBlock());
}

CCoinsViewDBCursor::CCoinsViewDBCursor(std::unique_ptr<CDBIterator> pcursorIn, const uint256& hashBlockIn)
    : CCoinsViewCursor(hashBlockIn), pcursor(std::move(pcursorIn)), keyTmp(0, COutPoint())
{
    ReadKey();
}

void CCoinsViewDBCursor::ReadKey()
{
    CoinEntry entry(&keyTmp.second);
    if (!pcursor->Valid() || !pcursor->GetKey(entry)) {
        keyTmp.first = 0;
    } else {
        keyTmp.first = entry.key;
    }
}

bool CCoinsViewDBCursor::GetKey(COutPoint& key) const
{
    if (keyTmp.first != DB_COIN) return false;
    key = keyTmp.second;
    return true;
}

bool CCoinsViewDBCursor::GetValue(Coin& coin) const { return pcursor->GetValue(coin); }

unsigned int CCoinsViewDBCursor::GetValueSize() const { return pcursor->GetValueSize(); }

bool CCoinsViewDBCursor::Valid() const { return keyTmp.first == DB_COIN; }

void CCoinsViewDBCursor::Next()
{
    pcursor->Next();
    ReadKey();
}

bool CCoinsViewDB::Upgrade()
{
    std::unique_ptr<CDBIterator> pcursor = db.NewIterator();
    pcursor->Seek(std::make_pair(DB_COINS, uint256()));
    if (!pcursor->Valid()) return true;

    LogPrintf("Upgrading utxo-set database...\n");
    LogPrintf("[%d%%]...", 0);
    uiInterface.SetProgressBreakAction(StartShutdown);
    const std::string title = TranslateText("Upgrading UTXO database") + "\n" +
                              TranslateText("(press q to shutdown and continue later)") + "\n";
    size_t count = 0;
    int reportDone = 0;
    std::pair<char, uint256> key(DB_COINS, uint256());
    std::pair<char, uint256> prev_key = key;
    CDBBatch batch(db);
    while (pcursor->Valid()) {
        boost::this_thread::interruption_point();
        if (ShutdownRequested()) break;
        if (!pcursor->GetKey(key) || key.first != DB_COINS) break;

        if (count++ % 256 == 0) {
            // Records come in hash order, so the first two bytes of the hash tell how far along.
            const uint32_t high = 0x100 * *key.second.begin() + *(key.second.begin() + 1);
            const int percentageDone = static_cast<int>(high * 100.0 / 65536.0 + 0.5);
            uiInterface.ShowProgress(title, percentageDone);
            if (reportDone < percentageDone / 10) {
                LogPrintf("[%d%%]...", percentageDone);
                reportDone = percentageDone / 10;
            }
        }

        LegacyCoins old_coins;
        if (!pcursor->GetValue(old_coins)) return error("%s: cannot parse CCoins record", "Upgrade");
        for (size_t i = 0; i < old_coins.vout.size(); ++i) {
            const CTxOut& out = old_coins.vout[i];
            if (out.IsNull() || out.scriptPubKey.IsUnspendable()) continue;
            const COutPoint spent(key.second, static_cast<uint32_t>(i));
            const Coin newcoin(out, static_cast<int>(old_coins.nHeight), old_coins.fCoinBase);
            batch.Write(CoinEntry(&spent), newcoin);
        }
        batch.Erase(key);
        if (batch.SizeEstimate() > UPGRADE_BATCH_SIZE) {
            if (!db.WriteBatch(batch)) return error("%s: cannot write the converted records", "Upgrade");
            batch.Clear();
            db.CompactRange(prev_key, key);
            prev_key = key;
        }
        pcursor->Next();
    }
    if (!db.WriteBatch(batch)) return error("%s: cannot write the converted records", "Upgrade");
    db.CompactRange(std::make_pair(DB_COINS, uint256()), key);
    uiInterface.SetProgressBreakAction(std::function<void()>());
    LogPrintf("[%s].\n", ShutdownRequested() ? "CANCELLED" : "DONE");
    return !ShutdownRequested();
}
