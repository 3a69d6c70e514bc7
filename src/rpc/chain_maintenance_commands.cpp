// verifychain, invalidateblock and reconsiderblock.
#include "rpc/blockchain.h"

#include "chain/chainstate_globals.h"
#include "chain/flush_state.h"
#include "chain/validation_state.h"
#include "chain/verify_db.h"
#include "chainparams/chainparams.h"
#include "rpc/block_param.h"
#include "rpc/chain_state_guard.h"
#include "rpc/help_examples.h"
#include "rpc/protocol.h"
#include "util/arguments.h"
#include "util/format.h"
#include "validation/chain_activation.h"

#include <stdexcept>

namespace {

// Changes the validity of the named block under cs_main, lets chain activation follow, then
// writes the changed statuses and the new tip down with `write`, so that the reply holds across
// a kill; -20 with the reject reason when a step fails.
UniValue ChangeBlockValidity(const UniValue& param, bool (*change)(CValidationState&, CBlockIndex*),
                             bool (*write)(CValidationState&))
{
    const uint256 hash = BlockHashFromParam(param);
    CValidationState state;
    {
        // Lookup and change share one hold of the lock; the inner scope then releases it before
        // activation starts, so that other threads can get cs_main between the two.
        LOCK(cs_main);
        change(state, KnownBlockIndex(hash));
    }
    // The steps are linked through state: the first failure leaves it invalid, the remaining steps
    // are skipped, and its reject reason reaches the caller. If activation fails, for instance,
    // write is not called.
    if (state.IsValid()) ActivateBestChain(state, Params());
    if (state.IsValid()) write(state);
    if (!state.IsValid()) throw JSONRPCError(RPC_DATABASE_ERROR, state.GetRejectReason());
    return NullUniValue;
}

// The index first: until its cleared flags are down, the chain state stays on a block the stored
// index holds as valid.
bool WriteAfterReconsider(CValidationState& state) { return FlushStateToDisk(state, FLUSH_STATE_ALWAYS); }

bool Invalidate(CValidationState& state, CBlockIndex* pindex)
{
    return InvalidateBlock(state, Params(), pindex);
}

// The state goes unused because clearing the flags takes only the entry; it then reaches
// activation just as it was created.
bool Reconsider(CValidationState&, CBlockIndex* pindex)
{
    return ResetBlockFailureFlags(pindex);
}

} // namespace

UniValue verifychain(const UniValue& params, bool fHelp)
{
    // Read before the help test because the help text prints the values in force, so a node
    // started with -checkblocks=100 shows 100 as its default.
    const int nCheckLevel = static_cast<int>(GetArgInt64("-checklevel", DEFAULT_CHECKLEVEL));
    const int nCheckDepth = static_cast<int>(GetArgInt64("-checkblocks", DEFAULT_CHECKBLOCKS));
    if (fHelp || params.size() > 2) {
        throw std::runtime_error(
            "verifychain ( checklevel numblocks )\n"
            "\nVerifies blockchain database.\n"
            "\nArguments:\n" +
            FormatToString("1. checklevel   (numeric, optional, 0-4, default=%d) How thorough the block "
                           "verification is.\n",
                           nCheckLevel) +
            FormatToString("2. numblocks    (numeric, optional, default=%d, 0=all) The number of blocks to check.\n",
                           nCheckDepth) +
            "\nResult:\n"
            "true|false       (boolean) Verified or not\n"
            "\nExamples:\n" +
            HelpExampleCli("verifychain", "") + HelpExampleRpc("verifychain", ""));
    }
    LOCK(cs_main);
    RequireChainState();
    // Arguments are positional, so numblocks can only be given along with checklevel: a single
    // argument sets the level and leaves the depth at the node's setting.
    const int nLevel = params.size() > 0 ? params[0].get_int() : nCheckLevel;
    const int nDepth = params.size() > 1 ? params[1].get_int() : nCheckDepth;
    // A failed check comes back as the value false, not as an RPC error. pcoinsTip keeps ownership
    // of the coins view; VerifyDB only borrows it for the call.
    return CVerifyDB().VerifyDB(Params(), pcoinsTip.get(), nLevel, nDepth);
}

UniValue invalidateblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "invalidateblock \"hash\"\n"
            "\nPermanently marks a block as invalid, as if it violated a consensus rule.\n"
            "\nArguments:\n"
            "1. hash   (string, required) the hash of the block to mark as invalid\n"
            "\nResult:\n"
            "\nExamples:\n" +
            HelpExampleCli("invalidateblock", "\"blockhash\"") + HelpExampleRpc("invalidateblock", "\"blockhash\""));
    }
    // The coins go down before the index here, the reverse of reconsiderblock. Were the new
    // failure flags stored first, a kill between the two writes would leave the stored chain state
    // on a block that the stored index holds as invalid.
    return ChangeBlockValidity(params[0], &Invalidate, &FlushCoinsThenIndex);
}

UniValue reconsiderblock(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error(
            "reconsiderblock \"hash\"\n"
            "\nRemoves invalidity status of a block and its descendants, reconsider them for activation.\n"
            "This can be used to undo the effects of invalidateblock.\n"
            "\nArguments:\n"
            "1. hash   (string, required) the hash of the block to reconsider\n"
            "\nResult:\n"
            "\nExamples:\n" +
            HelpExampleCli("reconsiderblock", "\"blockhash\"") + HelpExampleRpc("reconsiderblock", "\"blockhash\""));
    }
    // Clearing the flags does not itself move the tip. The activation that follows switches to the
    // branch only if it is then the best candidate, so the call can succeed with the tip
    // unchanged.
    return ChangeBlockValidity(params[0], &Reconsider, &WriteAfterReconsider);
}
