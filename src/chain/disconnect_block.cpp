/*
 * Reverses a connected block in a coins view and in the optional address and spent indexes,
 * walking its transactions from last to first. The undo record is read and its size compared with
 * the block before the view is touched. Within a transaction the outputs are spent first, then
 * RestoreSpentCoin puts back what the inputs consumed. Index changes are only gathered in vectors
 * during the walk and go to pblocktree once the view names the parent, so a failed restore writes
 * no index records.
 */
#include "chain/disconnect_block.h"

#include "chain/abort_node.h"
#include "chain/address_script.h"
#include "chain/block_tree_db.h"
#include "chain/chain.h"
#include "chain/chain_settings.h"
#include "chain/index_records.h"
#include "chain/index_write.h"
#include "chain/undo_io.h"
#include "chain/validation_state.h"
#include "primitives/block.h"
#include "primitives/coins.h"
#include "primitives/undo.h"
#include "util/log.h"

#include <cassert>
#include <utility>
#include <vector>

DisconnectOutcome RestoreSpentCoin(Coin&& undo, CCoinsViewCache& view, const COutPoint& out)
{
    // Must be asked before AddCoin puts the coin there; the answer sets both AddCoin's last
    // argument and the outcome.
    const bool fClean = !view.HaveCoin(out);
    if (undo.nHeight == 0) {
        // Outputs of one transaction share their height and coinbase flag, so any unspent sibling
        // can supply them.
        const Coin& alternate = AccessByTxid(view, out.hash);
        if (alternate.IsSpent()) return DisconnectOutcome::Failed;
        undo.nHeight = alternate.nHeight;
        undo.fCoinBase = alternate.fCoinBase;
    }
    view.AddCoin(out, std::move(undo), !fClean);
    return fClean ? DisconnectOutcome::Clean : DisconnectOutcome::Unclean;
}

DisconnectOutcome DisconnectBlock(const CBlock& block, CValidationState& state, const CBlockIndex* pindex,
                                  CCoinsViewCache& view)
{
    assert(pindex->GetBlockHash() == view.GetBestBlock());

    const CDiskBlockPos pos = pindex->GetUndoPos();
    if (pos.IsNull()) {
        error("DisconnectBlock(): no undo data available");
        return DisconnectOutcome::Failed;
    }
    const uint256 hashPrev = pindex->pprev ? pindex->pprev->GetBlockHash() : uint256();
    CBlockUndoRecord blockUndo;
    if (!UndoReadFromDisk(blockUndo, pos, hashPrev)) {
        error("DisconnectBlock(): failure reading undo data");
        return DisconnectOutcome::Failed;
    }
    // The coinbase has no undo entry: 5 transactions need 4 entries. A block without transactions
    // fails here too.
    if (blockUndo.vtxSpent.size() + 1 != block.vtx.size()) {
        error("DisconnectBlock(): block and undo data inconsistent");
        return DisconnectOutcome::Failed;
    }

    bool fClean = true;
    std::vector<std::pair<CAddressIndexKey, CAmount>> addressIndex;
    std::vector<std::pair<CAddressUnspentKey, CAddressUnspentValue>> addressUnspentIndex;
    std::vector<std::pair<CSpentIndexKey, CSpentIndexValue>> spentIndex;

    // A later transaction may spend an output of an earlier one in this block. If transaction 3
    // spent an output of transaction 1, the coin is put back at i = 3 and removed again at i = 1.
    for (int i = static_cast<int>(block.vtx.size()) - 1; i >= 0; i--) {
        const CTransaction& tx = block.vtx[i];
        const uint256& hash = tx.GetHash();

        if (fAddressIndex) {
            for (unsigned int k = tx.vout.size(); k-- > 0;) {
                const CTxOut& out = tx.vout[k];
                const ScriptAddress address = GetScriptAddress(out.scriptPubKey);
                if (address.type == ADDRESS_TYPE_NONE) continue;
                addressIndex.emplace_back(
                    CAddressIndexKey(address.type, address.hash, pindex->nHeight, i, hash, k, false), out.nValue);
                // A coin made and spent within this block is queued twice: first with its restored
                // value, then with this empty one. The order of the vector therefore matters.
                addressUnspentIndex.emplace_back(CAddressUnspentKey(address.type, address.hash, hash, k),
                                                 CAddressUnspentValue());
            }
        }

        // The outputs must be there exactly as the block made them; anything else means the
        // chain state was not the one this block was connected to.
        for (size_t k = 0; k < tx.vout.size(); k++) {
            if (tx.vout[k].scriptPubKey.IsUnspendable()) continue;
            const COutPoint out(hash, static_cast<uint32_t>(k));
            Coin coin;
            const bool fSpent = view.SpendCoin(out, &coin);
            // A mismatch only clears fClean and the walk goes on. fSpent is tested first, since
            // coin means nothing after a failed spend.
            if (!fSpent || tx.vout[k] != coin.out || static_cast<uint32_t>(pindex->nHeight) != coin.nHeight ||
                tx.IsCoinBase() != static_cast<bool>(coin.fCoinBase)) {
                fClean = false;
            }
        }

        if (i == 0) continue;
        CTxSpentCoins& txundo = blockUndo.vtxSpent[i - 1];
        // Keeps vspent[j] in range below; the earlier check compared only the number of
        // transactions.
        if (txundo.vspent.size() != tx.vin.size()) {
            error("DisconnectBlock(): transaction and undo data inconsistent");
            return DisconnectOutcome::Failed;
        }
        // Last input first, for undo entries with height 0. If inputs 0 and 1 spent outputs of the
        // same transaction and only entry 1 has the height, restoring entry 1 first lets entry 0
        // copy it from the view.
        for (unsigned int j = tx.vin.size(); j-- > 0;) {
            const COutPoint& out = tx.vin[j].prevout;
            const DisconnectOutcome res = RestoreSpentCoin(std::move(txundo.vspent[j]), view, out);
            if (res == DisconnectOutcome::Failed) return DisconnectOutcome::Failed;
            fClean = fClean && res != DisconnectOutcome::Unclean;

            // Stands before the address part, whose continue would skip it for scripts without an
            // address type.
            if (fSpentIndex) spentIndex.emplace_back(CSpentIndexKey(out.hash, out.n), CSpentIndexValue());
            if (fAddressIndex) {
                // Read back from the view because the undo entry was moved away and its height may
                // have been filled in during the restore.
                const Coin& coin = view.AccessCoin(out);
                const ScriptAddress address = GetScriptAddress(coin.out.scriptPubKey);
                if (address.type == ADDRESS_TYPE_NONE) continue;
                addressIndex.emplace_back(
                    CAddressIndexKey(address.type, address.hash, pindex->nHeight, i, hash, j, true),
                    -coin.out.nValue);
                addressUnspentIndex.emplace_back(
                    CAddressUnspentKey(address.type, address.hash, out.hash, out.n),
                    CAddressUnspentValue(coin.out.nValue, coin.out.scriptPubKey, static_cast<int>(coin.nHeight)));
            }
        }
    }

    view.SetBestBlock(hashPrev);

    if (fAddressIndex) {
        if (!TryIndexWrite([&] { return pblocktree->EraseAddressIndex(addressIndex); })) {
            AbortNode(state, "Failed to delete address index");
            return DisconnectOutcome::Failed;
        }
        if (!TryIndexWrite([&] { return pblocktree->UpdateAddressUnspentIndex(addressUnspentIndex); })) {
            AbortNode(state, "Failed to write address unspent index");
            return DisconnectOutcome::Failed;
        }
    }
    if (fSpentIndex && !TryIndexWrite([&] { return pblocktree->UpdateSpentIndex(spentIndex); })) {
        AbortNode(state, "Failed to write spent index");
        return DisconnectOutcome::Failed;
    }
    return fClean ? DisconnectOutcome::Clean : DisconnectOutcome::Unclean;
}
