#include "node/option_checks.h"

#include "chain/chain_settings.h"
#include "chain/mempool_usage.h"
#include "chain/pow.h"
#include "chain/script_check_threads.h"
#include "chainparams/chainparams.h"
#include "mempool/mempool_limits.h"
#include "mempool/txmempool.h"
#include "net/connect.h"
#include "net/connman.h"
#include "net/peer_address.h"
#include "node/init_context.h"
#include "node/init_reporting.h"
#include "node/option_defaults.h"
#include "node/wallet_hooks.h"
#include "script/standard.h"
#include "util/arguments.h"
#include "util/file_helpers.h"
#include "util/format.h"
#include "util/log.h"
#include "util/money_text.h"
#include "util/parse_numbers.h"
#include "util/port_option.h"
#include "util/process_settings.h"
#include "util/threads.h"
#include "util/time.h"
#include "util/translation.h"
#include "wallet/wallet_settings.h"

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Values outside int stop at its ends instead of wrapping: 3000000000 gives 2147483647. The limits
// become int64_t temporaries that std::clamp returns by reference, so the result has to be read
// within the same expression, as the cast does.
int ClampToInt(int64_t n)
{
    return static_cast<int>(std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// An amount option that is given; false (with the option's text shown in the invalid-amount
// error) when it does not parse, or with fPositive when it is not above 0.
bool ReadAmountOption(const std::string& name, bool fPositive, CAmount& nAmount)
{
    const std::string value = GetArgString(name, "");
    if (ParseAmountString(value, nAmount) && (!fPositive || nAmount > 0)) return true;
    // The name becomes part of the format string and must not contain a percent sign; the user's
    // text goes in as an argument and may.
    return InitError(TranslateFormat(("Invalid amount for " + name + "=<amount>: '%s'").c_str(), value));
}

// A fee the user may well not mean is taken, with a warning.
void WarnWhenAbove(CAmount nAmount, CAmount nHigh, const char* warning)
{
    if (nAmount > nHigh) InitWarning(TranslateText(warning));
}

// The prune target in MiB as given: a value that is not a whole number (a bare "-prune", "prune=",
// "-prune=abc") would otherwise read as 0 and start an unpruned node without a word.
bool ReadPruneOption(int64_t* nPruneArg)
{
    *nPruneArg = 0;
    if (!IsArgSet("-prune")) return true;
    const std::string value = GetArgString("-prune", "");
    if (ParseInt64(value, nPruneArg)) return true;
    return InitError(TranslateFormat("Invalid value for -prune: '%s' is not a whole number of MiB (0 disables "
                                     "pruning)", value));
}

bool CheckPruneAndIndexes()
{
    int64_t nPruneArg = 0;
    if (!ReadPruneOption(&nPruneArg)) return false;
    if (nPruneArg == 0) return true;
    if (GetArgBool("-txindex", DEFAULT_TXINDEX)) {
        return InitError(TranslateText("Prune mode is incompatible with -txindex."));
    }
    if (GetArgBool("-rescan", false)) {
        return InitError(TranslateText("Rescans are not possible in pruned mode. You will need to use -reindex "
                                       "which will download the whole blockchain again."));
    }
    return true;
}

// Limits the peers twice: first by the socket set, then by the descriptors the system grants. With
// -maxconnections=2000 and one bind option, the first pass gives 1024 - 1 = 1023 and asks for 1023
// + 150 = 1173 descriptors; if only 500 are available, 350 peers remain and the user is warned.
bool CheckConnectionLimits(AppInitContext& context)
{
    // Each option counts once however many addresses it is given, and 1 is assumed when neither is
    // set.
    const int nBind = std::max(int(IsArgSet("-bind")) + int(IsArgSet("-whitebind")), 1);
    context.nUserMaxConnections = GetArgIntClamped("-maxconnections", DEFAULT_MAX_PEER_CONNECTIONS);
    context.nMaxConnections = MaxConnectionsForBinds(context.nUserMaxConnections, nBind);
    // Peers get what is left after the node's own files, so they can never take every descriptor.
    context.nFD = RaiseOpenFileLimit(context.nMaxConnections + MIN_CORE_FILEDESCRIPTORS);
    // Keeps the subtraction below from going negative.
    if (context.nFD < MIN_CORE_FILEDESCRIPTORS) {
        return InitError(TranslateText("Not enough file descriptors available."));
    }
    context.nMaxConnections = std::min(context.nFD - MIN_CORE_FILEDESCRIPTORS, context.nMaxConnections);
    // A negative -maxconnections has become 0, which is not less than the value given, so it
    // causes no warning.
    if (context.nMaxConnections < context.nUserMaxConnections) {
        InitWarning(TranslateFormat("Reducing -maxconnections from %d to %d, because of system limitations.",
                                    context.nUserMaxConnections, context.nMaxConnections));
    }
    return true;
}

// Any -debug value turns fDebug on, but -nodebug or a single "0" among the values wins wherever it
// stands: -debug=net with -debug=0 leaves it off.
void ReadDebugFlag()
{
    const std::vector<std::string> categories = GetArgValues("-debug");
    bool fOn = !categories.empty();
    if (GetArgBool("-nodebug", false) || std::find(categories.begin(), categories.end(), "0") != categories.end()) {
        fOn = false;
    }
    fDebug = fOn;
}

// The ports the node listens on: a value that is no port would otherwise end up as another port.
bool CheckPortOptions()
{
    for (const char* name : {"-port", "-rpcport"}) {
        std::string error;
        if (!ReadPortOption(name, 1, &error)) return InitError(error);
    }
    return true;
}

// The options that are no longer supported: the harmless ones warn, those that would change
// what the node connects through stop it.
bool CheckRetiredOptions()
{
    if (GetArgBool("-debugnet", false)) {
        InitWarning(TranslateText("Unsupported argument -debugnet ignored, use -debug=net."));
    }
    // The mere presence of -socks stops the start, even as -socks=0, whereas -tor=0 passes because
    // its value is read as a boolean.
    if (IsArgSet("-socks")) {
        return InitError(TranslateText("Unsupported argument -socks found. Setting SOCKS version isn't possible "
                                       "anymore, only SOCKS5 proxies are supported."));
    }
    if (GetArgBool("-tor", false)) return InitError(TranslateText("Unsupported argument -tor found, use -onion."));
    if (GetArgBool("-benchmark", false)) {
        InitWarning(TranslateText("Unsupported argument -benchmark ignored, use -debug=bench."));
    }
    if (GetArgBool("-whitelistalwaysrelay", false)) {
        InitWarning(TranslateText("Unsupported argument -whitelistalwaysrelay ignored, use -whitelistrelay and/or "
                                  "-whitelistforcerelay."));
    }
    return true;
}

void ReadChainChecks(const CChainParams& chainparams)
{
    mempool.SetCheckFrequency(
        MempoolCheckFrequency(GetArgInt64("-checkmempool", chainparams.DefaultConsistencyChecks() ? 1 : 0)));
    fCheckBlockIndex = GetArgBool("-checkblockindex", chainparams.DefaultConsistencyChecks());
    fCheckpointsEnabled = GetArgBool("-checkpoints", DEFAULT_CHECKPOINTS_ENABLED);

    // -assumevalid=0 yields the null hash, which leads to the second log line: no block's
    // ancestors are assumed valid.
    hashAssumeValid = uint256S(GetArgString("-assumevalid", chainparams.GetConsensus().defaultAssumeValid.GetHex()));
    if (!hashAssumeValid.IsNull()) {
        LogPrintf("Assuming ancestors of block %s have valid signatures.\n", hashAssumeValid.GetHex());
    } else {
        LogPrintf("Validating signatures for all blocks.\n");
    }
}

// The pool must hold at least 40 times the descendant size limit. That limit is in kB and
// -maxmempool in MB, both decimal: a limit of 101 needs 101 * 1000 * 40 = 4040000 bytes, so
// -maxmempool=4 fails. The message rounds up to 5 MB, so the value it names is one that passes.
bool CheckMempoolSize()
{
    const int64_t nMempoolSizeMax = GetArgInt64("-maxmempool", DEFAULT_MAX_MEMPOOL_SIZE) * 1000000;
    const int64_t nMempoolSizeMin = GetArgInt64("-limitdescendantsize", DEFAULT_DESCENDANT_SIZE_LIMIT) * 1000 * 40;
    if (nMempoolSizeMax < 0 || nMempoolSizeMax < nMempoolSizeMin) {
        return InitError(TranslateFormat("-maxmempool must be at least %d MB",
                                         static_cast<int64_t>(std::ceil(nMempoolSizeMin / 1000000.0))));
    }
    return true;
}

bool ReadPruneTarget()
{
    int64_t nPruneArg = 0;
    if (!ReadPruneOption(&nPruneArg)) return false;
    if (nPruneArg < 0) return InitError(TranslateText("Prune cannot be configured with a negative value."));
    // A target beyond any disk must not wrap around to a small one.
    const uint64_t nMaxMiB = std::numeric_limits<uint64_t>::max() >> 20;
    nPruneTarget = std::min<uint64_t>(static_cast<uint64_t>(nPruneArg), nMaxMiB) << 20;
    if (nPruneArg == 0) return true;
    if (nPruneTarget < (MIN_PRUNE_TARGET_MIB << 20)) {
        return InitError(TranslateFormat("Prune configured below the minimum of %d MiB.  Please use a higher number.",
                                         MIN_PRUNE_TARGET_MIB));
    }
    LogPrintf("Prune configured to target %uMiB on disk for block and undo files.\n", nPruneTarget >> 20);
    fPruneMode = true;
    return true;
}

// Must run before ReadWalletFees, which compares the wallet's fees with the minRelayTxFee set
// here.
bool ReadRelayPolicy(const CChainParams& chainparams)
{
    CAmount n = 0;
    if (IsArgSet("-minrelaytxfee")) {
        if (!ReadAmountOption("-minrelaytxfee", true, n)) return false;
        minRelayTxFee = CFeeRate(n);
    }
    // Without the option the chain's own rule holds. A chain that requires standard transactions
    // cannot be loosened, but one that does not can be tightened with -acceptnonstdtxn=0.
    fRequireStandard = !GetArgBool("-acceptnonstdtxn", !chainparams.RequireStandard());
    if (chainparams.RequireStandard() && !fRequireStandard) {
        return InitError(
            FormatToString("acceptnonstdtxn is not currently supported for %s chain", chainparams.NetworkIDString()));
    }
    nBytesPerSigOp = static_cast<unsigned int>(GetArgInt64("-bytespersigop", nBytesPerSigOp));
    return true;
}

// Runs even when the wallet is disabled, so a malformed amount stops such a node too.
bool ReadWalletFees()
{
    CAmount n = 0;
    if (IsArgSet("-mintxfee")) {
        if (!ReadAmountOption("-mintxfee", true, n)) return false;
        minTxFee = CFeeRate(n);
    }
    if (IsArgSet("-fallbackfee")) {
        if (!ReadAmountOption("-fallbackfee", false, n)) return false;
        WarnWhenAbove(n, HIGH_TX_FEE_PER_KB,
                      "-fallbackfee is set very high! This is the transaction fee you may pay "
                      "when fee estimates are not available.");
        fallbackFee = CFeeRate(n);
    }
    if (IsArgSet("-paytxfee")) {
        if (!ReadAmountOption("-paytxfee", false, n)) return false;
        WarnWhenAbove(n, HIGH_TX_FEE_PER_KB,
                      "-paytxfee is set very high! This is the transaction fee you will pay if "
                      "you send a transaction.");
        // n is the fee for 1000 bytes. With a relay minimum of 1000 per kB, 999 is refused and
        // 1000 passes.
        payTxFee = CFeeRate(n, 1000);
        if (payTxFee < minRelayTxFee) {
            return InitError(TranslateFormat("Invalid amount for -paytxfee=<amount>: '%s' (must be at least %s)",
                                             GetArgString("-paytxfee", ""), minRelayTxFee.ToString()));
        }
    }
    if (IsArgSet("-maxtxfee")) {
        if (!ReadAmountOption("-maxtxfee", false, n)) return false;
        WarnWhenAbove(n, HIGH_MAX_TX_FEE,
                      "-maxtxfee is set very high! Fees this large could be paid on a single "
                      "transaction.");
        maxTxFee = n;
        // The cap is a total, not a rate, so it is judged as the fee of a 1000-byte transaction: a
        // lower cap would keep a transaction of that size below the relay minimum.
        if (CFeeRate(maxTxFee, 1000) < minRelayTxFee) {
            return InitError(
                TranslateFormat("Invalid amount for -maxtxfee=<amount>: '%s' (must be at least the minrelay fee of %s "
                                "to prevent stuck transactions)",
                                GetArgString("-maxtxfee", ""), minRelayTxFee.ToString()));
        }
    }
    nTxConfirmTarget = static_cast<unsigned int>(GetArgInt64("-txconfirmtarget", DEFAULT_TX_CONFIRM_TARGET));
    bSpendZeroConfChange = GetArgBool("-spendzeroconfchange", DEFAULT_SPEND_ZEROCONF_CHANGE);
    fSendFreeTransactions = GetArgBool("-sendfreetransactions", DEFAULT_SEND_FREE_TRANSACTIONS);
    return true;
}

// A given value that does not read as true is searched as a comma-separated list: "0" contains no
// "fee" and leaves replacement off, while "other,fee" turns it on.
bool ReadReplacement()
{
    bool fEnable = GetArgBool("-mempoolreplacement", DEFAULT_ENABLE_REPLACEMENT);
    if (!fEnable && IsArgSet("-mempoolreplacement")) {
        // A list of replacement rules: "fee" is the one this node knows.
        std::vector<std::string> rules;
        const std::string value = GetArgString("-mempoolreplacement", "");
        boost::split(rules, value, boost::is_any_of(","));
        fEnable = std::find(rules.begin(), rules.end(), "fee") != rules.end();
    }
    return fEnable;
}

} // namespace

int GetArgIntClamped(const std::string& name, int64_t nDefault)
{
    return ClampToInt(GetArgInt64(name, nDefault));
}

int MiningAlgoFromName(const std::string& name)
{
    const std::string lower = boost::algorithm::to_lower_copy(name);
    if (lower == "sha" || lower == "sha256" || lower == "sha256d") return ALGO_SHA256D;
    if (lower == "x11") return ALGO_X11;
    // A misspelt name is no error; it ends up here.
    return ALGO_SCRYPT;
}

// The minimum is taken in 64 bits before the cast, so a huge value cannot wrap: 5000000000 with
// two listening sockets gives 1022.
int MaxConnectionsForBinds(int64_t nUserMaxConnections, int nBind)
{
    if (nUserMaxConnections < 0) return 0;
    return static_cast<int>(std::min<int64_t>(nUserMaxConnections, MAX_SOCKET_SET_SIZE - std::max(nBind, 1)));
}

// Scales 1 in ratio to the 32-bit range: 1 gives 4294967295 and 100 gives 42949672. Only the low
// 32 bits of nRatio count, so 4294967297 acts as 1. The early return for 0 also avoids a division
// by zero.
uint32_t MempoolCheckFrequency(int64_t nRatio)
{
    int32_t ratio = static_cast<int32_t>(nRatio);
    ratio = std::max<int32_t>(std::min<int32_t>(ratio, 1000000), 0);
    if (ratio == 0) return 0;
    return static_cast<uint32_t>((1.0 / ratio) * 4294967295.0);
}

bool AppInitOptionChecks(AppInitContext& context)
{
    const CChainParams& chainparams = Params();
    context.chainparams = &chainparams;

    if (!CheckPruneAndIndexes()) return false;
    miningAlgo = MiningAlgoFromName(GetArgString("-algo", "scrypt"));
    if (!CheckConnectionLimits(context)) return false;
    ReadDebugFlag();
    if (!CheckRetiredOptions()) return false;
    if (!CheckPortOptions()) return false;
    ReadChainChecks(chainparams);
    if (!CheckMempoolSize()) return false;
    nScriptCheckThreads =
        ScriptCheckThreadCount(GetArgInt64("-par", DEFAULT_SCRIPTCHECK_THREADS), GetProcessorCoreCount());
    fServer = GetArgBool("-server", false);
    if (!ReadPruneTarget()) return false;
    // A program without a wallet runs as if the user had turned it off.
    context.fDisableWallet = GetArgBool("-disablewallet", DEFAULT_DISABLE_WALLET) || !WalletLayer()->IsAvailable();

    nConnectTimeoutMs = GetArgIntClamped("-timeout", DEFAULT_CONNECT_TIMEOUT_MS);
    // Zero and negative timeouts fall back to the default.
    if (nConnectTimeoutMs <= 0) nConnectTimeoutMs = DEFAULT_CONNECT_TIMEOUT_MS;

    if (!ReadRelayPolicy(chainparams)) return false;
    if (!ReadWalletFees()) return false;
    context.strWalletFile = GetArgString("-wallet", DEFAULT_WALLET_DAT);

    fIsBareMultisigStd = GetArgBool("-permitbaremultisig", DEFAULT_PERMIT_BAREMULTISIG);
    fAcceptDatacarrier = GetArgBool("-datacarrier", DEFAULT_ACCEPT_DATACARRIER);
    // The default is the variable's current value, so an absent option changes nothing.
    nMaxDatacarrierBytes = static_cast<unsigned int>(GetArgInt64("-datacarriersize", nMaxDatacarrierBytes));
    fAlerts = GetArgBool("-alerts", DEFAULT_ALERTS);
    SetMockTime(GetArgInt64("-mocktime", 0));
    context.nLocalServices = NODE_NETWORK;
    if (GetArgBool("-peerbloomfilters", DEFAULT_PEERBLOOMFILTERS)) context.nLocalServices |= NODE_BLOOMFILTER;
    fEnableReplacement = ReadReplacement();
    return true;
}
