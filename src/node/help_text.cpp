/*
 * Builds the option list printed for a help request and the licence notice printed for a version
 * request. HelpMessage creates one HelpBuilder and passes it through the group functions, which
 * append headings and entries to its text, so the order of the calls is the order on the screen.
 * The builder drops debug entries unless -help-debug was given, and the mode adds what only the
 * graphical program offers. Apart from -help-debug, no option is read or applied here. Many
 * defaults come from constants, chain parameters or live settings; those written out in a sentence
 * must be kept in step by hand.
 */
#include "node/help_text.h"

#include "chain/chainguard.h"
#include "chain/script_check_threads.h"
#include "chain/mempool_usage.h"
#include "chain/verify_db.h"
#include "chainparams/chainparams.h"
#include "mempool/mempool_limits.h"
#include "mining/miner.h"
#include "net/ban_list.h"
#include "net/connect.h"
#include "net/connman.h"
#include "net/port_mapping.h"
#include "net/proxy.h"
#include "net/torcontrol.h"
#include "node/option_defaults.h"
#include "p2p/node_state.h"
#include "p2p/orphan_pool.h"
#include "p2p/version_message.h"
#include "rpc/http_server.h"
#include "script/sigcache.h"
#include "util/amount.h"
#include "util/arguments.h"
#include "util/base_chain_params.h"
#include "util/client_version.h"
#include "util/format.h"
#include "util/money_text.h"
#include "util/paragraph.h"
#include "util/process_settings.h"
#include "util/threads.h"
#include "util/translation.h"
#include "wallet/wallet_settings.h"

namespace {

// There is no comma or full stop at the end, because DebuggingOptions may append ", qt" and then
// closes the sentence itself. Adding or removing a name changes only what the help shows, not
// which categories the logging code knows.
const char* const DEBUG_CATEGORIES =
    "addrman, alert, bench, coindb, db, http, leveldb, libevent, lock, mempool, mempoolrej, net, proxy, prune, "
    "rand, reindex, rpc, selectcoins, tor, zmq, zorvane (or specifically: gobject, swiftlock, keepass, masternode, "
    "mnpayments, mnsync, cloakpay, spork)";

// The help text under construction: groups, entries, and the entries shown only with
// -help-debug.
class HelpBuilder
{
public:
    // The choice is made once and cannot change afterwards, so every group of one text agrees on
    // whether debug entries appear.
    explicit HelpBuilder(bool showDebugIn) : showDebug(showDebugIn) {}

    // Unlike Option, this translates its argument itself, so callers hand over the bare English
    // literal and not the result of T.
    void Group(const char* heading) { text += FormatHelpGroup(TranslateText(heading)); }
    // The description is appended as it comes. A caller that wants it translated goes through T or
    // TranslateFormat first; with FormatToString or a bare literal the entry stays in the language
    // of the source. The option name is passed on untranslated, since it is what the user has to
    // type.
    void Option(const char* option, const std::string& description) { text += FormatHelpOption(option, description); }
    // The description is an argument, so it has been built before the check below runs. The
    // constants and chain parameters it uses are read even when the entry is then dropped, and
    // must be valid in both cases.
    void DebugOption(const char* option, const std::string& description)
    {
        if (showDebug) Option(option, description);
    }

    // Public because HelpMessage lends it to AppendParamsHelpMessages, which adds its part between
    // two of the functions here, and returns it at the end. The builder only appends, so the place
    // of an entry depends on call order alone.
    std::string text;
    // HelpMessage reads it as well, to give AppendParamsHelpMessages the same choice that
    // DebugOption follows.
    const bool showDebug;
};

// For sentences with no value to fill in. It is also the one to use where a percent sign has to
// reach the user, as in -alertnotify and -blocknotify.
std::string T(const char* text) { return TranslateText(text); }

// Keeps the default apart from the sentence it follows, so that sentence needs no placeholder. A
// boolean converts to the unsigned parameter: true gives "(default: 1)" and false gives "(default:
// 0)". The result has no leading space, so callers add one.
std::string DefaultSuffix(unsigned int value) { return TranslateFormat("(default: %u)", value); }

// Both programs show the same entries here, so no mode is passed. The group covers notifications,
// files, memory limits, pruning and the optional indexes.
void GeneralOptions(HelpBuilder& help)
{
    help.Group("Options:");
    help.Option("-?", T("Print this help message and exit"));
    help.Option("-version", T("Print version and exit"));
    help.Option("-alerts", TranslateFormat("Receive and display P2P network alerts (default: %u)", DEFAULT_ALERTS));
    // The %s is meant for the user, who writes it into the command. T passes no values, so it
    // stays in the text; TranslateFormat would treat it as a placeholder waiting for one.
    help.Option("-alertnotify=<cmd>", T("Execute command when a relevant alert is received or we see a really long "
                                        "fork (%s in cmd is replaced by message)"));
    // The default is given in words and no constant is read, so a change to the limit in the code
    // has to be repeated in this sentence.
    help.Option("-maxtipage=<n>", "Maximum age in seconds of the chain tip before the node considers itself still "
                                  "syncing (default: 3 days)");
    // The values fill the sentence in order, depth first and default second. With a depth of 50
    // and a default of 1 the entry would say "deeper than 50 blocks" and end in "(default: 1)".
    help.Option("-chainguard", FormatToString("Kelbrin ChainGuard: refuse reorganisations deeper than %d blocks and "
                                              "chains that were held back and released late (default: %u)",
                                              CHAINGUARD_MAX_REORG_DEPTH, DEFAULT_CHAINGUARD));
    // The default is a literal 0, as in other entries that show a fixed 0 or 1. Such a figure does
    // not follow the code that reads the option, so the two have to be changed together.
    help.Option("-lighthousefuse", FormatToString("Kelbrin Lighthouse fuse: keep giving out mining work even after a "
                                                  "signed notice says this version is out of date (default: %u)",
                                                  0));
    help.Option("-blocknotify=<cmd>",
                T("Execute command when the best block changes (%s in cmd is replaced by block hash)"));
    help.DebugOption("-blocksonly", TranslateFormat("Whether to operate in a blocks only mode (default: %u)", DEFAULT_BLOCKSONLY));
    // Both networks are shown because none is selected yet: AppInit prints the help before
    // ReadConfiguration calls SelectParams. Asking Params for a chain by name does not depend on
    // that selection, which is why the ports and the consistency checks further down do the same.
    // GetHex gives the hash in the form the option itself takes.
    help.Option(
        "-assumevalid=<hex>",
        TranslateFormat("If this block is in the chain assume that it and its ancestors are valid and potentially skip "
                        "their script verification (0 to verify all, default: %s, testnet: %s)",
                        Params(CBaseChainParams::MAIN).GetConsensus().defaultAssumeValid.GetHex(),
                        Params(CBaseChainParams::TESTNET).GetConsensus().defaultAssumeValid.GetHex()));
    // The file name is passed as a value, which keeps it out of the sentence to be translated.
    help.Option("-conf=<file>", TranslateFormat("Specify configuration file (default: %s)", "zorvane.conf"));
    help.Option("-datadir=<dir>", T("Specify data directory"));
    // Minimum, maximum and default must stay in this order. All three are plain numbers in
    // megabytes, so swapping the last two would still compile and would show the default as the
    // upper limit.
    help.Option("-dbcache=<n>", TranslateFormat("Set database cache size in megabytes (%d to %d, default: %d)",
                                                DEFAULT_DB_CACHE_MIN, DEFAULT_DB_CACHE_MAX, DEFAULT_DB_CACHE));
    help.Option("-loadblock=<file>", T("Imports blocks from external blk000??.dat file on startup"));
    help.Option("-maxorphantx=<n>",
                TranslateFormat("Keep at most <n> unconnectable transactions in memory (default: %u)",
                                DEFAULT_MAX_ORPHAN_TRANSACTIONS));
    help.Option("-maxmempool=<n>", TranslateFormat("Keep the transaction memory pool below <n> megabytes (default: %u)",
                                                   DEFAULT_MAX_MEMPOOL_SIZE));
    help.Option("-mempoolexpiry=<n>",
                TranslateFormat("Do not keep transactions in the mempool longer than <n> hours (default: %u)",
                                DEFAULT_MEMPOOL_EXPIRY));
    // The lower end of the range is the negated core count of the machine that prints the help, so
    // the text differs between machines: eight cores give -8. By the sentence, -par=-2 on that
    // machine leaves two cores free, and 0 picks the number automatically. Without the minus sign
    // the range would leave out the negative values that the sentence explains.
    help.Option("-par=<n>",
                TranslateFormat("Set the number of script verification threads (%u to %d, 0 = auto, <0 = leave that "
                                "many cores free, default: %d)",
                                -GetProcessorCoreCount(), MAX_SCRIPTCHECK_THREADS, DEFAULT_SCRIPTCHECK_THREADS));
    // The placeholder takes the lower limit for a target size, not the default. The default of 0
    // is written in the sentence because it switches pruning off and is no size at all. With a
    // limit of 500, the text would read ">500 = target size in MiB".
    help.Option("-prune=<n>",
                TranslateFormat("Reduce storage requirements by pruning (deleting) old blocks. This mode is "
                                "incompatible with -txindex and -rescan. Warning: Reverting this setting requires "
                                "re-downloading the entire blockchain. (default: 0 = disable pruning blocks, >%u = "
                                "target size in MiB to use for block files)",
                                MIN_PRUNE_TARGET_MIB));
    help.Option("-reindex-chainstate", T("Rebuild chain state from the currently indexed blocks"));
    help.Option("-reindex", T("Rebuild chain state and block index from the blk*.dat files on disk"));
    help.Option(
        "-txindex",
        TranslateFormat("Maintain a full transaction index, used by the getrawtransaction rpc call (default: %u)",
                        DEFAULT_TXINDEX));
    // This index and the two after it are independent options with a constant each, so changing
    // one default leaves the text of the others alone.
    help.Option("-addressindex",
                TranslateFormat("Maintain a full address index, used to query for the balance, txids and unspent "
                                "outputs for addresses (default: %u)",
                                DEFAULT_ADDRESSINDEX));
    help.Option("-timestampindex",
                TranslateFormat("Maintain a timestamp index for block hashes, used to query blocks hashes by a "
                                "range of timestamps (default: %u)",
                                DEFAULT_TIMESTAMPINDEX));
    help.Option("-spentindex",
                TranslateFormat("Maintain a full spent index, used to query the spending txid and input index for an "
                                "outpoint (default: %u)",
                                DEFAULT_SPENTINDEX));
}

// Some defaults in this group depend on other options, for example -listen on -proxy and -connect,
// or -dnsseed on -connect. No single constant can express that, so they are told in words and have
// to be compared with the start-up code whenever that changes.
void ConnectionOptions(HelpBuilder& help)
{
    help.Group("Connection options:");
    help.Option("-addnode=<ip>", T("Add a node to connect to and attempt to keep the connection open"));
    help.Option("-banscore=<n>", TranslateFormat("Threshold for disconnecting misbehaving peers (default: %u)",
                                                 DEFAULT_BANSCORE_THRESHOLD));
    help.Option("-bantime=<n>",
                TranslateFormat("Number of seconds to keep misbehaving peers from reconnecting (default: %u)",
                                DEFAULT_MISBEHAVING_BANTIME));
    help.Option("-bind=<addr>", T("Bind to given address and always listen on it. Use [host]:port notation for IPv6"));
    help.Option("-connect=<ip>", T("Connect only to the specified node(s)"));
    help.Option("-discover", T("Discover own IP addresses (default: 1 when listening and no -externalip or -proxy)"));
    // The space between the two parts is added here; without it the opening bracket would run into
    // the last word of the sentence.
    help.Option("-dns",
                T("Allow DNS lookups for -addnode, -seednode and -connect") + " " + DefaultSuffix(DEFAULT_NAME_LOOKUP));
    help.Option("-dnsseed", T("Query for peer addresses via DNS lookup, if low on addresses (default: 1 unless "
                              "-connect)"));
    help.Option("-externalip=<ip>", T("Specify your own public address"));
    help.Option("-forcednsseed", TranslateFormat("Always query for peer addresses via DNS lookup (default: %u)", 0));
    help.Option("-listen", T("Accept connections from outside (default: 1 if no -proxy or -connect)"));
    help.Option("-listenonion",
                TranslateFormat("Automatically create Tor hidden service (default: %d)", DEFAULT_LISTEN_ONION));
    help.Option("-maxconnections=<n>",
                TranslateFormat("Maintain at most <n> connections to peers (temporary service connections "
                                "excluded) (default: %u)",
                                DEFAULT_MAX_PEER_CONNECTIONS));
    // The unit is 1000 bytes, not 1024: a value of 5 means 5000 bytes for each connection. The
    // constant is shown without conversion, so it has to be in that unit too. The same goes for
    // the send buffer in the next entry.
    help.Option("-maxreceivebuffer=<n>",
                TranslateFormat("Maximum per-connection receive buffer, <n>*1000 bytes (default: %u)",
                                DEFAULT_MAXRECEIVEBUFFER));
    help.Option(
        "-maxsendbuffer=<n>",
        TranslateFormat("Maximum per-connection send buffer, <n>*1000 bytes (default: %u)", DEFAULT_MAXSENDBUFFER));
    // What stands in for the default is the name of another option: by this text, onion peers are
    // reached through -proxy when no separate proxy is given. It is filled in like a value, so a
    // translator does not have to deal with the option name.
    help.Option(
        "-onion=<ip:port>",
        TranslateFormat("Use separate SOCKS5 proxy to reach peers via Tor hidden services (default: %s)", "-proxy"));
    help.Option("-onlynet=<net>", T("Only connect to nodes in network <net> (ipv4, ipv6 or onion)"));
    help.Option("-permitbaremultisig",
                TranslateFormat("Relay non-P2SH multisig (default: %u)", DEFAULT_PERMIT_BAREMULTISIG));
    help.Option("-peerbloomfilters",
                TranslateFormat("Support filtering of blocks and transaction with bloom filters (default: %u)",
                                DEFAULT_PEERBLOOMFILTERS));
    help.DebugOption("-enforcenodebloom",
                     FormatToString("Enforce minimum protocol version to limit use of bloom filters (default: %u)", 0));
    // The ports come from the chain parameters, so a change there reaches the help without an edit
    // here. The order has to match the sentence, main network first and test network second.
    help.Option("-port=<port>", TranslateFormat("Listen for connections on <port> (default: %u or testnet: %u)",
                                                Params(CBaseChainParams::MAIN).GetDefaultPort(),
                                                Params(CBaseChainParams::TESTNET).GetDefaultPort()));
    help.Option("-proxy=<ip:port>", T("Connect through SOCKS5 proxy"));
    help.Option("-proxyrandomize",
                TranslateFormat("Randomize credentials for every proxy connection. This enables Tor stream "
                                "isolation (default: %u)",
                                DEFAULT_PROXYRANDOMIZE));
    help.Option("-seednode=<ip>", T("Connect to a node to retrieve peer addresses, and disconnect"));
    help.Option("-timeout=<n>", TranslateFormat("Specify connection timeout in milliseconds (minimum: 1, default: %d)",
                                                DEFAULT_CONNECT_TIMEOUT_MS));
    help.Option(
        "-torcontrol=<ip>:<port>",
        TranslateFormat("Tor control port to use if onion listening enabled (default: %s)", defaultTorControlAddress));
    help.Option("-torpassword=<pass>", T("Tor control port password (default: empty)"));
    help.Option("-upnp", TranslateFormat("Use UPnP to map the listening port (default: %u)", DEFAULT_UPNP));
    help.Option("-whitebind=<addr>", T("Bind to given address and whitelist peers connecting to it. Use [host]:port "
                                       "notation for IPv6"));
    // Two separately translated sentences joined by a space, so rewording one leaves the
    // translation of the other usable.
    help.Option("-whitelist=<netmask>",
                T("Whitelist peers connecting from the given netmask or IP address. Can be specified multiple times.") +
                    " " +
                    T("Whitelisted peers cannot be DoS banned and their transactions are always relayed, even if they "
                      "are already in the mempool, useful e.g. for a gateway"));
    help.Option("-whitelistrelay",
                TranslateFormat("Accept relayed transactions received from whitelisted peers even when not "
                                "relaying transactions (default: %d)",
                                DEFAULT_WHITELISTRELAY));
    help.Option("-whitelistforcerelay",
                TranslateFormat("Force relay of transactions from whitelisted peers even they violate local "
                                "relay policy (default: %d)",
                                DEFAULT_WHITELISTFORCERELAY));
    // Zero appears twice, once in the sentence as the value that means no limit and once as the
    // default. A different default would change only the argument; the explanation of zero has to
    // stay.
    help.Option("-maxuploadtarget=<n>",
                TranslateFormat("Tries to keep outbound traffic under the given target (in MiB per 24h), 0 = "
                                "no limit (default: %d)",
                                0));
}

// Takes the mode for the sake of its last entry. Fees go through FormatAmount and the unit comes
// from strCurrencyUnit, so neither figures nor unit are written into the sentences. Where both are
// used, the unit comes first and the amount second.
void WalletOptions(HelpBuilder& help, HelpMessageMode mode)
{
    help.Group("Wallet options:");
    help.Option("-disablewallet", T("Do not load the wallet and disable wallet RPC calls"));
    help.Option("-keypool=<n>", TranslateFormat("Set key pool size to <n> (default: %u)", DEFAULT_KEYPOOL_SIZE));
    help.Option("-fallbackfee=<amt>",
                TranslateFormat("A fee rate (in %s/kB) that will be used when fee estimation has insufficient "
                                "data (default: %s)",
                                strCurrencyUnit, FormatAmount(DEFAULT_FALLBACK_FEE)));
    help.Option("-mintxfee=<amt>",
                TranslateFormat("Fees (in %s/kB) smaller than this are considered zero fee for transaction "
                                "creation (default: %s)",
                                strCurrencyUnit, FormatAmount(DEFAULT_TRANSACTION_MINFEE)));
    // Unlike the other fees in this group, this default is read from the live payTxFee object and
    // not from a constant, so the help shows what it holds at the moment of the call. The daemon
    // builds this text before it reads the configuration file, so a fee set there does not show
    // up. GetFeePerK supplies the rate per kB, the unit the sentence names.
    help.Option("-paytxfee=<amt>", TranslateFormat("Fee (in %s/kB) to add to transactions you send (default: %s)",
                                                   strCurrencyUnit, FormatAmount(payTxFee.GetFeePerK())));
    help.Option("-rescan", T("Rescan the block chain for missing wallet transactions on startup"));
    help.Option("-salvagewallet", T("Attempt to recover private keys from a corrupt wallet.dat on startup"));
    help.Option("-sendfreetransactions",
                TranslateFormat("Send transactions as zero-fee transactions if possible (default: %u)",
                                DEFAULT_SEND_FREE_TRANSACTIONS));
    help.Option("-spendzeroconfchange",
                TranslateFormat("Spend unconfirmed change when sending transactions (default: %u)",
                                DEFAULT_SPEND_ZEROCONF_CHANGE));
    help.Option("-txconfirmtarget=<n>",
                TranslateFormat("If paytxfee is not set, include enough fee so transactions begin "
                                "confirmation on average within n blocks (default: %u)",
                                DEFAULT_TX_CONFIRM_TARGET));
    help.Option("-maxtxfee=<amt>",
                TranslateFormat("Maximum total fees (in %s) to use in a single wallet transaction; setting this "
                                "too low may abort large transactions (default: %s)",
                                strCurrencyUnit, FormatAmount(DEFAULT_TRANSACTION_MAXFEE)));
    help.Option("-usehd", T("Use hierarchical deterministic key generation (HD) after bip39/bip44. Only has effect "
                            "during wallet creation/first start") +
                              " " + DefaultSuffix(DEFAULT_USE_HD_WALLET));
    help.Option("-mnemonic", T("User defined mnemonic for HD wallet (bip39). Only has effect during wallet "
                               "creation/first start (default: randomly generated)"));
    help.Option("-mnemonicpassphrase", T("User defined mnemonic passphrase for HD wallet (bip39). Only has effect "
                                         "during wallet creation/first start (default: empty string)"));
    help.Option("-hdseed", T("User defined seed for HD wallet (should be in hex). Only has effect during wallet "
                             "creation/first start (default: randomly generated)"));
    help.Option("-upgradewallet", T("Upgrade wallet to latest format on startup"));
    // The default is a file name, which DefaultSuffix cannot take because it expects an unsigned
    // number, so the suffix is formatted here with %s.
    help.Option("-wallet=<file>", T("Specify wallet file (within data directory)") + " " +
                                      TranslateFormat("(default: %s)", DEFAULT_WALLET_DAT));
    help.Option("-walletbroadcast",
                T("Make the wallet broadcast transactions") + " " + DefaultSuffix(DEFAULT_WALLETBROADCAST));
    help.Option("-walletnotify=<cmd>",
                T("Execute command when a wallet transaction changes (%s in cmd is replaced by TxID)"));
    // By this text, both modes delete the transactions and recover them through -rescan; they
    // differ in whether the extra data survives. Mode 1 keeps account owner and payment request
    // details, mode 2 drops them as well.
    help.Option("-zapwallettxes=<mode>", T("Delete all wallet transactions and only recover those parts of the "
                                           "blockchain through -rescan on startup") +
                                             " " +
                                             T("(1 = keep tx meta data e.g. account owner and payment request "
                                               "information, 2 = drop tx meta data)"));
    // Another live setting in place of a constant. The call to load takes a plain number out of
    // the atomic for the formatter. The text calls it the default, which holds only as long as
    // nothing has changed the setting before the help is built.
    help.Option("-createwalletbackups=<n>",
                TranslateFormat("Number of automatic wallet backups (default: %u)", nWalletBackups.load()));
    help.Option("-walletbackupsdir=<dir>",
                T("Specify full path to directory for automatic wallet backups (must exist)"));
    help.Option("-keepass",
                TranslateFormat("Use KeePass 2 integration using KeePassHttp plugin (default: %u)", DEFAULT_KEEPASS));
    help.Option("-keepassport=<port>",
                TranslateFormat("Connect to KeePassHttp on port <port> (default: %u)", DEFAULT_KEEPASS_HTTP_PORT));
    help.Option("-keepasskey=<key>", T("KeePassHttp key for AES encrypted communication with KeePass"));
    help.Option("-keepassid=<name>", T("KeePassHttp id for the established association"));
    help.Option("-keepassname=<name>", T("Name to construct url for KeePass entry that stores the wallet passphrase"));
    // The daemon passes HMM_DAEMON and so shows no entry for a window it does not have. Coming
    // last, the entry leaves the rest of the group the same for both programs.
    if (mode == HMM_GUI) help.Option("-windowtitle=<name>", T("Wallet window title"));
}

// Ordinary and debug entries are mixed here. Without -help-debug the group shrinks to those added
// with Option, such as -uacomment, -debug and -gen, but its heading always remains. The mode
// matters only for the list of categories.
void DebuggingOptions(HelpBuilder& help, HelpMessageMode mode)
{
    // Read once because -checkblockindex and -checkmempool both show it as their default. It is
    // the main network's value, whatever network the command line asks for.
    const bool fMainChecks = Params(CBaseChainParams::MAIN).DefaultConsistencyChecks();
    help.Group("Debugging/Testing options:");
    help.Option("-uacomment=<cmt>", T("Append comment to the user agent string"));
    help.DebugOption("-checkblocks=<n>", TranslateFormat("How many blocks to check at startup (default: %u, 0 = all)",
                                                         DEFAULT_CHECKBLOCKS));
    help.DebugOption("-checklevel=<n>",
                     TranslateFormat("How thorough the block verification of -checkblocks is (0-4, default: %u)",
                                     DEFAULT_CHECKLEVEL));
    help.DebugOption("-checkblockindex",
                     FormatToString("Do a full consistency check for mapBlockIndex, setBlockIndexCandidates, "
                                    "chainActive and mapBlocksUnlinked occasionally. Also sets -checkmempool "
                                    "(default: %u)",
                                    fMainChecks));
    // The option takes a number of transactions, but its default comes from a yes or no: true
    // stands for 1, which by the sentence is a check at every transaction, and false stands for 0.
    help.DebugOption("-checkmempool=<n>",
                     FormatToString("Run checks every <n> transactions (default: %u)", fMainChecks));
    help.DebugOption("-checkpoints",
                     FormatToString("Disable expensive verification for known chain history (default: %u)",
                                    DEFAULT_CHECKPOINTS_ENABLED));
    help.DebugOption("-dblogsize=<n>", FormatToString("Flush wallet database activity from memory to disk log every "
                                                      "<n> megabytes (default: %u)",
                                                      DEFAULT_WALLET_DBLOGSIZE));
    help.DebugOption(
        "-disablesafemode",
        FormatToString("Disable safemode, override a real safe mode event (default: %u)", DEFAULT_DISABLE_SAFEMODE));
    help.DebugOption("-testsafemode", FormatToString("Force safe mode (default: %u)", 0));
    help.DebugOption("-dropmessagestest=<n>", "Randomly drop 1 of every <n> network messages");
    help.DebugOption("-fuzzmessagestest=<n>", "Randomly fuzz 1 of every <n> network messages");
    help.DebugOption("-flushwallet",
                     FormatToString("Run a thread to flush wallet periodically (default: %u)", DEFAULT_FLUSHWALLET));
    help.DebugOption("-stopafterblockimport",
                     FormatToString("Stop running after importing blocks from disk (default: %u)", 0));
    // The four limits from here on form two pairs, count and size for ancestors, then count and
    // size for descendants. The wording differs on purpose of the limit: a count says "<n> or
    // more", while a size says "exceeds" or "more than". Read that way, with <n> at 25 a 25th
    // ancestor is already too many, while a total of exactly 25 kilobytes still passes.
    help.DebugOption("-limitancestorcount=<n>", FormatToString("Do not accept transactions if number of in-mempool "
                                                               "ancestors is <n> or more (default: %u)",
                                                               DEFAULT_ANCESTOR_LIMIT));
    help.DebugOption("-limitancestorsize=<n>",
                     FormatToString("Do not accept transactions whose size with all "
                                    "in-mempool ancestors exceeds <n> kilobytes (default: %u)",
                                    DEFAULT_ANCESTOR_SIZE_LIMIT));
    help.DebugOption("-limitdescendantcount=<n>",
                     FormatToString("Do not accept transactions if any ancestor would have "
                                    "<n> or more in-mempool descendants (default: %u)",
                                    DEFAULT_DESCENDANT_LIMIT));
    help.DebugOption("-limitdescendantsize=<n>",
                     FormatToString("Do not accept transactions if any ancestor would have more than <n> kilobytes "
                                    "of in-mempool descendants (default: %u).",
                                    DEFAULT_DESCENDANT_SIZE_LIMIT));
    // A string of its own is needed because the shared constant cannot be appended to. For the
    // graphical program the list then ends in "cloakpay, spork), qt", and for the daemon it ends
    // at the bracket.
    std::string categories = DEBUG_CATEGORIES;
    if (mode == HMM_GUI) categories += ", qt";
    // The category names stand outside the T calls because they are typed as they are in every
    // language. The full stops and spaces between the parts are added here as well, so they are
    // not in the translated pieces.
    help.Option("-debug=<category>",
                TranslateFormat("Output debugging information (default: %u, supplying <category> is optional)", 0) +
                    ". " + T("If <category> is not supplied or if <category> = 1, output all debugging information.") +
                    T("<category> can be:") + " " + categories + ".");
    help.DebugOption("-nodebug", "Turn off debugging messages, same as -debug=0");
    help.Option("-gen", TranslateFormat("Generate coins (default: %u)", 0));
    // The signed %d is needed because -1 is a valid value, meaning all cores, and the default
    // constant may be negative too.
    help.Option("-genproclimit=<n>",
                TranslateFormat("Set the number of threads for coin generation if enabled (-1 = all cores, "
                                "default: %d)",
                                DEFAULT_GENERATE_THREADS));
    help.Option("-help-debug", T("Show all debugging options (usage: --help -help-debug)"));
    help.Option("-logips", TranslateFormat("Include IP addresses in debug output (default: %u)", 0));
    help.Option("-logtimestamps", TranslateFormat("Prepend debug output with timestamp (default: %u)", 1));
    help.DebugOption("-logtimemicros",
                     FormatToString("Add microsecond precision to debug timestamps (default: %u)", 0));
    help.DebugOption("-logthreadnames", FormatToString("Add thread names to debug messages (default: %u)", 0));
    help.DebugOption("-mocktime=<n>", "Replace actual time with <n> seconds since epoch (default: 0)");
    // Counted in thousands like the network buffers, but per minute: a value of 15 stands for
    // 15000 bytes a minute.
    help.DebugOption("-limitfreerelay=<n>", FormatToString("Continuously rate-limit free transactions to <n>*1000 "
                                                           "bytes per minute (default: %u)",
                                                           DEFAULT_LIMITFREERELAY));
    help.DebugOption("-relaypriority", FormatToString("Require high priority for relaying free or low-fee "
                                                      "transactions (default: %u)",
                                                      DEFAULT_RELAYPRIORITY));
    help.DebugOption("-maxsigcachesize=<n>", FormatToString("Limit size of signature cache to <n> MiB (default: %u)",
                                                            DEFAULT_MAX_SIG_CACHE_SIZE));
    help.Option("-minrelaytxfee=<amt>",
                TranslateFormat("Fees (in %s/kB) smaller than this are considered zero fee for relaying, "
                                "mining and transaction creation (default: %s)",
                                strCurrencyUnit, FormatAmount(DEFAULT_MIN_RELAY_TX_FEE)));
    help.Option("-printtoconsole", T("Send trace/debug info to console instead of debug.log file"));
    help.Option("-printtodebuglog", TranslateFormat("Send trace/debug info to debug.log file (default: %u)", 1));
    help.DebugOption("-printpriority", FormatToString("Log transaction priority and fee per kB when mining blocks "
                                                      "(default: %u)",
                                                      0));
    help.DebugOption("-privdb", FormatToString("Sets the DB_PRIVATE flag in the wallet db environment (default: %u)",
                                               DEFAULT_WALLET_PRIVDB));
    // This default hangs on another option and is therefore given in words: the log is shortened
    // at start-up unless -debug is set, so that debugging output is kept.
    help.Option("-shrinkdebugfile", T("Shrink debug.log file on client startup (default: 1 when no -debug)"));
}

// The first entry is added before any call of Group, so it joins whatever heading was written
// last. Moving this function within HelpMessage, or opening a group first, would change where
// -litemode appears.
void MasternodeAndRelayOptions(HelpBuilder& help)
{
    // Printed under the chain selection heading, which comes just before.
    help.Option("-litemode=<n>",
                TranslateFormat("Disable all Zorvane specific functionality (Masternodes, CloakPay, SwiftLock, "
                                "Governance) (0-1, default: %u)",
                                0));

    help.Group("Masternode options:");
    help.Option("-masternode=<n>", TranslateFormat("Enable the client to act as a masternode (0-1, default: %u)", 0));
    help.Option("-mnconf=<file>",
                TranslateFormat("Specify masternode configuration file (default: %s)", "masternode.conf"));
    help.Option("-mnconflock=<n>",
                TranslateFormat("Lock masternodes from masternode configuration file (default: %u)", 1));
    help.Option("-masternodeprivkey=<n>", T("Set the masternode private key"));

    help.Group("Node relay options:");
    // The default shown is the test network's, turned round: RequireStandard tells whether only
    // standard transactions are accepted, while this option lets the others in. If it returns
    // false, the negation gives true and the default reads as 1. The network note is passed as a
    // value and brings its own semicolon and space, so the bracket becomes "(testnet/regtest only;
    // default: 1)".
    help.DebugOption("-acceptnonstdtxn",
                     FormatToString("Relay and mine \"non-standard\" transactions (%sdefault: %u)",
                                    "testnet/regtest only; ", !Params(CBaseChainParams::TESTNET).RequireStandard()));
    help.Option("-bytespersigop",
                TranslateFormat("Minimum bytes per sigop in transactions we relay and mine (default: %u)",
                                DEFAULT_BYTES_PER_SIGOP));
    help.Option("-datacarrier",
                TranslateFormat("Relay and mine data carrier transactions (default: %u)", DEFAULT_ACCEPT_DATACARRIER));
    help.Option("-datacarriersize",
                TranslateFormat("Maximum size of data in data carrier transactions we relay and mine "
                                "(default: %u)",
                                MAX_OP_RETURN_RELAY));
    help.Option(
        "-mempoolreplacement",
        TranslateFormat("Enable transaction replacement in the memory pool (default: %u)", DEFAULT_ENABLE_REPLACEMENT));
}

// These two groups end the help text. The block sizes are in plain bytes, so the factor of 1000
// used for the connection buffers does not apply to them.
void BlockCreationAndRPCOptions(HelpBuilder& help)
{
    help.Group("Block creation options:");
    help.Option("-blockminsize=<n>",
                TranslateFormat("Set minimum block size in bytes (default: %u)", DEFAULT_BLOCK_MIN_SIZE));
    help.Option("-blockmaxsize=<n>",
                TranslateFormat("Set maximum block size in bytes (default: %d)", DEFAULT_BLOCK_MAX_SIZE));
    help.Option("-blockprioritysize=<n>",
                TranslateFormat("Set maximum size of high-priority/low-fee transactions in bytes "
                                "(default: %d)",
                                DEFAULT_BLOCK_PRIORITY_SIZE));
    help.DebugOption("-blockversion=<n>", "Override block version to test forking scenarios");

    help.Group("RPC server options:");
    help.Option("-server", T("Accept command line and JSON-RPC commands"));
    help.Option("-rest", TranslateFormat("Accept public REST requests (default: %u)", 0));
    help.Option("-rpcbind=<addr>", T("Bind to given address to listen for JSON-RPC connections. Use [host]:port "
                                     "notation for IPv6. This option can be specified multiple times (default: bind to "
                                     "all interfaces)"));
    help.Option("-rpccookiefile=<loc>", T("Location of the auth cookie (default: data dir)"));
    help.Option("-rpcuser=<user>", T("Username for JSON-RPC connections"));
    help.Option("-rpcpassword=<pw>", T("Password for JSON-RPC connections"));
    // The angle brackets mark the parts to fill in, whereas the colon and the dollar sign are
    // typed as shown, since they separate name, salt and hash.
    help.Option("-rpcauth=<userpw>", T("Username and hashed password for JSON-RPC connections. The field <userpw> "
                                       "comes in the format: <USERNAME>:<SALT>$<HASH>. A script that computes such a "
                                       "line is in share/rpcuser. This option can be specified multiple times"));
    // The RPC port is kept in the base chain parameters, apart from the peer port that -port takes
    // from Params. It too is asked for by chain name, so no network has to be selected first.
    help.Option("-rpcport=<port>",
                TranslateFormat("Listen for JSON-RPC connections on <port> (default: %u or testnet: %u)",
                                BaseParams(CBaseChainParams::MAIN).RPCPort(),
                                BaseParams(CBaseChainParams::TESTNET).RPCPort()));
    // The last two examples describe the same range in two notations. A prefix of 24 bits leaves 8
    // of the 32 bits free, which makes 256 addresses, and the netmask in the example before it
    // fixes the same 24 bits.
    help.Option("-rpcallowip=<ip>", T("Allow JSON-RPC connections from specified source. Valid for <ip> are a single "
                                      "IP (e.g. 1.2.3.4), a network/netmask (e.g. 1.2.3.4/255.255.255.0) or a "
                                      "network/CIDR (e.g. 1.2.3.4/24). This option can be specified multiple times"));
    help.Option("-rpcthreads=<n>",
                TranslateFormat("Set the number of threads to service RPC calls (default: %d)", DEFAULT_HTTP_THREADS));
    help.DebugOption("-rpcworkqueue=<n>", FormatToString("Set the depth of the work queue to service RPC calls "
                                                         "(default: %d)",
                                                         DEFAULT_HTTP_WORKQUEUE));
    help.DebugOption("-rpcservertimeout=<n>",
                     FormatToString("Timeout during HTTP requests (default: %d)", DEFAULT_HTTP_SERVER_TIMEOUT));
}

} // namespace

// AppendParamsHelpMessages has to stay between DebuggingOptions and MasternodeAndRelayOptions,
// because the latter continues the chain selection group it writes. The program name and usage
// lines are not part of the result; in the daemon, UsageText puts them in front. Each call builds
// the text anew, so live settings such as the wallet's fee are read again.
std::string HelpMessage(HelpMessageMode mode)
{
    // Here the value of the option counts, with false when it is absent. The daemon's
    // IsHelpOrVersionRequest asks only whether it was given, which is how -help-debug can request
    // the help by itself and have the debug entries added by this line.
    HelpBuilder help(GetArgBool("-help-debug", false));
    GeneralOptions(help);
    ConnectionOptions(help);
    WalletOptions(help, mode);
    DebuggingOptions(help, mode);
    // It receives the string and not the builder, so it cannot use DebugOption and needs the debug
    // choice as a second argument.
    AppendParamsHelpMessages(help.text, help.showDebug);
    MasternodeAndRelayOptions(help);
    BlockCreationAndRPCOptions(help);
    return help.text;
}

// With -version, UsageText puts this below the version line in place of the option list. The
// paragraphs are separated by an empty line, and the last one ends in a single line break so that
// whatever is printed next starts on a fresh line.
std::string LicenseInfo()
{
    // Wraps at 79 columns, one less than the usual terminal width of 80, with no indent. Each
    // paragraph is wrapped by itself, before the empty lines are added, so the wrapping never has
    // to deal with them.
    const auto paragraph = [](const std::string& text) { return FormatParagraph(text, 79, 0); };
    return paragraph(TranslateFormat("Copyright (C) 2014-%i The Zorvane Core developers", COPYRIGHT_YEAR)) + "\n\n" +
           paragraph(TranslateFormat("Copyright (C) 2017-%i The QVX Original developers", COPYRIGHT_YEAR)) + "\n\n" +
           paragraph(TranslateFormat("Copyright (C) 2019-%i The Kelbrin developers", COPYRIGHT_YEAR)) + "\n\n" +
           paragraph(T("This is experimental software.")) + "\n\n" +
           paragraph(T("Distributed under the MIT software license, see <https://opensource.org/licenses/MIT>.")) +
           "\n\n" +
           paragraph(T("This product includes software developed by the OpenSSL Project for use in the OpenSSL "
                       "Toolkit <https://www.openssl.org/> and cryptographic software written by Eric Young and UPnP "
                       "software written by Thomas Bernard.")) +
           "\n";
}
