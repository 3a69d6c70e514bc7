/*
 * Sets up a regression-test wallet on top of process-wide state and takes it down again. The
 * constructor works in a fixed order: arguments, network, database environment, active chain,
 * wallet file, wallet. Receive makes up an input and passes on to Spend, which builds the
 * transaction and hands it to File for the wallet's records. Since the arguments, the network and
 * the environment are shared by the process, two grounds must not exist at the same time.
 */
#include "wallet_ground.h"

#include "chainparams/chainparams.h"
#include "key/pubkey.h"
#include "textforms/base58_address.h"
#include "util/arguments.h"
#include "util/datadir.h"
#include "util/sync.h"
#include "wallet/db_env.h"
#include "wallet/db_handle.h"
#include "wallet/wallet.h"
#include "wallet/walletdb.h"

#include <QtGlobal>

#include <cstring>

namespace {

const char* const WALLET_FILE = "wallet.dat";

// Signing needs the curve context for the whole process.
void StartEccOnce()
{
    static bool started = false;
    if (started) return;
    ECC_Start();
    static ECCVerifyHandle handle;
    started = true;
}

// Makes a distinct hash for each n: a marker byte, then the four bytes of n in the machine's own
// order. On a little-endian machine n = 1 starts ee 01 00 00 00.
uint256 ForeignHash(uint32_t n)
{
    uint256 hash;
    *hash.begin() = 0xee;
    std::memcpy(hash.begin() + 1, &n, sizeof(n));
    return hash;
}

} // namespace

WalletGround::WalletGround(int nHeight)
{
    StartEccOnce();
    const std::string dir = dataDir.path().toStdString();
    const std::string arg = "-datadir=" + dir;
    // The array holds a pointer into arg, so arg must stay alive during parsing. The first entry
    // stands for the program name.
    const char* argv[] = {"zorvane-qt", arg.c_str()};
    ParseCommandLine(2, argv);
    SelectParams("regtest");
    ClearDataDirCache();
    if (!bitdb.Open(GetDataDirectory())) qFatal("WalletGround: the wallet environment did not open");
    blocks = chain.Activate(nHeight);
    { CWalletDB create(WALLET_FILE, "cr+"); }
    // The file exists by now: the scoped handle above created it and was closed at its brace.
    wallet = std::make_unique<CWallet>(WALLET_FILE);
}

WalletGround::~WalletGround()
{
    // The wallet must go before the environment its file lives in. The directory itself goes last,
    // as dataDir is the first member declared.
    wallet.reset();
    bitdb.EnvShutdown();
    bitdb.Reset();
    // Each ground uses the same file name, so a leftover count or handle would be taken for the
    // next ground's file.
    bitdb.mapFileUseCount.clear();
    bitdb.mapOpenDb.clear();
    const char* argv[] = {"zorvane-qt"};
    // Parsing a bare program name drops the -datadir argument, which points to a directory about
    // to vanish.
    ParseCommandLine(1, argv);
    ClearDataDirCache();
    SelectParams("main");
}

CKey WalletGround::AddKey()
{
    CKey key;
    key.MakeNewKey(true);
    LOCK(wallet->cs_wallet);
    if (!wallet->AddKeyPubKey(key, key.GetPubKey())) qFatal("WalletGround: the wallet refused a key");
    return key;
}

QString WalletGround::AddressOf(const CKey& key)
{
    return QString::fromStdString(CFerroxAddress(CTxDestination(key.GetPubKey().GetID())).ToString());
}

QString WalletGround::NewForeignAddress()
{
    CKey key;
    key.MakeNewKey(true);
    return AddressOf(key);
}

const CWalletTx& WalletGround::Receive(const CScript& script, CAmount value, int nBlockHeight)
{
    // Takes two numbers from the counter: the first call uses 1 for the outpoint, and Spend then
    // takes 2 for the lock time.
    return Spend({COutPoint(ForeignHash(nextForeign++), 0)}, {CTxOut(value, script)}, nBlockHeight);
}

const CWalletTx& WalletGround::Spend(const std::vector<COutPoint>& prevouts, const std::vector<CTxOut>& outputs,
                                     int nBlockHeight)
{
    CMutableTransaction tx;
    for (const COutPoint& prevout : prevouts) tx.vin.emplace_back(prevout);
    tx.vout = outputs;
    // A fresh lock time gives equal inputs and outputs a different transaction hash, so that they
    // do not fall on the same wallet entry.
    tx.nLockTime = nextForeign++;
    return File(CTransaction(tx), nBlockHeight);
}

const CWalletTx& WalletGround::File(const CTransaction& tx, int nBlockHeight)
{
    CWalletTx wtx(wallet.get(), tx);
    if (nBlockHeight >= 0) {
        // The index in blocks is the height, with genesis at 0; at() throws for a height above the
        // tip.
        wtx.hashInBlock = blocks.at(nBlockHeight)->GetBlockHash();
        wtx.nPosInBlock = 1;
    }
    LOCK2(cs_main, wallet->cs_wallet);
    if (!wallet->AddToWallet(wtx, false, nullptr)) qFatal("WalletGround: the wallet did not file a transaction");
    // Refers to the wallet's own entry, since the local wtx ends with this call.
    return wallet->mapWallet.at(wtx.GetHash());
}

void WalletGround::Extend(int n)
{
    LOCK(cs_main);
    CBlockIndex* tip = chain.tree.Extend(blocks.back(), n);
    blocks.clear();
    // Walks back from the tip and inserts at the front, so that index and height agree again. With
    // the tip at 20, Extend(3) turns 21 entries into 24.
    for (CBlockIndex* p = tip; p; p = p->pprev) blocks.insert(blocks.begin(), p);
    chainActive.SetTip(tip);
}
