/*
 * Handles two requests that change what the node works with: a priority and fee adjustment for a
 * transaction, and a block handed in as hex. submitblock decodes the block, looks its hash up in
 * the block index, passes it to validation with a catcher listening for the verdict, and turns the
 * outcome into a reply. Blocks already settled are answered from the index without being processed
 * again.
 */
#include "rpc/mining.h"

#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "mempool/txmempool.h"
#include "rpc/block_check_result.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "textforms/hex_params.h"
#include "textforms/tx_hex.h"

#include <stdexcept>

UniValue prioritisetransaction(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 3) {
        throw std::runtime_error(
            "prioritisetransaction <txid> <priority delta> <fee delta>\n"
            "Accepts the transaction into mined blocks at a higher (or lower) priority\n"
            "\nArguments:\n"
            "1. \"txid\"       (string, required) The transaction id.\n"
            "2. priority delta (numeric, required) The priority to add or subtract.\n"
            "                  The transaction selection algorithm considers the tx as it would have a higher "
            "priority.\n"
            "                  (priority of a transaction is calculated: coinage * value_in_pilts / txsize) \n"
            "3. fee delta      (numeric, required) The fee value (in pilts) to add (or subtract, if negative).\n"
            "                  The fee is not actually paid, only the algorithm for selecting transactions into a "
            "block\n"
            "                  considers the transaction as it would have paid a higher (or lower) fee.\n"
            "\nResult\n"
            "true              (boolean) Returns true\n"
            "\nExamples:\n" +
            HelpExampleCli("prioritisetransaction", "\"txid\" 0.0 10000") +
            HelpExampleRpc("prioritisetransaction", "\"txid\", 0.0, 10000"));
    }
    LOCK(cs_main);
    const std::string& strTxid = params[0].get_str();
    const uint256 hash = ParseHashStr(strTxid, "txid");
    // The fee delta is a whole number of pilts, so a fraction throws here, while the priority
    // delta is read as a real number.
    const CAmount nAmount = params[2].get_int64();
    // A refused delta is the one outcome reported as an error by this handler itself; otherwise
    // the reply is true.
    if (!mempool.PrioritiseTransaction(hash, strTxid, params[1].get_real(), nAmount)) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           "Fee delta out of range: the prioritised fee would leave the range of amounts");
    }
    return true;
}

UniValue submitblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() < 1 || params.size() > 2) {
        throw std::runtime_error(
            "submitblock \"hexdata\" ( \"jsonparametersobject\" )\n"
            "\nAttempts to submit new block to network.\n"
            "The 'jsonparametersobject' parameter is currently ignored.\n"
            "\nArguments\n"
            "1. \"hexdata\"    (string, required) the hex-encoded block data to submit\n"
            "2. \"jsonparametersobject\"     (string, optional) object of optional parameters\n"
            "    {\n"
            "      \"workid\" : \"id\"    (string, optional) if the server provided a workid, it MUST be included "
            "with submissions\n"
            "    }\n"
            "\nResult:\n"
            "null, or the reason the block was not accepted (string)\n"
            "\nExamples:\n" +
            HelpExampleCli("submitblock", "\"mydata\"") + HelpExampleRpc("submitblock", "\"mydata\""));
    }
    CBlock block;
    if (!DecodeHexBlk(block, params[0].get_str())) throw JSONRPCError(RPC_DESERIALIZATION_ERROR, "Block decode failed");

    const uint256 hash = block.GetHash();
    bool fBlockPresent = false;
    {
        // The lock covers the lookup and the reads of the index entry, and is released before the
        // block is processed.
        LOCK(cs_main);
        if (const CBlockIndex* pindex = LookupBlockIndex(mapBlockIndex, hash)) {
            // A block marked as failed, or as descending from a failed one, gets its answer here.
            if (pindex->nStatus & BLOCK_FAILED_MASK) return "duplicate-invalid";
            // Only a block whose scripts have already been checked stops here; one known to a
            // lesser degree goes on to full processing.
            if (pindex->IsValid(BLOCK_VALID_SCRIPTS)) return "duplicate";
            // Known by its header alone, typically.
            fBlockPresent = true;
        }
    }

    // Created before processing starts, so that it is in place when the verdict for this hash is
    // announced.
    submitblock_StateCatcher catcher(hash);
    const bool fAccepted = ProcessNewBlockCatching(Params(), block, catcher);
    if (fBlockPresent) {
        // For a block the index already knew, acceptance without a verdict is told apart; any
        // other outcome, a caught verdict included, is answered with "duplicate".
        if (fAccepted && !catcher.fFound) return "duplicate-inconclusive";
        return "duplicate";
    }
    // For a new block the reply rests on the catcher alone: without a verdict on this hash,
    // fAccepted is not consulted.
    if (!catcher.fFound) return "inconclusive";
    return TemplateCheckResult(catcher.stateFound);
}
