// "getgovernanceinfo", "getsuperblockbudget" and "voteraw": the governance parameters, the budget
// of a superblock height, and a vote signed outside the node.
#include "governance/rpc_governance_commands.h"

#include "chain/chain.h"
#include "chain/chainstate_globals.h"
#include "chainparams/chainparams.h"
#include "governance/governance_manager.h"
#include "governance/rpc_gobject.h"
#include "governance/superblock.h"
#include "masternode/masternode_man.h"
#include "rpc/command_table.h"
#include "rpc/help_examples.h"
#include "rpc/parameters.h"
#include "rpc/protocol.h"
#include "rpc/require_connman.h"
#include "util/amount.h"
#include "util/money_text.h"
#include "util/strencodings.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace {

UniValue getgovernanceinfo(const UniValue& params, bool fHelp)
{
    // A help request and a wrong parameter count take the same path: the usage text is thrown as
    // the error message.
    if (fHelp || params.size() != 0) {
        throw std::runtime_error(
            "getgovernanceinfo\n"
            "Returns an object containing governance parameters.\n"
            "\nResult:\n"
            "{\n"
            "  \"governanceminquorum\": xxxxx,           (numeric) the absolute minimum number of votes needed to trigger a governance action\n"
            "  \"masternodewatchdogmaxseconds\": xxxxx,  (numeric) sentinel watchdog expiration time in seconds\n"
            "  \"proposalfee\": xxx.xx,                  (numeric) the collateral transaction fee which must be paid to create a proposal in " +
            strCurrencyUnit +
            "\n"
            "  \"superblockcycle\": xxxxx,               (numeric) the number of blocks between superblocks\n"
            "  \"lastsuperblock\": xxxxx,                (numeric) the block number of the last superblock\n"
            "  \"nextsuperblock\": xxxxx,                (numeric) the block number of the next superblock\n"
            "  \"maxgovobjdatasize\": xxxxx,             (numeric) maximum governance object data size in characters of hex\n"
            "}\n"
            "\nExamples:\n" +
            HelpExampleCli("getgovernanceinfo", "") + HelpExampleRpc("getgovernanceinfo", ""));
    }

    // Only the height is copied under cs_main. Both superblock heights below are worked out from
    // this one copy, so they belong to the same tip even if a block arrives meanwhile.
    int nBlockHeight = -1;
    {
        LOCK(cs_main);
        nBlockHeight = chainActive.Height();
    }
    int nLastSuperblock = 0;
    int nNextSuperblock = 0;
    GetSuperblockNeighbours(nBlockHeight, nLastSuperblock, nNextSuperblock);
    const Consensus::Params& consensus = Params().GetConsensus();

    UniValue obj(UniValue::VOBJ);
    obj.pushKV("governanceminquorum", consensus.nGovernanceMinQuorum);
    obj.pushKV("masternodewatchdogmaxseconds", GOVERNANCE_WATCHDOG_LIFETIME);
    obj.pushKV("proposalfee", ValueFromAmount(GOVERNANCE_PROPOSAL_FEE_TX));
    obj.pushKV("superblockcycle", consensus.nSuperblockCycle);
    obj.pushKV("lastsuperblock", nLastSuperblock);
    obj.pushKV("nextsuperblock", nNextSuperblock);
    // Counts characters of hex, two for each byte of data, and is the same limit DataHexParam
    // applies in "gobject check", "prepare" and "submit". The cast fixes which numeric overload of
    // UniValue is chosen.
    obj.pushKV("maxgovobjdatasize", static_cast<int64_t>(MAX_GOVERNANCE_OBJECT_DATA_SIZE));
    return obj;
}

UniValue getsuperblockbudget(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 1) {
        throw std::runtime_error("getsuperblockbudget index\n"
                                 "\nReturns the absolute maximum sum of superblock payments allowed.\n"
                                 "\nArguments:\n"
                                 "1. index         (numeric, required) The block index\n"
                                 "\nResult:\n"
                                 "n                (numeric) The absolute maximum sum of superblock payments allowed, in " +
                                 strCurrencyUnit +
                                 "\n"
                                 "\nExamples:\n" +
                                 HelpExampleCli("getsuperblockbudget", "1000") + HelpExampleRpc("getsuperblockbudget", "1000"));
    }
    const int nBlockHeight = params[0].get_int();
    // Only negative heights are refused. The height is not compared with the tip, so a future
    // superblock can be asked about.
    if (nBlockHeight < 0) throw JSONRPCError(RPC_INVALID_PARAMETER, "Block height out of range");
    return FormatAmount(CSuperblock::GetPaymentsLimit(nBlockHeight));
}

// Takes a vote whose signature was made elsewhere, so no private key is needed here. All
// parameters are parsed first, then the masternode is looked up, the vote is rebuilt and verified,
// and only then is it stored and relayed. Each failure throws, so a later step never runs on a
// vote that an earlier one refused.
UniValue voteraw(const UniValue& params, bool fHelp)
{
    if (fHelp || params.size() != 7) {
        throw std::runtime_error(
            "voteraw <masternode-tx-hash> <masternode-tx-index> <governance-hash> <vote-signal> [yes|no|abstain] <time> <vote-sig>\n"
            "Compile and relay a governance vote with provided external signature instead of signing vote internally\n");
    }

    // No subcommand precedes the parameters here, so the data starts at index 0, unlike in the
    // "gobject" functions.
    const uint256 hashMnTx = HashParam(params, 0, "mn tx hash");
    // Read as a JSON number, whereas "gobject getcurrentvotes" takes its output index as text.
    const int nMnTxIndex = params[1].get_int();
    const COutPoint outpoint(hashMnTx, static_cast<uint32_t>(nMnTxIndex));
    const uint256 hashGovObj = HashParam(params, 2, "Governance hash");

    const int32_t nVoteSignal = CGovernanceVote::ConvertVoteSignal(params[3].get_str());
    if (nVoteSignal == VOTE_SIGNAL_NONE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           "Invalid vote signal. Please using one of the following: (funding|valid|delete|endorsed) OR `custom vigilor code` ");
    }
    const int32_t nVoteOutcome = VoteOutcomeFromText(params[4].get_str());
    if (nVoteOutcome == VOTE_OUTCOME_NONE) {
        throw JSONRPCError(RPC_INVALID_PARAMETER,
                           "Invalid vote outcome. Please use one of the following: 'yes', 'no' or 'abstain'");
    }
    const int64_t nTime = params[5].get_int64();
    bool fInvalid = false;
    const std::vector<unsigned char> vchSig = DecodeBase64Bytes(params[6].get_str().c_str(), &fInvalid);
    // The decoder reports bad input through the flag, so it has to be tested before vchSig is
    // used.
    if (fInvalid) throw JSONRPCError(RPC_INVALID_ADDRESS_OR_KEY, "Malformed base64 encoding");

    CMasternode mn;
    // Serves as a membership test: an outpoint that is not listed gets its own message instead of
    // a general verification failure. The copied entry is not read afterwards.
    if (!masternodeRegistry.CopyMasternode(outpoint, mn)) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Failure to find masternode in list : " + outpoint.ToStringShort());
    }

    CGovernanceVote vote(outpoint, hashGovObj, nVoteSignal, nVoteOutcome);
    // The caller's time and signature must both be in place before IsValid, so that the vote
    // checked is the same one that is stored and relayed.
    vote.nTime = nTime;
    vote.vchSig = vchSig;
    if (!vote.IsValid(true)) throw JSONRPCError(RPC_INTERNAL_ERROR, "Failure to verify vote.");

    // Fetched before the vote is processed, so that a node without a connection manager fails here
    // with the store unchanged.
    CConnman& connman = RequireConnman();
    CGovernanceException exception;
    if (!governance.ProcessVote(nullptr, vote, exception, connman)) {
        throw JSONRPCError(RPC_INTERNAL_ERROR, "Error voting : " + exception.GetMessage());
    }
    // Reached only once the store has accepted the vote; a refused one has already thrown and is
    // not sent to peers. The other voting commands do both steps through ProcessAndRelayVote.
    vote.Relay(connman);
    return "Voted successfully";
}

} // namespace

void BindGovernanceInfoRPCCommands()
{
    static std::once_flag once;
    // A repeated call does nothing, and a concurrent one waits until the first has finished, so
    // all three handlers are bound when any call returns. If the lambda threw, the flag would stay
    // unset and the next call would try again.
    std::call_once(once, [] {
        BindRPCHandler("getgovernanceinfo", &getgovernanceinfo);
        BindRPCHandler("getsuperblockbudget", &getsuperblockbudget);
        BindRPCHandler("voteraw", &voteraw);
    });
}
